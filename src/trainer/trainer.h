#pragma once

#include <string>
#include <utility>

#include "console/console.h"
#include "text/cp437.h"
#include "platform/waiter.h"
#include "printing/printer.h"
#include "trainer/task_stopwatch.h"
#include "wordlists/word_list.h"

namespace grammatikus {

// Main-menu numbers of the exercises; 7 ends the program.
enum class ExerciseKind { Articles = 1, Conjugation, SingularPlural, Comparison, Opposites, SpellingPuzzle, End };

struct ExerciseSettings {
    float choice = 0;
    Cp437Text title;
    float taskCount = 0;
    float secondsPerTask = 0;
    float subChoice = 0;
};

struct ScoreBoard {
    float tasks = 0;
    float right = 0;
    float wrong = 0;
    float timeErrors = 0;
    float percentRight = 0;

    void clear() { *this = ScoreBoard{}; }
};

// The task loop of one exercise run. Doubles, so that counting on past the
// 2^24 steps of a single-precision number still ends the loop.
struct TaskLoop {
    double taskNumber = 1;
    double loopLimit = 0;
};

// Everything that lives for the whole run; every screen takes it.
struct Trainer {
    Trainer(Console& console, Printer& printer, Waiter& waiter, std::string wordListDirectory = ".")
        : console(console)
        , printer(printer)
        , waiter(waiter)
        , stopwatch(console)
        , wordListDirectory(std::move(wordListDirectory))
    {
    }

    Console& console;
    Printer& printer;
    Waiter& waiter;
    ExerciseSettings settings;
    WordList wordList;
    ScoreBoard score;
    TaskLoop loop;
    int pluralDirection = 0;
    TaskStopwatch stopwatch;
    std::string wordListDirectory;
};

}  // namespace grammatikus
