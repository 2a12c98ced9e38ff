#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// The tense of the next task: drawn, or chosen in the tense menu while no
// tense is chosen in this run.
void chooseTense(Console& console, ExerciseState& state, const RunWatch& watch);

// One verb in that tense: the six personal forms, each marked at once. The
// task is right with at most one wrong form.
Outcome runConjugationTask(Console& console, const Entry& entry, ExerciseState& state);

}  // namespace grammatikus
