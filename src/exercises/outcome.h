#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "evaluation/verdicts.h"
#include "score/judged_answer.h"
#include "score/score_board.h"

namespace grammatikus {

// What came of a task: right or wrong, what the wrong-answer screen shows
// (without it the banner stands alone: the task has shown its corrections
// itself), and each answer judged on the way.
struct Outcome {
    Verdict verdict;
    std::optional<WrongAnswer> shown;
    std::vector<JudgedAnswer> answers;

    static Outcome judged(JudgedAnswer answer, WrongAnswer wrong)
    {
        const Verdict verdict = answer.right ? Verdict::Right : Verdict::Wrong;
        return {verdict, std::move(wrong), {std::move(answer)}};
    }
};

}  // namespace grammatikus
