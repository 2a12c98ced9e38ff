#pragma once

#include "score/judged_answer.h"
#include "score/score_board.h"
#include "text/cp437.h"

namespace grammatikus {

// Whoever watches a run from outside (the classroom's teacher) is told what
// the program judged; the program itself never depends on being watched.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Each answer of a task; an answer given too late counts as late.
    virtual void answered(const Cp437Text& exercise, const JudgedAnswer& answer, bool late) = 0;
    // The run's score as its results screen shows it.
    virtual void finished(const Cp437Text& exercise, const ScoreBoard& score) = 0;
};

}  // namespace grammatikus
