#include "console/termination.h"

#include <poll.h>
#include <pthread.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace grammatikus {

namespace {

constexpr std::array<int, 4> kTerminationSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The one piece of process-wide state a signal handler can reach.
volatile std::sig_atomic_t pendingSignal = 0;

// Process-wide like the signals: the terminal belongs to the whole program.
int watchedTerminal = -1;

extern "C" void noteSignal(int signal)
{
    pendingSignal = signal;
}

// Blocks the termination signals for its lifetime: between the check of the
// flag and the wait a signal stays pending instead of being noted too late.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : kTerminationSignals) sigaddset(&blocked, signal);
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

WaitResult waitForDescriptor(int fd, short events, int timeoutMs)
{
    std::array<pollfd, 2> fds{{{fd, events, 0}, {watchedTerminal, 0, 0}}};
    // Only hang-ups and errors are asked of the terminal: they are always reported.
    const nfds_t count = watchedTerminal >= 0 && watchedTerminal != fd ? 2 : 1;
    timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};

    int result;
    int error;
    {
        TerminationSignalsBlocked blocked;
        checkTermination();
        // ppoll lets the signals in only while it waits, so none is missed.
        result = ::ppoll(fds.data(), count, timeoutMs < 0 ? nullptr : &timeout, &blocked.original());
        error = errno;
    }
    // The handler ran inside ppoll; the flag is set by now.
    checkTermination();
    if (result < 0) {
        if (error == EINTR) return WaitResult::Interrupted;
        throw std::system_error(error, std::system_category(), "ppoll");
    }
    const pollfd& terminal = count == 2 ? fds[1] : fds[0];
    if (watchedTerminal >= 0 && (terminal.revents & kLost) != 0) throw TerminalLost{};
    return result == 0 ? WaitResult::TimedOut : WaitResult::Ready;
}

}  // namespace grammatikus
