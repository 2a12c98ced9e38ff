#include "app/main_menu.h"

#include <string>
#include <vector>

#include "evaluation/verdicts.h"
#include "exercises/exercise_table.h"
#include "exercises/exercise_screen.h"
#include "exercises/menu_screen.h"
#include "results/results_screen.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

namespace {

constexpr int endChoice = 7;

void drawMenu(Console& console)
{
    std::vector<MenuText> lines;
    for (const Exercise& exercise : exercises()) lines.push_back({exercise.menuRow, 25, exercise.menuText});
    lines.push_back({16, 25, " Ende                      (7)"});
    drawMenuScreen(console, {3, 22, "GRAMMATIKUS - EIN TRAININGSPROGRAMM !"}, {6, 33, " WÄHLE AUS! "}, lines);
}

void askSettings(Trainer& trainer)
{
    Console& console = trainer.console;
    do {
        console.locate(20, 28);
        trainer.settings.taskCount = console.inputNumber("Wieviel Aufgaben: "_cp437);
    } while (trainer.settings.taskCount < 1);
    console.locate(20, 54);
    trainer.settings.secondsPerTask = console.inputNumber("Zeit pro Aufgabe: "_cp437);
    if (trainer.settings.secondsPerTask == 0) trainer.settings.secondsPerTask = 1000;
}

void loadForRun(Trainer& trainer, const Exercise& exercise)
{
    Console& console = trainer.console;
    console.clearScreen();
    for (int i = 0; i < 3; ++i) console.printLine();
    console.printLine("           Bitte etwas Geduld. Ihr Computer füllt den Speicher!"_cp437);
    // On the terminal before the file is opened: a slow disk or a pipe shows it.
    console.flush();
    console.seedRandomFromTime();
    try {
        loadWordList(trainer.wordList, exercise.wordList, trainer.wordListDirectory, trainer.waiter);
    } catch (const WordListError& error) {
        if (error.notFound()) {
            console.printLine("Datei nicht gefunden"_cp437);
            console.printLine(Cp437Text::fromUtf8(error.fileName()));
        } else {
            console.printLine(Cp437Text::fromUtf8("Die Datei " + error.fileName() + " kann nicht gelesen werden:"));
            console.printLine(Cp437Text::fromUtf8(error.cause()));
        }
        console.flush();
        throw;
    }
    console.clearScreen();
    console.textMode();
}

}  // namespace

void runMainMenu(Trainer& trainer)
{
    Console& console = trainer.console;
    for (;;) {
        drawMenu(console);
        trainer.settings.choice = askMenuChoice(console);
        const int choice = wholeMenuChoice(trainer.settings.choice, endChoice);
        if (choice == endChoice) {
            console.clearScreen();
            console.flush();
            return;
        }
        // A number that names no exercise draws the menu again.
        const Exercise* exercise = findExercise(choice);
        if (exercise == nullptr) continue;
        trainer.settings.title = Cp437Text::fromUtf8(exercise->title);
        askSettings(trainer);
        loadForRun(trainer, *exercise);
        runExercise(trainer, *exercise);
    }
}

void runExercise(Trainer& trainer, const Exercise& exercise)
{
    if (entryCount(trainer, exercise) == 0) {
        // Nothing to ask: no task is set and nothing is counted.
        showTooFewItems(trainer, exercise);
        trainer.wordList.file.close();
        return;
    }
    trainer.loop.taskNumber = 1;
    trainer.loop.loopLimit = trainer.settings.taskCount;
    while (trainer.loop.taskNumber <= trainer.loop.loopLimit) {
        startTask(trainer, exercise);
        endTask(trainer);
    }
    showResults(trainer);
}

}  // namespace grammatikus
