/*
 * Clamps each new value around the last one shown: after 0.8, a target of 0.2 gives 0.7, then 0.6.
 */
#include "editor/AnalogFeel.h"

AnalogFeel::~AnalogFeel() = default;

float AnalogFeel::follow(float v)
{
    if (first) {
        last = v;
        first = false;
    }
    const float d = last - v;
    if (d > maxFall)
        v = last - maxFall;
    else if (d < -maxRise)
        v = last + maxRise;
    last = v;
    return v;
}

void AnalogFeel::reset()
{
    last = 0.0f;
    first = true;
}
