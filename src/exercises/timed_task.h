#pragma once

#include <cstddef>

#include "evaluation/verdicts.h"
#include "exercises/exercise_table.h"
#include "trainer/trainer.h"

namespace grammatikus {

// The steps every timed exercise shares, before its task is shown: seed
// the random numbers, draw an entry, restart the stopwatch, count the task.
// Returns the entry drawn.
std::size_t beginTimedTask(Trainer& trainer, const Exercise& exercise);

// After the answer: an answer given too late is not judged; otherwise the
// right-answer or the wrong-answer screen.
void judgeTimedAnswer(Trainer& trainer, bool right, const WrongAnswer& wrong);

}  // namespace grammatikus
