#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One task: a noun is shown, the pupil types its definite article.
Outcome runArticleTask(Console& console, const Entry& entry, ExerciseState& state);

}  // namespace grammatikus
