#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One adjective: the pupil types its comparative and its superlative; the
// two answers are judged together, as one text.
Outcome runComparisonTask(Console& console, const Entry& entry, ExerciseState& state);

}  // namespace grammatikus
