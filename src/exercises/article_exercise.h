#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One task: a noun is shown, the pupil types its definite article.
void runArticleTask(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
