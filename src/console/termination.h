#pragma once

#include <chrono>
#include <functional>

namespace grammatikus {

// Thrown out of a wait when SIGTERM, SIGHUP, SIGINT or SIGQUIT arrived, so
// that the program unwinds, restores the terminal and exits 128 + signal.
struct TerminationRequest {
    int signal;
};

// Thrown out of a wait when the terminal has gone (closed, hung up, its
// input at an end). Nobody can answer any more, so the program ends as a
// hang-up would end it.
struct TerminalLost { };

// Signal handlers can only set a flag; the waits look at it.
void installTerminationHandlers();
int pendingTerminationSignal();
// Throws TerminationRequest when a signal is pending.
void checkTermination();

// The terminal whose hang-up ends every wait below, even one for something
// else; -1 (the start) watches none. In a session of its own the program
// gets no SIGHUP when its terminal closes, so the wait has to see it.
void watchTerminal(int fd);

// A change of the window size (SIGWINCH) is noted like the termination
// signals and handed to `redraw` inside every wait below, so that the
// screen comes back at once, also during a tone or a pause.
void installResizeHandler();
void onWindowResize(std::function<void()> redraw);

enum class WaitResult { Ready, TimedOut, Interrupted };

using WaitClock = std::chrono::steady_clock;

// Waits until `fd` reports one of `events` (or a hang-up or error of its
// own), the deadline passes (none: no deadline) or another signal comes; a
// negative fd waits for the deadline and the signals only. A termination
// signal throws TerminationRequest, also one that arrives just before the
// wait begins; a hang-up of the watched terminal throws TerminalLost. A
// resize is redrawn and the wait goes on.
WaitResult waitForDescriptorUntil(int fd, short events, const WaitClock::time_point* deadline);
WaitResult waitForDescriptor(int fd, short events, int timeoutMs);

}  // namespace grammatikus
