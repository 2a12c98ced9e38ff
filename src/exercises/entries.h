#pragma once

#include <cstddef>

#include "trainer/trainer.h"

namespace grammatikus {

// How many consecutive items make one entry of the chosen exercise.
std::size_t entrySize(ExerciseKind kind);
// Complete entries in the loaded list; items of an incomplete last entry are never asked.
std::size_t entryCount(const Trainer& trainer);
// An entry drawn at random, 1 to entryCount; only called when there is one.
std::size_t drawEntry(Trainer& trainer);

// Exercises that this build can run.
bool isExerciseAvailable(ExerciseKind kind);

// The notices that keep a run from starting; each waits for a key.
void showNotYetAvailable(Console& console);
// The loaded list holds no complete entry: names the file and the items a task needs.
void showTooFewItems(Trainer& trainer);

}  // namespace grammatikus
