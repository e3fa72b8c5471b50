// What the tool knows of our own module beyond VST 2.4: how it is told from
// other modules, and the vendor-specific calls it answers (its delay, its
// sample rates, its meters). Every other module gets plain VST 2.4.
#pragma once

#include "host/Effect.h"
#include "vst/VendorCalls.h"

#include <optional>

namespace tool {

// True for our own module (by its unique ID), which answers the product's
// vendor-specific calls.
bool isOwnModule(host::Effect& effect);
// True for our own module, whose parameter entries 19 to 22 carry the meters.
bool hasMeters(host::Effect& effect);
// The delay in frames our module's stages switched on now put on the audio,
// which it answers through its latency query (it reports 0 to hosts);
// nothing for other modules.
std::optional<int> stageDelay(host::Effect& effect);
// The frames the output lags the input by: our module's stage delay, else
// the latency the module reports.
int alignmentDelay(host::Effect& effect);

// Our module's vendor-specific call for the sample rates it accepts: its
// setSampleRate answers nothing and keeps the rate it had when it refuses one.
constexpr vst::VstInt32 kSampleRateRange = vendorCall::kSampleRateRange;

struct RateRange
{
    int low = 0;  // Hz
    int high = 0; // Hz
};

// The rates the effect says it accepts; nothing for modules that do not tell.
std::optional<RateRange> acceptedSampleRates(host::Effect& effect);

} // namespace tool
