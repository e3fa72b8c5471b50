// Memoryless waveshaper that rounds off peaks.
#pragma once

#include "processors/SoftClipConstants.h"
#include "processors/Transform.h"

#include <memory>

// Each magnitude is scaled so that 1.49619 maps to 1, bent by a cubic
// above 0.4 of that range and scaled back so that the largest output is
// just below 1; the sign stays. No state, no latency.
class SoftClip
{
public:
    static constexpr float kInputLimit = softClip::kInputLimit;
    static constexpr float kBendPoint = softClip::kBendPoint;
    static constexpr float kOutputScale = softClip::kOutputScale;

    explicit SoftClip(int channelCount);
    virtual ~SoftClip();
    SoftClip(const SoftClip&) = delete;
    SoftClip& operator=(const SoftClip&) = delete;

    // inputs and outputs: channelCount channel pointers each; may be the same arrays.
    void process(float** inputs, float** outputs, int sampleCount);
    // The transfer function for one non-negative magnitude.
    float shape(float magnitude);

    bool isAllocated() const { return curve != nullptr; }

private:
    int channelCount;
    std::unique_ptr<Transform> curve; // the line through (0, 0) and (1.49619, 1)
};
