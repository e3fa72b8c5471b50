// The touches the host hears of: every value the editor sends for a
// parameter lies between a begin edit and an end edit of that parameter.
// Touches of different parameters may overlap; those of one parameter never
// nest.
//
// Hosts that record automation in touch mode sample a touched parameter at
// their own interval (Ardour: every 30 ms) and record nothing for a touch
// that begins and ends in between. A change that comes without a gesture of
// its own (a typed number, a click on a switch, the reset button's
// defaults) therefore goes out at once in a touch that is held for kHoldMs
// after its value and ended on a later idle. A drag's touch lasts as long as
// the drag. No value waits to be sent: each reaches the plug-in when it is
// made, so none can overwrite a later program change, host value or drag.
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
    // Touches held at once; one more ends the one due first.
    static constexpr int kMaxHeld = 64;

    explicit CHostTouches(Host& target) : host(target) {}

    // A control's edit begins or ends (mouse down and up, a field's commit).
    void gestureBegins(int parameter, long now);
    void gestureEnds(int parameter, long now);
    // A value for parameter, sent at once: inside the gesture in progress
    // when it is that parameter's, else in a touch of its own (begun unless
    // already held), held for kHoldMs from now.
    void change(int parameter, float normalized, long now);
    // Ends the held touches whose time is up.
    void idle(long now);
    // Ends every touch at once (the editor closes).
    void flush();

    // Forgets everything without a word to the host (its plug-in is being
    // destroyed, the host no longer listens).
    void drop()
    {
        active = -1;
        heldCount = 0;
    }

    bool isPending() const { return active >= 0 || heldCount > 0; }
    bool isHeld(int parameter) const { return findHeld(parameter) >= 0; }

private:
    struct Held
    {
        int parameter;
        long until;
    };

    int findHeld(int parameter) const;
    void removeHeld(int slot);
    void hold(int parameter, long until);

    Host& host;
    int active = -1; // parameter of the gesture in progress
    long activeSince = 0;
    std::array<Held, kMaxHeld> held{}; // touches that wait for their end
    int heldCount = 0;
};
