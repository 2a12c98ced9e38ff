#pragma once

#include "text/cp437.h"

namespace grammatikus {

// What an exercise keeps beside its tasks. The menu keeps one for every
// exercise, so that what carries over between runs (the plural's
// direction) stays with its exercise.
struct ExerciseState {
    Cp437Text title;  // of the run, for the results and the report
    float subChoice = 0;  // the number typed at the exercise's own menu; 0: ask
    int choice = 0;  // the choice of that menu that holds for the run; 0: none yet
    int pluralDirection = 0;
    int tense = 0;  // the conjugation's tense for the current task
};

}  // namespace grammatikus
