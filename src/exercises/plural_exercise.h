#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One noun: the singular or the plural is shown, the pupil types the other
// number. The form menu comes first while no direction is chosen.
void runPluralTask(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
