#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// The form menu, while no direction is chosen in this run.
void choosePluralForm(Console& console, ExerciseState& state, const RunWatch& watch);

// One noun: the singular or the plural is shown, the pupil types the other
// number.
Outcome runPluralTask(Console& console, const Entry& entry, ExerciseState& state);

}  // namespace grammatikus
