#include "window/OwnLibraryPin.h"

#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
 #include <dlfcn.h>
#endif

namespace verindal
{
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
namespace
{
// An address in this object that no other object can stand in for (internal linkage: never
// resolved through another library's symbol of the same name).
void ownLibraryPinAnchor() {}
} // namespace

void* pinOwnLibrary()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&ownLibraryPinAnchor), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;

    return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void* pinOwnLibrary()
{
    return nullptr;
}
#endif
} // namespace verindal
