#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "evaluation/verdicts.h"
#include "score/judged_answer.h"
#include "score/score_board.h"

namespace grammatikus {

// What came of a task: right or wrong, what the wrong-answer screen shows
// (without it the banner stands alone: the task has shown its corrections
// itself), each answer judged on the way, and the tense or direction the
// task was set in where the exercise has one (a text of the program's own),
// and the corrections the task showed on its own screen, as shown there.
struct Outcome {
    Verdict verdict;
    std::optional<WrongAnswer> shown;
    std::vector<JudgedAnswer> answers;
    std::string_view form = {};
    std::vector<Cp437Text> corrected = {};

    static Outcome judged(JudgedAnswer answer, WrongAnswer wrong)
    {
        const Verdict verdict = answer.right ? Verdict::Right : Verdict::Wrong;
        return {verdict, std::move(wrong), {std::move(answer)}};
    }
};

}  // namespace grammatikus
