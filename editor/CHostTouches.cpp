#include "editor/CHostTouches.h"

// Each touch is forgotten before the host hears of its end: a host that
// closes the editor inside the call (which flushes the touches) must not
// hear of it twice.

int CHostTouches::findHeld(int parameter) const
{
    for (int k = 0; k < heldCount; ++k) {
        if (held[static_cast<std::size_t>(k)].parameter == parameter)
            return k;
    }
    return -1;
}

void CHostTouches::removeHeld(int slot)
{
    // The rest keep their order, so that touches end in the order they began.
    for (int k = slot + 1; k < heldCount; ++k)
        held[static_cast<std::size_t>(k - 1)] = held[static_cast<std::size_t>(k)];
    --heldCount;
}

void CHostTouches::hold(int parameter, long until)
{
    if (const int k = findHeld(parameter); k >= 0) {
        held[static_cast<std::size_t>(k)].until = until;
        return;
    }
    if (heldCount == kMaxHeld) {
        int due = 0;
        for (int k = 1; k < heldCount; ++k) {
            if (held[static_cast<std::size_t>(k)].until < held[static_cast<std::size_t>(due)].until)
                due = k;
        }
        const int ending = held[static_cast<std::size_t>(due)].parameter;
        removeHeld(due);
        host.endTouch(ending);
    }
    held[static_cast<std::size_t>(heldCount++)] = {parameter, until};
}

void CHostTouches::gestureBegins(int parameter, long now)
{
    if (const int open = active; open >= 0) {
        active = -1;
        host.endTouch(open); // a gesture left open: it ends before the next
    }
    active = parameter;
    activeSince = now;
    // A touch still held for this parameter goes on as the gesture's.
    if (const int k = findHeld(parameter); k >= 0)
        removeHeld(k);
    else
        host.beginTouch(parameter);
}

void CHostTouches::gestureEnds(int parameter, long now)
{
    if (parameter != active)
        return; // no touch of ours to end
    active = -1;
    if (now - activeSince < kHoldMs)
        hold(parameter, activeSince + kHoldMs);
    else
        host.endTouch(parameter);
}

void CHostTouches::change(int parameter, float normalized, long now)
{
    if (parameter == active) {
        host.automate(parameter, normalized);
        return;
    }
    if (findHeld(parameter) < 0)
        host.beginTouch(parameter);
    host.automate(parameter, normalized);
    hold(parameter, now + kHoldMs);
}

void CHostTouches::idle(long now)
{
    for (int k = 0; k < heldCount;) {
        if (now >= held[static_cast<std::size_t>(k)].until) {
            const int ending = held[static_cast<std::size_t>(k)].parameter;
            removeHeld(k);
            host.endTouch(ending);
        } else {
            ++k;
        }
    }
}

void CHostTouches::flush()
{
    const auto ending = held;
    const int endingCount = heldCount;
    const int open = active;
    heldCount = 0;
    active = -1;
    for (int k = 0; k < endingCount; ++k)
        host.endTouch(ending[static_cast<std::size_t>(k)].parameter);
    if (open >= 0)
        host.endTouch(open);
}
