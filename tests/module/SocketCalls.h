// The socket calls a program makes while it counts them: what libxcb asks
// of the kernel for every connection of the process, the module's own
// among them (which no host can reach otherwise). The program defines the C
// library's writev, sendmsg, recvmsg, read and poll itself, counts and
// passes each call on; it must export them (ENABLE_EXPORTS) so that the
// libraries it loads call these. Include in one source file per program.
//
// Counting is on for the calling thread only, so that another thread's
// work never lands in a count.
#pragma once

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace socketcalls {

struct Counts
{
    long writes = 0; // writev and sendmsg: requests going to the X server
    long bytesSent = 0;
    long reads = 0; // recvmsg and read: events and replies taken, or none waiting
    long polls = 0; // waits for the server
};

namespace detail {

inline thread_local bool on = false;
inline thread_local Counts counts;

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

inline void sent(ssize_t bytes)
{
    if (on) {
        ++counts.writes;
        counts.bytesSent += bytes > 0 ? bytes : 0;
    }
}

} // namespace detail

// The counts of the calls f makes on this thread.
template <typename F> Counts during(F&& f)
{
    detail::counts = Counts{};
    detail::on = true;
    f();
    detail::on = false;
    return detail::counts;
}

} // namespace socketcalls

#define SOCKETCALLS_EXPORT extern "C" __attribute__((visibility("default")))

SOCKETCALLS_EXPORT ssize_t writev(int fd, const struct iovec* parts, int n)
{
    static const auto real = socketcalls::detail::next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const ssize_t written = real(fd, parts, n);
    socketcalls::detail::sent(written);
    return written;
}

SOCKETCALLS_EXPORT ssize_t sendmsg(int fd, const struct msghdr* message, int flags)
{
    static const auto real = socketcalls::detail::next<ssize_t (*)(int, const struct msghdr*, int)>("sendmsg");
    const ssize_t written = real(fd, message, flags);
    socketcalls::detail::sent(written);
    return written;
}

SOCKETCALLS_EXPORT ssize_t recvmsg(int fd, struct msghdr* message, int flags)
{
    static const auto real = socketcalls::detail::next<ssize_t (*)(int, struct msghdr*, int)>("recvmsg");
    if (socketcalls::detail::on)
        ++socketcalls::detail::counts.reads;
    return real(fd, message, flags);
}

SOCKETCALLS_EXPORT ssize_t read(int fd, void* buffer, size_t bytes)
{
    static const auto real = socketcalls::detail::next<ssize_t (*)(int, void*, size_t)>("read");
    if (socketcalls::detail::on)
        ++socketcalls::detail::counts.reads;
    return real(fd, buffer, bytes);
}

SOCKETCALLS_EXPORT int poll(struct pollfd* fds, nfds_t n, int timeout)
{
    static const auto real = socketcalls::detail::next<int (*)(struct pollfd*, nfds_t, int)>("poll");
    if (socketcalls::detail::on)
        ++socketcalls::detail::counts.polls;
    return real(fds, n, timeout);
}

#undef SOCKETCALLS_EXPORT
