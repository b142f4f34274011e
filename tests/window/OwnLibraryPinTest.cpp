#include <gtest/gtest.h>

#if defined(__linux__)
 #include <dlfcn.h>

namespace
{
// The pin's real code, in a library of its own (fixtures/library/PinProbe.cpp): loaded,
// pinned by itself, then every handle to it closed, its own and the pin's, as a host that
// unloads the plug-in and a loader that counted the pin's handle would leave it. Only
// RTLD_NODELETE keeps it mapped then.
TEST (OwnLibraryPin, KeepsTheLibraryItIsInLoadedAfterItsLastHandleCloses)
{
    auto* library = dlopen (WAVELORN_PIN_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    auto* pin = reinterpret_cast<void* (*)()> (dlsym (library, "wavelornPinProbeLibrary"));
    ASSERT_NE (pin, nullptr) << dlerror();

    auto* pinHandle = pin();
    EXPECT_EQ (pinHandle, library) << "the pin holds the library its code is in";
    if (pinHandle != nullptr)
        dlclose (pinHandle);
    dlclose (library);

    auto* again = dlopen (WAVELORN_PIN_PROBE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE (again, nullptr) << "unloaded with its last handle: the pin did not take";
    if (again != nullptr)
        dlclose (again);
}
} // namespace
#endif
