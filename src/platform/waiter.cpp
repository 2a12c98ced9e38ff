/*
 * Turns signals into data on a descriptor and waits with ppoll on that, the caller's descriptor
 * and the terminal together. The constructor blocks the signals first; after that each round of a
 * wait drains them, throws on a termination signal, redraws on a resize and otherwise polls.
 * waitFor and sleepUntil both go through waitUntil. What takeSignals reads is kept in
 * pendingSignal_ and resizePending_ until a check uses it.
 */
#include "platform/waiter.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace grammatikus {

namespace {

constexpr std::array<int, 4> kTerminationSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

constexpr short kLost = POLLHUP | POLLERR | POLLNVAL;

sigset_t takenSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kTerminationSignals) sigaddset(&set, signal);
    sigaddset(&set, SIGWINCH);
    return set;
}

}  // namespace

Waiter::Waiter()
{
    const sigset_t taken = takenSignals();
    // Blocked before the descriptor is made: it delivers signals that stay pending, while an
    // unblocked one would take its default action. original_ keeps the old mask for the
    // destructor.
    if (const int error = pthread_sigmask(SIG_BLOCK, &taken, &original_); error != 0)
        throw std::system_error(error, std::system_category(), "pthread_sigmask");
    signals_ = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) {
        // errno is saved because the next call may change it. The destructor does not run after a
        // throw from here, so the mask is restored by hand.
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &original_, nullptr);
        throw std::system_error(error, std::system_category(), "signalfd");
    }
}

Waiter::~Waiter()
{
    // What is still pending is taken first: unblocked, it would end the
    // process by its default action instead.
    takeSignals();
    ::close(signals_);
    pthread_sigmask(SIG_SETMASK, &original_, nullptr);
}

Waiter::ResizeSubscription::ResizeSubscription(ResizeSubscription&& other) noexcept
    : waiter_(std::exchange(other.waiter_, nullptr))
{
}

Waiter::ResizeSubscription& Waiter::ResizeSubscription::operator=(ResizeSubscription&& other) noexcept
{
    if (this != &other) {
        // Ends its own subscription before taking over the other; else that redraw would stay
        // registered with nobody left to end it.
        end();
        waiter_ = std::exchange(other.waiter_, nullptr);
    }
    return *this;
}

Waiter::ResizeSubscription::~ResizeSubscription()
{
    end();
}

void Waiter::ResizeSubscription::end()
{
    // A moved-from or ended subscription holds null, so ending it again does nothing.
    if (waiter_ != nullptr) waiter_->redraw_ = nullptr;
    waiter_ = nullptr;
}

Waiter::ResizeSubscription Waiter::onResize(std::function<void()> redraw)
{
    if (redraw_) throw std::logic_error("a resize is redrawn by one subscriber only");
    redraw_ = std::move(redraw);
    return ResizeSubscription(this);
}

void Waiter::takeSignals()
{
    signalfd_siginfo info{};
    // The descriptor does not block, so the loop ends once nothing is left to read.
    while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGWINCH) {
            resizePending_ = true;
        } else if (pendingSignal_.load() == 0) {
            // The first one decides the exit status.
            pendingSignal_.store(signal);
        }
    }
}

void Waiter::checkTermination()
{
    takeSignals();
    // The signal is not cleared here, so each later check throws again.
    if (const int signal = pendingSignal_.load(); signal != 0) throw TerminationRequest{signal};
}

int Waiter::pendingTermination()
{
    takeSignals();
    return pendingSignal_.load();
}

WaitResult Waiter::waitUntil(int fd, short events, const WaitClock::time_point* deadline)
{
    // The signals first, then what was asked for, then the terminal, for
    // which only hang-ups and errors count: they are always reported.
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = {signals_, POLLIN, 0};
    const nfds_t own = count;
    if (fd >= 0) fds[count++] = {fd, events, 0};
    const bool terminalApart = terminal_ >= 0 && terminal_ != fd;
    if (terminalApart) fds[count++] = {terminal_, 0, 0};
    // When the caller waits for the terminal itself, it has no second entry and its loss is looked
    // for in fds[1], the caller's own.
    const pollfd* terminal = terminal_ < 0 ? nullptr : (terminalApart ? &fds[count - 1] : &fds[own]);

    for (;;) {
        checkTermination();
        if (resizePending_) {
            // Redrawn here, in the wait, whatever is waited for: the screen
            // comes back at once, also during a tone or a pause.
            resizePending_ = false;
            if (redraw_) redraw_();
            continue;
        }
        timespec timeout{};
        if (deadline != nullptr) {
            // Worked out anew each round from the fixed deadline, so a redraw does not lengthen
            // the wait. 1.5 s left gives tv_sec 1 and tv_nsec 500000000; a past deadline gives 0,
            // and ppoll returns at once.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - WaitClock::now());
            const auto nanoseconds = left.count() > 0 ? left.count() : 0;
            timeout.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
            timeout.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        }
        for (std::size_t i = 0; i < count; ++i) fds[i].revents = 0;
        // ppoll for its nanoseconds: tones and pauses end on time.
        const int result = ::ppoll(fds.data(), count, deadline != nullptr ? &timeout : nullptr, nullptr);
        if (result < 0) {
            if (errno != EINTR) throw std::system_error(errno, std::system_category(), "ppoll");
            // A signal of somebody else's, with a handler of its own.
            return WaitResult::Interrupted;
        }
        // Signals go before any other result. The next round reads them, and if fd was ready as
        // well, ppoll reports it again.
        if ((fds[0].revents & POLLIN) != 0) continue;
        if (terminal != nullptr && (terminal->revents & kLost) != 0) throw TerminalLost{};
        return result == 0 ? WaitResult::TimedOut : WaitResult::Ready;
    }
}

WaitResult Waiter::waitFor(int fd, short events, int timeoutMs)
{
    if (timeoutMs < 0) return waitUntil(fd, events, nullptr);
    const auto deadline = WaitClock::now() + std::chrono::milliseconds(timeoutMs);
    return waitUntil(fd, events, &deadline);
}

void Waiter::sleepUntil(WaitClock::time_point deadline)
{
    // Needed for a deadline already past, when the loop below never reaches the check in
    // waitUntil.
    checkTermination();
    while (WaitClock::now() < deadline) waitUntil(-1, 0, &deadline);
}

}  // namespace grammatikus
