#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One verb in one tense: the tense menu first while no tense is chosen,
// then the six personal forms, each marked at once. Untimed; the task
// counts as right with at most one wrong form.
void runConjugationTask(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
