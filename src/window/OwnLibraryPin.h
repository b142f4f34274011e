#pragma once

namespace verindal
{
/** Pins the shared object this code is linked into (the plug-in's .vst3 library), so that
    the host's unloading it leaves it mapped for the rest of the process: opened again by
    its own file with RTLD_NODELETE, the handle left open.

    Returns that handle, or nullptr when the pin did not take (the object's file was not
    found, or the system refused). It depends on nothing but the dynamic loader, so a test
    can build it into a library of its own and see that library outlive its last dlclose.
    On systems without a dynamic loader of this kind it does nothing and returns nullptr.
*/
void* pinOwnLibrary();
} // namespace verindal
