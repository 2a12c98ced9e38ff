#pragma once

#include <optional>
#include <utility>

#include "evaluation/verdicts.h"
#include "score/score_board.h"

namespace grammatikus {

// What came of a task: right or wrong, and what the wrong-answer screen
// shows; without it the banner stands alone (the task has shown its
// corrections itself).
struct Outcome {
    Verdict verdict;
    std::optional<WrongAnswer> shown;

    static Outcome judged(bool right, WrongAnswer wrong)
    {
        return {right ? Verdict::Right : Verdict::Wrong, std::move(wrong)};
    }
};

}  // namespace grammatikus
