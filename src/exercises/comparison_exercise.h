#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One adjective: the pupil types its comparative and its superlative; the
// two answers are judged together, as one text.
void runComparisonTask(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
