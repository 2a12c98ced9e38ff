#pragma once

#include <cstddef>
#include <string>

#include "evaluation/verdicts.h"
#include "exercises/exercise_screen.h"
#include "exercises/exercise_table.h"
#include "fake_platform.h"
#include "temp_dir.h"
#include "trainer/trainer.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus::testing {

// The fake platform, a trainer on it and a word-list folder: one value, so a
// table of cases can build a fresh one per row.
struct TrainerRig {
    // Writes the exercise's list and loads it, with the settings a run from
    // the menu would leave: its title, one task, the given seconds.
    const Exercise& load(ExerciseKind kind, const std::string& bytes, float seconds = 1000)
    {
        const Exercise& exercise = exerciseOf(kind);
        dir.write(exercise.wordList.fileName, bytes);
        trainer.settings.choice = static_cast<float>(kind);
        trainer.settings.title = Cp437Text::fromUtf8(exercise.title);
        trainer.settings.taskCount = 1;
        trainer.settings.secondsPerTask = seconds;
        loadWordList(trainer.wordList, exercise.wordList, dir.str(), p.waiter);
        loaded = &exercise;
        return exercise;
    }
    // Types a line (UTF-8) and Enter; returns the index of its first key in atKeys.
    std::size_t line(const std::string& text, double after = 0)
    {
        const std::size_t index = p.terminal.queued();
        p.terminal.type(text + "\n", after);
        return index;
    }
    // A key for a "- Taste -" wait.
    std::size_t key(double after = 0)
    {
        const std::size_t index = p.terminal.queued();
        p.terminal.press(Key::character(' '), after);
        return index;
    }
    // The screen when the key of that index was read.
    const Screen& at(std::size_t index) const { return p.terminal.atKeys.at(index); }
    // One task from its screen to the end of its verdict, as the task loop runs it.
    void runTask(const Exercise& exercise)
    {
        startTask(trainer, exercise);
        endTask(trainer);
    }
    // One task of the exercise loaded last.
    void run() { runTask(*loaded); }

    FakePlatform p;
    TempDir dir;
    Trainer trainer{p.console, p.printer, p.waiter, dir.str()};
    const Exercise* loaded = nullptr;
};

}  // namespace grammatikus::testing
