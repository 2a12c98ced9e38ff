#pragma once

#include "console/console.h"
#include "console/task_stopwatch.h"
#include "exercises/exercise_table.h"
#include "score/run_observer.h"
#include "score/score_board.h"
#include "wordlists/word_list.h"

namespace grammatikus {

// What the main menu asks before a run.
struct ExerciseSettings {
    float taskCount = 1;
    float secondsPerTask = 1000;
};

// One run of an exercise over its loaded list.
struct ExerciseRun {
    ExerciseRun(Console& console, const Exercise& exercise, const WordList& list, ExerciseSettings settings,
                ExerciseState& state, RunWatch watch = {})
        : exercise(exercise)
        , list(list)
        , settings(settings)
        , state(state)
        , stopwatch(console)
        , watch(watch)
    {
    }

    const Exercise& exercise;
    const WordList& list;
    ExerciseSettings settings;
    ExerciseState& state;
    ScoreBoard score;
    TaskStopwatch stopwatch;
    RunWatch watch;
};

// One task, the same for every exercise: its screen, its own menu, the
// seed, the entry, the stopwatch, the count, the task, the score and the
// verdict. The list holds at least one entry.
void startTask(Console& console, ExerciseRun& run);

// The run's tasks, one after the other.
void runTasks(Console& console, ExerciseRun& run);

}  // namespace grammatikus
