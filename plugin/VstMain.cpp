// The module's entry points. Hosts look for "VSTPluginMain", older ones for
// "MAIN" or, on Linux, "main"; all three behave identically.
#include "plugin/APVelmoranPlugIn.h"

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

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    return createEffect(audioMaster);
}

__attribute__((visibility("default"))) AEffect* MAIN(audioMasterCallback audioMaster)
{
    return createEffect(audioMaster);
}

// C++ reserves the name main for the program's own, so this one takes it as
// its assembler name only.
__attribute__((visibility("default"))) AEffect* mainEntry(audioMasterCallback audioMaster) __asm__("main");
AEffect* mainEntry(audioMasterCallback audioMaster)
{
    return createEffect(audioMaster);
}

} // extern "C"
