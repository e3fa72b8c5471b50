// The module's entry points. Both names are exported because hosts look for
// either; they behave identically.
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

} // extern "C"
