#include "editor/CHostTouches.h"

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
        host.endTouch(held[static_cast<std::size_t>(due)].parameter);
        removeHeld(due);
    }
    held[static_cast<std::size_t>(heldCount++)] = {parameter, until};
}

void CHostTouches::gestureBegins(int parameter, long now)
{
    if (active >= 0)
        host.endTouch(active); // a gesture left open: it ends before the next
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
            host.endTouch(held[static_cast<std::size_t>(k)].parameter);
            removeHeld(k);
        } else {
            ++k;
        }
    }
}

void CHostTouches::flush()
{
    for (int k = 0; k < heldCount; ++k)
        host.endTouch(held[static_cast<std::size_t>(k)].parameter);
    heldCount = 0;
    if (active >= 0)
        host.endTouch(active);
    active = -1;
}
