#pragma once

namespace grammatikus {

// Thrown out of a wait when SIGTERM, SIGHUP, SIGINT or SIGQUIT arrived, so
// that the program unwinds, restores the terminal and exits 128 + signal.
struct TerminationRequest {
    int signal;
};

// Signal handlers can only set a flag; the waits look at it.
void installTerminationHandlers();
int pendingTerminationSignal();
// Throws TerminationRequest when a signal is pending.
void checkTermination();

}  // namespace grammatikus
