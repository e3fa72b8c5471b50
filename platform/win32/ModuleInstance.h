// The instance handle of the module this code is linked into: the DLL's
// own (taken in DllMain), so that resources, window classes and child
// windows name the plug-in and not the host's executable.
#pragma once

namespace platform::win32 {

// [DllMain, loader lock] Records the module's handle (an HINSTANCE).
void setModuleInstance(void* instance);

// [any thread] The recorded handle; before DllMain ran (code linked into an
// executable, as in tests) the module that holds this function.
void* moduleInstance();

} // namespace platform::win32
