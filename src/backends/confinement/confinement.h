#pragma once

#include <stdexcept>

namespace grammatikus::confinement {

// The confinement could not be put in place in a way that would protect
// anything; the text says so in German, for the pupil's screen and the log.
class ConfinementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// LeakSanitizer stops the process's threads with ptrace for its check at
// exit, making the process dumpable for it: a build with it keeps both
// (Landlock, where there, still keeps the process from tracing any other).
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool keepsTracingForSanitizer = true;
#else
inline constexpr bool keepsTracingForSanitizer = false;
#endif

struct Confined {
    // 0 where the kernel has no Landlock (or has it switched off): then the
    // process is confined by the filter and by being non-dumpable alone.
    int landlockAbi = 0;
};

// Confines the calling process for good: it becomes non-dumpable (no process
// of the same user may trace it or read its memory), gains no privileges by
// exec, loses the calls that trace or reach into another process, and, where
// the kernel has Landlock, may read only the current directory (its word
// lists), the system's programs, libraries and settings, and its own process
// entry, and write only to the terminal. Must run before any thread starts:
// Landlock binds the calling thread and those it starts later.
// Throws ConfinementError when the filter cannot be installed.
// Landlock::Without confines as on a kernel without Landlock.
enum class Landlock { WhereAvailable, Without };
Confined confineProcess(Landlock landlock = Landlock::WhereAvailable);

}  // namespace grammatikus::confinement
