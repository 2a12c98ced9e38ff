#pragma once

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

}  // namespace grammatikus
