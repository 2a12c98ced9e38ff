#include "console/termination.h"

#include <poll.h>
#include <pthread.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

namespace grammatikus {

namespace {

constexpr std::array<int, 4> kTerminationSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The one piece of process-wide state a signal handler can reach.
volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t resizePending = 0;

// Process-wide like the signals: the terminal belongs to the whole program.
int watchedTerminal = -1;
std::function<void()> redrawAfterResize;

extern "C" void noteSignal(int signal)
{
    pendingSignal = signal;
}

extern "C" void noteResize(int /*signal*/)
{
    resizePending = 1;
}

// Blocks the termination signals and SIGWINCH for its lifetime: between the
// check of the flags and the wait a signal stays pending instead of being
// noted too late.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : kTerminationSignals) sigaddset(&blocked, signal);
        sigaddset(&blocked, SIGWINCH);
        pthread_sigmask(SIG_BLOCK, &blocked, &original_);
    }
    ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &original_, nullptr); }
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

    const sigset_t& original() const { return original_; }

private:
    sigset_t original_;
};

constexpr short kLost = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

void installTerminationHandlers()
{
    struct sigaction action { };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and sees the flag
    for (int signal : kTerminationSignals) sigaction(signal, &action, nullptr);
}

int pendingTerminationSignal()
{
    return pendingSignal;
}

void checkTermination()
{
    if (pendingSignal != 0) throw TerminationRequest{pendingSignal};
}

void watchTerminal(int fd)
{
    watchedTerminal = fd;
}

void installResizeHandler()
{
    struct sigaction action { };
    action.sa_handler = noteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the waits see the flag; other calls go on
    sigaction(SIGWINCH, &action, nullptr);
}

void onWindowResize(std::function<void()> redraw)
{
    redrawAfterResize = std::move(redraw);
}

WaitResult waitForDescriptorUntil(int fd, short events, const WaitClock::time_point* deadline)
{
    std::array<pollfd, 2> fds{{{fd, events, 0}, {watchedTerminal, 0, 0}}};
    // Only hang-ups and errors are asked of the terminal: they are always reported.
    const bool ownTerminal = watchedTerminal >= 0 && watchedTerminal != fd;
    pollfd* first = fd >= 0 ? &fds[0] : &fds[1];
    const nfds_t count = (fd >= 0 ? 1 : 0) + (ownTerminal ? 1 : 0);
    const pollfd& terminal = ownTerminal ? fds[1] : fds[0];

    for (;;) {
        int result;
        int error;
        {
            TerminationSignalsBlocked blocked;
            checkTermination();
            if (resizePending != 0) {
                // Redrawn here, not in the handler: drawing is no async-signal-safe code.
                resizePending = 0;
                if (redrawAfterResize) redrawAfterResize();
                continue;
            }
            timespec timeout{};
            if (deadline != nullptr) {
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - WaitClock::now());
                const auto nanoseconds = left.count() > 0 ? left.count() : 0;
                timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
                timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
            }
            // ppoll lets the signals in only while it waits, so none is missed.
            result = ::ppoll(count > 0 ? first : nullptr, count, deadline != nullptr ? &timeout : nullptr,
                             &blocked.original());
            error = errno;
        }
        // The handler ran inside ppoll; the flag is set by now.
        checkTermination();
        if (result < 0) {
            if (error != EINTR) throw std::system_error(error, std::system_category(), "ppoll");
            if (resizePending != 0) continue;
            return WaitResult::Interrupted;
        }
        if (watchedTerminal >= 0 && (terminal.revents & kLost) != 0) throw TerminalLost{};
        return result == 0 ? WaitResult::TimedOut : WaitResult::Ready;
    }
}

WaitResult waitForDescriptor(int fd, short events, int timeoutMs)
{
    if (timeoutMs < 0) return waitForDescriptorUntil(fd, events, nullptr);
    const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeoutMs);
    return waitForDescriptorUntil(fd, events, &deadline);
}

}  // namespace grammatikus
