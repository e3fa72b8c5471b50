#include "processing/APVelmoranAlgo.h"

#include <cstring>

#include "processors/Compress.h"
#include "processors/Expand.h"
#include "processors/Gate.h"
#include "processors/Limit.h"
#include "processors/SoftClip.h"

APVelmoranAlgo::APVelmoranAlgo(int inputs, int rate, int outputs, int blockSize)
    : CAlgoBasis(inputs, rate, outputs, blockSize), CLimitSamples<float>(inputs, blockSize, outputs ? outputs : inputs)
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
    return CAlgoBasis::isValid() && CLimitSamples<float>::isAllocated() && gate->isAllocated() && comp->isAllocated() &&
           exp->isAllocated() && limit->isAllocated() && softClip->isAllocated();
}

void APVelmoranAlgo::reset()
{
    comp->reset();
}

void APVelmoranAlgo::restart()
{
    gate->reset();
    comp->reset();
    exp->reset();
    limit->reset();
    CAlgoBasis::restart();
}

bool APVelmoranAlgo::passesThrough() const
{
    return !gateOn && !compOn && !expOn && !softClipOn && !limitOn;
}

void APVelmoranAlgo::processSignal(float** inputs, float** outputs, int n)
{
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
    if (cur == in)
        for (int c = 0; c < CAlgoBasis::inputCount; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * static_cast<size_t>(n));
}

void APVelmoranAlgo::setParameter(int index, float x)
{
    switch (index) {
    case 0:
        gateOn = toSwitch(x);
        break;
    case 1:
        gate->setThreshold(x);
        break;
    case 2:
        gate->setAttack(x);
        break;
    case 3:
        gate->setRelease(x);
        break;
    case 4:
        gate->setHold(x);
        break;
    case 5:
        compOn = toSwitch(x);
        break;
    case 6:
        comp->setThreshold(x);
        break;
    case 7:
        comp->setRatio(x);
        break;
    case 8:
        comp->setAttack(x);
        break;
    case 9:
        comp->setRelease(x);
        break;
    case 10:
        comp->setAutoRelease(toSwitch(x));
        break;
    case 11:
        comp->setMakeUpGain(x);
        break;
    case 12:
        expOn = toSwitch(x);
        break;
    case 13:
        exp->setThreshold(x);
        break;
    case 14:
        exp->setRatio(x);
        break;
    case 15:
        limitOn = toSwitch(x);
        break;
    // The ceiling handed on sits 0.025 dB below the parameter, so that the
    // limited output stays safely under the value shown.
    case 16:
        limit->setCeiling(x - 0.025f);
        break;
    case 17:
        limit->setRelease(x);
        break;
    case 18:
        softClipOn = toSwitch(x);
        break;
    default:
        break;
    }
}

int APVelmoranAlgo::stageLatency(float rate, bool gateIsOn, bool compIsOn, bool limitIsOn)
{
    return (gateIsOn ? Gate::latencyFor(rate) : 0) + (compIsOn ? Compress::latencyFor(rate) : 0) +
           (limitIsOn ? Limit::latencyFor(rate) : 0);
}

float APVelmoranAlgo::getCompressorReduction() const
{
    return comp->getGainReductionDb();
}

float APVelmoranAlgo::getGateState() const
{
    return gate->getState();
}

float APVelmoranAlgo::getExpanderGain() const
{
    return exp->getGainDb();
}

float APVelmoranAlgo::takeLimiterFlag()
{
    return static_cast<float>(limit->takeLimitFlag());
}
