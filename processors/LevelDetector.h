// The level detector, the evaluation count and the gain smoother's state
// that the compressor, the expander and the gate share, with its setup and
// reset; runEvaluationLoop (EvaluationLoop.h) is the loop they run it in.
#pragma once

#include "processors/GainMath.h"

#include <xmmintrin.h>

namespace gainMath {

// Built once per stage; the stage's setters change the coefficients, its
// process advances the running state. Processing thread only.
struct LevelDetector
{
    LevelDetector(float rate, float attackMs, float releaseMs, int interval, float blend)
        : sampleRate(rate), attackCoefficient(timeToCoefficient(attackMs, rate)),
          releaseCoefficient(timeToCoefficient(releaseMs, rate)), detectorCoefficient(timeToCoefficient(0.8f, rate)),
          peakRmsBlend(blend), evaluationInterval(interval)
    {
    }

    void setAttack(float ms) { attackCoefficient = timeToCoefficient(ms, sampleRate); }
    void setRelease(float ms) { releaseCoefficient = timeToCoefficient(ms, sampleRate); }

    // The running state at rest; coefficients and interval stay.
    void reset()
    {
        gain = 1.0f;
        targetGain = 1.0f;
        windowPeakPower = kPowerFloor;
        smoothedPower = kPowerFloor;
        samplesSinceEvaluation = 0.0f;
        holdCounter = 0;
    }

    float sampleRate;                    // Hz
    float attackCoefficient;             // one-pole coefficient of the attack
    float releaseCoefficient;            // one-pole coefficient of the release, after the hold
    float detectorCoefficient;           // the power smoother's, for 0.8 ms
    float peakRmsBlend;                  // weight of smoothedPower in the power the gain computer gets
    int evaluationInterval;              // samples between two runs of the gain computer
    float samplesSinceEvaluation = 0.0f; // counted in single precision
    float windowPeakPower = kPowerFloor; // largest squared peak since the last evaluation
    float smoothedPower = kPowerFloor;   // one-pole smoothed squared peak
    float targetGain = 1.0f;             // linear, asked for by the last evaluation
    float gain = 1.0f;                   // linear, smoothed, applied to the audio
    int holdCounter = 0;                 // samples spent in the hold
};

// One chunk's run of a detector with its running state in locals: the
// stores of the gains could otherwise alias the stage's members and keep
// them out of registers. store hands the state back.
struct DetectorPass
{
    explicit DetectorPass(const LevelDetector& d)
        : power(d.smoothedPower), window(d.windowPeakPower), since(d.samplesSinceEvaluation), target(d.targetGain),
          gain(d.gain), hold(d.holdCounter), smoother(d.detectorCoefficient),
          oneMinusSmoother(1.0f - d.detectorCoefficient), blend(d.peakRmsBlend), oneMinusBlend(1.0f - d.peakRmsBlend)
    {
    }

    // The squared peak p of one sample enters the smoother and the window,
    // at most kPowerCeiling (a NaN stays one). Written as the minss it is:
    // as a comparison the compiler makes it a branch, which costs the gate
    // a few per cent.
    void detect(float p)
    {
        p = _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(kPowerCeiling), _mm_set_ss(p)));
        power = oneMinusSmoother * p + smoother * power;
        if (p > window)
            window = p;
    }

    // The power the gain computer gets: the window's peak blended with the
    // smoothed power. The window starts again.
    float takeBlend()
    {
        const float blended = oneMinusBlend * window + blend * power;
        window = kPowerFloor;
        return blended;
    }

    void store(LevelDetector& d) const
    {
        d.smoothedPower = power;
        d.windowPeakPower = window;
        d.samplesSinceEvaluation = since;
        d.targetGain = target;
        d.gain = gain;
        d.holdCounter = hold;
    }

    float power;
    float window;
    float since;
    float target;
    float gain;
    int hold;
    const float smoother;
    const float oneMinusSmoother;
    const float blend;
    const float oneMinusBlend;
};

} // namespace gainMath
