#include "editor/CHostTouches.h"

// Each touch is forgotten before the host hears of its end: a host that
// closes the editor inside the call (which flushes the touches) must not
// hear of it twice.
void CHostTouches::endHeld()
{
    const int ending = held;
    held = -1;
    if (ending >= 0)
        host.endTouch(ending);
}

void CHostTouches::gestureBegins(int parameter, long now)
{
    if (const int open = active; open >= 0) {
        active = -1;
        host.endTouch(open); // a gesture left open: it ends before the next
    }
    endHeld();
    active = parameter;
    activeSince = now;
    host.beginTouch(parameter);
}

void CHostTouches::gestureEnds(int parameter, long now)
{
    if (parameter != active)
        return; // no touch of ours to end
    active = -1;
    if (now - activeSince < kHoldMs) {
        held = parameter;
        heldUntil = activeSince + kHoldMs;
    } else {
        host.endTouch(parameter);
    }
}

void CHostTouches::change(int parameter, float normalized, long now)
{
    if (active >= 0) {
        if (active != parameter) {
            // Only the gesture's own parameter changes within it; anything
            // else waits until it ends.
            queue(parameter, normalized, now);
            return;
        }
        host.automate(parameter, normalized);
        return;
    }
    if (held != parameter) {
        endHeld();
        host.beginTouch(parameter);
        held = parameter;
    }
    host.automate(parameter, normalized);
    heldUntil = now + kHoldMs;
}

void CHostTouches::queue(int parameter, float normalized, long now)
{
    if (queuedCount == kMaxQueued) {
        // A full queue sends its oldest value at once rather than lose it.
        const Queued oldest = queued[static_cast<std::size_t>(queuedHead)];
        queuedHead = (queuedHead + 1) % kMaxQueued;
        --queuedCount;
        endHeld();
        host.beginTouch(oldest.parameter);
        host.automate(oldest.parameter, oldest.value);
        host.endTouch(oldest.parameter);
    }
    queued[static_cast<std::size_t>((queuedHead + queuedCount) % kMaxQueued)] = {parameter, normalized};
    ++queuedCount;
    startNext(now);
}

void CHostTouches::startNext(long now)
{
    if (active >= 0 || held >= 0 || queuedCount == 0)
        return;
    const Queued next = queued[static_cast<std::size_t>(queuedHead)];
    queuedHead = (queuedHead + 1) % kMaxQueued;
    --queuedCount;
    change(next.parameter, next.value, now);
}

void CHostTouches::idle(long now)
{
    if (held >= 0 && now >= heldUntil)
        endHeld();
    startNext(now);
}

void CHostTouches::flush()
{
    endHeld();
    if (const int open = active; open >= 0) {
        active = -1;
        host.endTouch(open);
    }
    while (queuedCount > 0) {
        const Queued next = queued[static_cast<std::size_t>(queuedHead)];
        queuedHead = (queuedHead + 1) % kMaxQueued;
        --queuedCount;
        host.beginTouch(next.parameter);
        host.automate(next.parameter, next.value);
        host.endTouch(next.parameter);
    }
}
