/*
 * Tells our module by its unique ID and puts vendor-specific calls to it alone, turning
 * implausible answers into nothing so that callers can fall back.
 */
#include "tools/velmoran/OwnModule.h"

#include "processing/APVelmoranParameters.h"

#include <algorithm>

namespace tool {

bool isOwnModule(host::Effect& effect)
{
    return effect.uniqueId() == vendorCall::kUniqueId;
}

std::optional<int> stageDelay(host::Effect& effect)
{
    if (!isOwnModule(effect))
        return std::nullopt;
    const vst::VstIntPtr delay = effect.dispatch(vst::effVendorSpecific, vendorCall::kLatencyQuery);
    // The limit of 2 to the power of 24 frames is checked before the cast, so the narrowing loses
    // nothing.
    if (delay < 0 || delay > (vst::VstIntPtr(1) << 24))
        return std::nullopt;
    return static_cast<int>(delay);
}

int alignmentDelay(host::Effect& effect)
{
    // Tests whether there is an answer, not its value: a delay of 0 is returned as it is.
    if (const auto delay = stageDelay(effect))
        return *delay;
    return std::clamp(effect.initialDelay(), 0, 1 << 24);
}

bool hasMeters(host::Effect& effect)
{
    return isOwnModule(effect) && effect.numParams() >= velmoran::kParameterCount;
}

std::optional<RateRange> acceptedSampleRates(host::Effect& effect)
{
    // Other modules may give the call another meaning.
    if (!isOwnModule(effect))
        return std::nullopt;
    // The last argument picks the end, 0 for the lowest rate and 1 for the highest.
    const vst::VstIntPtr low = effect.dispatch(vst::effVendorSpecific, kSampleRateRange, 0);
    const vst::VstIntPtr high = effect.dispatch(vst::effVendorSpecific, kSampleRateRange, 1);
    if (low <= 0 || high < low || high > (vst::VstIntPtr(1) << 30))
        return std::nullopt;
    return RateRange{static_cast<int>(low), static_cast<int>(high)};
}

} // namespace tool
