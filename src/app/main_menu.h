#pragma once

#include <span>
#include <string>

#include "console/console.h"
#include "exercises/exercise_table.h"
#include "exercises/runner.h"
#include "platform/waiter.h"
#include "printing/printer.h"
#include "wordlists/word_list.h"

namespace grammatikus {

// Where the menu finds what it needs beside the console.
struct MenuPorts {
    Printer& printer;
    Waiter& waiter;
    std::string wordListDirectory = ".";
    RunObserver* observer = nullptr;  // told what each run judged, when someone watches
};

// The main menu over the exercise table and every run started from it; its
// last entry ends the program and returns. Throws WordListError when a word
// list cannot be read.
void runMainMenu(Console& console, const MenuPorts& ports, std::span<const Exercise> table);

// One run of an exercise over its loaded list, ending on the results screen;
// the list is closed afterwards.
void runExercise(Console& console, Printer& printer, const Exercise& exercise, ExerciseSettings settings,
                 WordList& list, ExerciseState& state, RunWatch watch = {});

}  // namespace grammatikus
