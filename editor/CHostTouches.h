// The touches the host hears of: every value the editor sends for a
// parameter lies between a begin edit and an end edit of that parameter,
// and touches follow one another without overlapping.
//
// Hosts that record automation in touch mode sample a touched parameter at
// their own interval (Ardour: every 30 ms) and record nothing for a touch
// that begins and ends in between. A change that comes without a gesture of
// its own (a typed number, a click on a switch, a reset to the default) is
// therefore held as a touch for kHoldMs after its value and ended on a later
// idle; changes that must wait (the reset button's nineteen defaults) go one
// touch after another. A drag's touch lasts as long as the drag.
//
// [main thread] All of it; times are steady milliseconds.
#pragma once

#include <array>

class CHostTouches
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual void beginTouch(int parameter) = 0;
        virtual void automate(int parameter, float normalized) = 0;
        virtual void endTouch(int parameter) = 0;
    };

    static constexpr long kHoldMs = 60;
    static constexpr int kMaxQueued = 64;

    explicit CHostTouches(Host& target) : host(target) {}

    // A control's edit begins or ends (mouse down and up, a field's commit).
    void gestureBegins(int parameter, long now);
    void gestureEnds(int parameter, long now);
    // A value for parameter: inside the gesture in progress when it is that
    // parameter's, else in a touch of its own, held for kHoldMs.
    void change(int parameter, float normalized, long now);
    // A value that waits its turn behind the touches before it.
    void queue(int parameter, float normalized, long now);
    // Ends a held touch whose time is up and starts the next queued one.
    void idle(long now);
    // Everything at once: the held and the open touch end, queued values go
    // out each in a touch of its own (the editor closes).
    void flush();

    // Forgets everything without a word to the host (its plug-in is being
    // destroyed, the host no longer listens).
    void drop()
    {
        active = held = -1;
        queuedHead = queuedCount = 0;
    }

    bool isPending() const { return held >= 0 || active >= 0 || queuedCount > 0; }

private:
    struct Queued
    {
        int parameter;
        float value;
    };

    void endHeld();
    void startNext(long now);

    Host& host;
    int active = -1; // parameter of the gesture in progress
    long activeSince = 0;
    int held = -1; // parameter whose touch waits for its end
    long heldUntil = 0;
    std::array<Queued, kMaxQueued> queued{};
    int queuedHead = 0;
    int queuedCount = 0;
};
