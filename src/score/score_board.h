#pragma once

namespace grammatikus {

enum class Verdict { Right, Wrong };

// The score of one run. Single-precision counts, as the screens and the
// paper have always shown them.
struct ScoreBoard {
    float tasks = 0;
    float right = 0;
    float wrong = 0;
    float timeErrors = 0;
    float percentRight = 0;

    // A task is set; the status line counts it from now on.
    void count() { tasks += 1; }
    // What came of the task: an answer given too late is not judged.
    void record(Verdict verdict, bool late);

    bool operator==(const ScoreBoard&) const = default;
};

}  // namespace grammatikus
