#pragma once

#include <cstddef>
#include <span>

#include "console/console.h"
#include "exercises/entry.h"
#include "exercises/exercise_row.h"
#include "exercises/exercise_state.h"
#include "exercises/outcome.h"
#include "score/run_observer.h"

namespace grammatikus {

// Before the entry is drawn: an exercise's own menu, which tells the watch
// when it is shown.
using PrepareFunction = void (*)(Console& console, ExerciseState& state, const RunWatch& watch);
// One task from its task box to the pupil's last answer.
using TaskFunction = Outcome (*)(Console& console, const Entry& entry, ExerciseState& state);

// A row of the table and the functions that run it.
struct Exercise : ExerciseRow {
    PrepareFunction prepare;  // null: none
    TaskFunction task;
};

// All six, in menu order.
std::span<const Exercise> exercises();
const Exercise& exerciseOf(ExerciseKind kind);

// The exercise of a main-menu choice, or null for a number that names none.
const Exercise* findExercise(std::span<const Exercise> table, int choice);

// Complete entries in the loaded list; items of an incomplete last entry are never asked.
std::size_t entryCount(const WordList& list, const ExerciseRow& exercise);
// An entry drawn from the random numbers as they stand, 1 to entryCount;
// the caller seeds them. Only called when there is one.
Entry drawEntry(Console& console, const WordList& list, const ExerciseRow& exercise);

// The notice that keeps a run from starting; it waits for a key.
// The loaded list holds no complete entry: names the file and the items a task needs.
void showTooFewItems(Console& console, const ExerciseRow& exercise, std::size_t itemCount);

}  // namespace grammatikus
