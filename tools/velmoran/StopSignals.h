// SIGINT and SIGTERM as a request to stop: while a StopSignals lives, the
// handler only notes which signal came (all it may safely do), and the work
// looks at received() where it can stop cleanly, removing what it had not
// finished. A second signal ends the process at once, as the handler is
// given up by the first.
//
// Threads: the signal may arrive on any thread; received() may be asked on
// any thread.
#pragma once

#include <csignal>
#include <stdexcept>
#include <string>

namespace tool {

class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, 0 while none has.
    static int received();
    static bool requested() { return received() != 0; }

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

// Thrown where work stops for a signal; the tool exits with 128 + the signal.
class Interrupted : public std::runtime_error
{
public:
    Interrupted(int signal, const std::string& what) : std::runtime_error(what), m_signal(signal) {}
    int signal() const { return m_signal; }

private:
    int m_signal;
};

// "SIGINT", "SIGTERM".
std::string signalName(int signal);

} // namespace tool
