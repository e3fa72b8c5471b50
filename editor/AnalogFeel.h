// The movement limiter of the gain-reduction bars: the shown position
// (0 … 1 of full scale) follows the target by at most maxFall per redraw
// downwards (a deepening reduction) and maxRise upwards, so the bar moves
// like a needle. The first value after construction or reset shows at once.
// [main thread] Owned by one meter and stepped by its draw.
#pragma once

class AnalogFeel
{
public:
    virtual ~AnalogFeel();

    // One redraw: answers the position to show for the target v.
    float follow(float v);
    // The next value shows at once again.
    void reset();

    float getLast() const { return last; }
    bool isFirst() const { return first; }

private:
    float maxRise = 0.05f; // positions per redraw towards 1 (the reduction eases)
    float maxFall = 0.1f;  // positions per redraw towards 0 (the reduction deepens)
    float last = 0.0f;     // the position shown by the last redraw
    bool first = true;     // nothing shown yet
};
