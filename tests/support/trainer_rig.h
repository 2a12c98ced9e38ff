#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "app/main_menu.h"
#include "exercises/exercise_table.h"
#include "exercises/runner.h"
#include "fake_platform.h"
#include "temp_dir.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus::testing {

// The fake platform, an exercise run on it and a word-list folder: one
// value, so a table of cases can build a fresh one per row.
struct TrainerRig {
    // Writes the exercise's list and loads it, with the settings a run from
    // the menu would leave: its title, one task, the given seconds.
    const Exercise& load(ExerciseKind kind, const std::string& bytes, float seconds = 1000)
    {
        const Exercise& exercise = exerciseOf(kind);
        dir.write(exercise.wordList.fileName, bytes);
        state.title = Cp437Text::fromUtf8(exercise.title);
        settings = {1, seconds};
        loadWordList(list, exercise.wordList, dir.str(), p.waiter);
        exerciseRun.emplace(p.console, exercise, list, settings, state);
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
    // One task from its screen to the end of its verdict, as the runner sets it.
    void runTask(const Exercise& exercise)
    {
        if (!exerciseRun || &exerciseRun->exercise != &exercise)
            exerciseRun.emplace(p.console, exercise, list, settings, state);
        startTask(p.console, *exerciseRun);
    }
    // One task of the exercise loaded last.
    void run() { startTask(p.console, *exerciseRun); }
    // The score of the run so far.
    ScoreBoard& score() { return exerciseRun->score; }
    // The main menu over a table, on this rig's folder.
    void runMenu(std::span<const Exercise> table = exercises())
    {
        runMainMenu(p.console, {p.printer, p.waiter, dir.str()}, table);
    }

    FakePlatform p;
    TempDir dir;
    WordList list;
    ExerciseState state;
    ExerciseSettings settings;
    std::optional<ExerciseRun> exerciseRun;
};

}  // namespace grammatikus::testing
