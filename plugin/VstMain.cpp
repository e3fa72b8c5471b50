// The module's entry points. Both names are exported because hosts look for
// either; they behave identically.
#include "plugin/APVelmoranPlugIn.h"

#ifdef _WIN32
#include "platform/win32/ModuleInstance.h"

#include <windows.h>
#define VELMORAN_EXPORT __declspec(dllexport)
#else
#define VELMORAN_EXPORT __attribute__((visibility("default")))
#endif

using namespace vst;

namespace {

AEffect* createEffect(audioMasterCallback audioMaster)
{
    if (!audioMaster)
        return nullptr;
    try {
        if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

} // namespace

extern "C" {

VELMORAN_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    return createEffect(audioMaster);
}

VELMORAN_EXPORT AEffect* MAIN(audioMasterCallback audioMaster)
{
    return createEffect(audioMaster);
}

#ifdef _WIN32
// Only the module's own instance handle is taken here: resources, window
// classes and windows are made later, outside the loader lock.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        platform::win32::setModuleInstance(instance);
    return TRUE;
}
#endif

} // extern "C"
