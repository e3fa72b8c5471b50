/*
 * Installs one handler for SIGINT and SIGTERM while an object lives and restores the earlier
 * actions when it ends. The handler and received() share one process-wide atomic, so the number
 * stays readable after the object is gone, until the next one clears it.
 */
#include "tools/velmoran/StopSignals.h"

#include <atomic>

namespace tool {

namespace {

std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

extern "C" void onStopSignal(int signal)
{
    g_received.store(signal, std::memory_order_relaxed);
}

} // namespace

StopSignals::StopSignals()
{
    // Cleared before the handler is installed; the other order could wipe out a signal that had
    // just arrived.
    g_received.store(0, std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes of files carry on; the second signal takes the default way out.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
}

int StopSignals::received()
{
    return g_received.load(std::memory_order_relaxed);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace tool
