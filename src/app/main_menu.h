#pragma once

#include "exercises/exercise_table.h"
#include "trainer/trainer.h"

namespace grammatikus {

// The main menu and every exercise run started from it; returns when the
// pupil chooses "Ende". Throws WordListError when a word list cannot be read.
void runMainMenu(Trainer& trainer);

// The task loop of one run, ending on the results screen.
void runExercise(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
