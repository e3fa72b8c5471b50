// The per-sample loop the compressor, the expander and the gate share: every
// sample feeds the level detector and then the gain smoother; every
// evaluation interval (counted in single precision in `since`) the gain
// computer runs between the two.
#pragma once

#include <algorithm>

namespace gainMath {

// detect(p) takes the squared peak p of a sample; evaluate() runs the gain
// computer; smooth() advances the gain by one sample and answers it, which
// goes to out. The samples before the next evaluation run without its test:
// while the interval is a whole number below 2^24, their count can be added
// to `since` at once with the same result as adding one at a time.
template <typename Detect, typename Evaluate, typename Smooth>
inline void runEvaluationLoop(const float* in, float* out, int n, int interval, float& since, Detect&& detect,
                              Evaluate&& evaluate, Smooth&& smooth)
{
    const float evaluationPoint = static_cast<float>(interval);
    const bool countable = interval >= 0 && interval <= (1 << 24);
    for (int i = 0; i < n;) {
        int run = 0;
        if (countable && since < evaluationPoint)
            run = std::min(n - i, static_cast<int>(evaluationPoint - since));
        for (const int end = i + run; i < end; ++i) {
            detect(in[i]);
            out[i] = smooth();
        }
        since += static_cast<float>(run);
        if (i == n)
            break;
        detect(in[i]);
        if (since >= evaluationPoint) {
            since = 0.0f;
            evaluate();
        }
        since += 1.0f;
        out[i] = smooth();
        ++i;
    }
}

} // namespace gainMath
