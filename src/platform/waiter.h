#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include <signal.h>

#include "platform/termination.h"

namespace grammatikus {

enum class WaitResult { Ready, TimedOut, Interrupted };

using WaitClock = std::chrono::steady_clock;

// The one place where the program waits. It takes the termination signals
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT) and the window's resize (SIGWINCH) as
// a descriptor in the same poll set as what is waited for, so no signal
// handler runs anywhere and no flag is shared with one.
//
// Made first in main, on the main thread: the signals are blocked there
// from then on, and every thread started later (a library's too) inherits
// that, so a signal to the process always stays pending for the waits here.
class Waiter {
public:
    Waiter();
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // A redraw handed to every wait when the window size changes, until the
    // subscription ends; one at a time.
    class ResizeSubscription {
    public:
        ResizeSubscription() = default;
        ResizeSubscription(ResizeSubscription&& other) noexcept;
        ResizeSubscription& operator=(ResizeSubscription&& other) noexcept;
        ResizeSubscription(const ResizeSubscription&) = delete;
        ResizeSubscription& operator=(const ResizeSubscription&) = delete;
        ~ResizeSubscription();
        void end();

    private:
        friend class Waiter;
        explicit ResizeSubscription(Waiter* waiter)
            : waiter_(waiter)
        {
        }
        Waiter* waiter_ = nullptr;
    };
    [[nodiscard]] ResizeSubscription onResize(std::function<void()> redraw);

    // The terminal whose hang-up ends every wait, even one for something
    // else; -1 watches none. In a session of its own the program gets no
    // SIGHUP when its terminal closes, so the wait has to see it.
    void watchTerminal(int fd) { terminal_ = fd; }

    // Waits until `fd` reports one of `events` (or a hang-up or error of its
    // own), the deadline passes (none: no deadline), or a signal this waiter
    // does not take interrupts it; a negative fd waits for the deadline and
    // the signals only. A termination signal throws TerminationRequest, also
    // one that came before the wait; a hang-up of the watched terminal throws
    // TerminalLost. A resize is redrawn and the wait goes on.
    WaitResult waitUntil(int fd, short events, const WaitClock::time_point* deadline);
    WaitResult waitFor(int fd, short events, int timeoutMs);
    // Until the deadline, whatever else comes but the above.
    void sleepUntil(WaitClock::time_point deadline);

    // Throws TerminationRequest when a termination signal has come; never waits.
    void checkTermination();
    // The same without the throw, for a library's callback: the signal, or 0.
    int pendingTermination();

private:
    // Takes what the signal descriptor holds, without waiting.
    void takeSignals();

    int signals_ = -1;
    sigset_t original_{};
    int terminal_ = -1;
    // Atomic: a library may ask from a thread of its own.
    std::atomic<int> pendingSignal_{0};
    bool resizePending_ = false;
    std::function<void()> redraw_;
};

}  // namespace grammatikus
