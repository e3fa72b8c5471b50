#include "processing/APVelmoranAlgo.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "processing/APVelmoranParameters.h"
#include "processors/Compress.h"
#include "processors/Expand.h"
#include "processors/Gate.h"
#include "processors/KernelTable.h"
#include "processors/Limit.h"
#include "processors/SoftClip.h"

namespace {

// Clears every sample of the n in each channel that is NaN or infinite and
// tells whether there was one. The test is the frame's scan
// (kernels::Table::largestMagnitude): a float is not finite exactly when the
// bits of its magnitude reach those of the infinity.
bool clearNonFinite(float** channels, int count, int n)
{
    constexpr std::uint32_t kExponent = 0x7f800000u;
    const kernels::Table& k = kernels::active();
    bool found = false;
    for (int c = 0; c < count; ++c) {
        float* x = channels[c];
        if (k.largestMagnitude(x, n) < static_cast<std::int32_t>(kExponent))
            continue;
        found = true;
        for (int i = 0; i < n; ++i)
            if ((std::bit_cast<std::uint32_t>(x[i]) & kExponent) == kExponent)
                x[i] = 0.0f;
    }
    return found;
}

} // namespace

// An output count of 0 falls back to the input count for the chunking base; the stages are sized
// by inputs alone.
APVelmoranAlgo::APVelmoranAlgo(int inputs, int rate, int outputs, int frames)
    : CAlgoBasis(inputs, rate, outputs, frames), CLimitSamples<float>(inputs, frames, outputs ? outputs : inputs)
{
    silenceDetection = true;
    useBypass = true;
    const auto sr = static_cast<float>(rate);
    gate = std::make_unique<Gate>(inputs, sr, 1.0f, 10.0f, 10.0f, 0.8f);
    comp = std::make_unique<Compress>(inputs, sr, 10.0f, 100.0f, 30.0f, 0.8f);
    exp = std::make_unique<Expand>(inputs, sr, 100.0f, 1.0f, 30.0f, 0.8f);
    softClip = std::make_unique<SoftClip>(inputs);
    limit = std::make_unique<Limit>(inputs, sr, 1.0f);
}

APVelmoranAlgo::~APVelmoranAlgo() = default;

bool APVelmoranAlgo::isValid() const
{
    // A stage that failed to allocate makes the whole chain invalid even while it is switched off,
    // since a parameter change can turn it on at any time.
    return CAlgoBasis::isValid() && CLimitSamples<float>::isAllocated() && gate->isAllocated() && comp->isAllocated() &&
           exp->isAllocated() && limit->isAllocated() && softClip->isAllocated();
}

void APVelmoranAlgo::reset()
{
    restStages();
}

void APVelmoranAlgo::restart()
{
    restStages();
    CAlgoBasis::restart();
}

void APVelmoranAlgo::restStages()
{
    gate->reset();
    comp->reset();
    exp->reset();
    limit->reset();
}

bool APVelmoranAlgo::passesThrough() const
{
    // Any nonzero switch counts as on, negative ones included: a value of -2 becomes -1.5,
    // truncates to -1 and turns its stage on.
    return !gateOn && !compOn && !expOn && !softClipOn && !limitOn;
}

void APVelmoranAlgo::processSignal(float** inputs, float** outputs, int n)
{
    // The qualifier is needed: the class's using declaration makes a plain process mean the one
    // from CAlgoBasis.
    CLimitSamples<float>::process(inputs, outputs, n);
}

void APVelmoranAlgo::processChunk(float** in, float** out, int n)
{
    // From the second running stage on, each stage works in place on out.
    float** cur = in;
    if (gateOn) {
        gate->process(cur, out, cur, n);
        cur = out;
    }
    if (compOn) {
        comp->process(cur, out, n);
        cur = out;
    }
    if (expOn) {
        exp->process(cur, out, n);
        cur = out;
    }
    if (softClipOn) {
        softClip->process(cur, out, n);
        cur = out;
    }
    if (limitOn) {
        limit->process(cur, out, n);
        cur = out;
    }
    if (cur == in) {
        for (int c = 0; c < CAlgoBasis::inputCount; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * static_cast<size_t>(n));
        return;
    }
    // The input is finite (the frame sees to it), so a sample that is not
    // came from a stage whose state went wrong: the stages start again from
    // rest, as after a suspend, and the block keeps only its finite samples.
    if (clearNonFinite(out, CAlgoBasis::inputCount, n)) {
        gate->reset();
        comp->reset();
        exp->reset();
        limit->reset();
    }
}

void APVelmoranAlgo::setParameter(int index, float x)
{
    // Stage settings are forwarded even while the stage is off. Meter entries and unknown indices
    // change nothing.
    switch (index) {
    case velmoran::kGateOn:
        gateOn = toSwitch(x);
        break;
    case velmoran::kGateThreshold:
        gate->setThreshold(x);
        break;
    case velmoran::kGateAttack:
        gate->setAttack(x);
        break;
    case velmoran::kGateRelease:
        gate->setRelease(x);
        break;
    case velmoran::kGateHold:
        gate->setHold(x);
        break;
    case velmoran::kCompOn:
        compOn = toSwitch(x);
        break;
    case velmoran::kCompThreshold:
        comp->setThreshold(x);
        break;
    case velmoran::kCompRatio:
        comp->setRatio(x);
        break;
    case velmoran::kCompAttack:
        comp->setAttack(x);
        break;
    case velmoran::kCompRelease:
        comp->setRelease(x);
        break;
    case velmoran::kCompAutoRelease:
        comp->setAutoRelease(toSwitch(x));
        break;
    case velmoran::kCompMakeUp:
        comp->setMakeUpGain(x);
        break;
    case velmoran::kExpOn:
        expOn = toSwitch(x);
        break;
    case velmoran::kExpThreshold:
        exp->setThreshold(x);
        break;
    case velmoran::kExpRatio:
        exp->setRatio(x);
        break;
    case velmoran::kLimitOn:
        limitOn = toSwitch(x);
        break;
    // The ceiling handed on sits 0.025 dB below the parameter, so that the
    // limited output stays safely under the value shown.
    case velmoran::kLimitCeiling:
        // A parameter of -1 dB becomes -1.025 dB, about 0.3 percent lower in amplitude.
        limit->setCeiling(x - 0.025f);
        break;
    case velmoran::kLimitRelease:
        limit->setRelease(x);
        break;
    case velmoran::kSoftClipOn:
        softClipOn = toSwitch(x);
        break;
    default:
        break;
    }
}

int APVelmoranAlgo::stageLatency(float rate, bool gateIsOn, bool compIsOn, bool limitIsOn)
{
    // The stages run in series, so their delays add up.
    return (gateIsOn ? Gate::latencyFor(rate) : 0) + (compIsOn ? Compress::latencyFor(rate) : 0) +
           (limitIsOn ? Limit::latencyFor(rate) : 0);
}

float APVelmoranAlgo::getCompressorReduction() const
{
    return comp->getGainReductionDb();
}

float APVelmoranAlgo::getGateState() const
{
    // Idling, nothing passes: the gate reads closed, not the open state of
    // its rest.
    return isIdle() ? 0.0f : gate->getState();
}

float APVelmoranAlgo::getExpanderGain() const
{
    return exp->getGainDb();
}

float APVelmoranAlgo::takeLimiterFlag()
{
    // Keep to one reader, as a second would find the flag already cleared.
    return static_cast<float>(limit->takeLimitFlag());
}
