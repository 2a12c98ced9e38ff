#include "app/main_menu.h"

#include <cmath>
#include <string>

#include "console/box_line.h"
#include "console/cp437.h"
#include "evaluation/verdicts.h"
#include "exercises/entries.h"
#include "exercises/exercise_screen.h"
#include "results/results_screen.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

namespace {

struct MenuEntry {
    int row;
    const char* text;
    const char* title;
};

constexpr MenuEntry menuEntries[] = {
    {9, " Artikel bestimmen         (1)", "Artikel bestimmen"},
    {10, " Konjugation               (2)", "Konjugation"},
    {11, " Einzahl/Mehrzahl          (3)", "Einzahl/Mehrzahl"},
    {12, " Steigerungen              (4)", "Steigern"},
    {13, " Gegensätze bestimmen      (5)", "Gegensätze"},
    {14, " Kniffel                   (6)", "Kniffel"},
    {16, " Ende                      (7)", nullptr},
};

void drawMenu(Console& console)
{
    console.clearScreen();
    console.textMode();
    console.setColour(7, 0);
    console.printLine(boxLine('\xDA', 78, '\xC4', '\xBF'));
    for (int row = 2; row <= 4; ++row) console.printLine(boxLine('\xB3', 78, '\xB1', '\xB3'));
    console.printLine(boxLine('\xC0', 78, '\xC4', '\xD9'));
    console.printLine(boxLine('\xDA', 78, '\xC4', '\xBF'));
    for (int row = 7; row <= 21; ++row) console.printLine(boxLine('\xB3', 78, '\xB1', '\xB3'));
    console.printLine(boxLine('\xC0', 78, '\xC4', '\xD9'));

    console.locate(3, 22);
    console.printLine("GRAMMATIKUS - EIN TRAININGSPROGRAMM !");
    console.locate(6, 33);
    console.setColour(31, 0);
    console.printLine(toCp437(" WÄHLE AUS! "));
    console.setColour(7, 0);
    for (const auto& entry : menuEntries) {
        console.locate(entry.row, 25);
        console.printLine(toCp437(entry.text));
    }
}

// A choice counts only as one of the whole numbers on the menu; 1.5 is
// treated like 8, so title, word list and exercise can never disagree.
int wholeChoice(float choice)
{
    if (choice != std::floor(choice) || choice < 1 || choice > 7) return 0;
    return static_cast<int>(choice);
}

void askSettings(Trainer& trainer)
{
    Console& console = trainer.console;
    do {
        console.locate(20, 28);
        trainer.settings.taskCount = console.inputNumber("Wieviel Aufgaben: ");
    } while (trainer.settings.taskCount < 1);
    console.locate(20, 54);
    trainer.settings.secondsPerTask = console.inputNumber("Zeit pro Aufgabe: ");
    if (trainer.settings.secondsPerTask == 0) trainer.settings.secondsPerTask = 1000;
}

void loadForRun(Trainer& trainer)
{
    Console& console = trainer.console;
    console.clearScreen();
    for (int i = 0; i < 3; ++i) console.printLine();
    console.printLine(toCp437("           Bitte etwas Geduld. Ihr Computer füllt den Speicher!"));
    // On the terminal before the file is opened: a slow disk or a pipe shows it.
    console.flush();
    console.seedRandomFromTime();
    try {
        loadWordList(trainer.wordList, static_cast<int>(trainer.settings.choice), trainer.wordListDirectory);
    } catch (const WordListError& error) {
        if (error.notFound()) {
            console.printLine("Datei nicht gefunden");
            console.printLine(toCp437(error.fileName()));
        } else {
            console.printLine(toCp437("Die Datei " + error.fileName() + " kann nicht gelesen werden:"));
            console.printLine(toCp437(error.cause()));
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
        console.locate(20, 5);
        trainer.settings.choice = console.inputNumber(" Deine Wahl  ");
        const int choice = wholeChoice(trainer.settings.choice);
        if (choice == 7) {
            console.clearScreen();
            console.flush();
            return;
        }
        if (choice == 0) continue;
        if (!isExerciseAvailable(static_cast<ExerciseKind>(choice))) {
            showNotYetAvailable(console);
            continue;
        }
        trainer.settings.title = toCp437(menuEntries[choice - 1].title);
        askSettings(trainer);
        loadForRun(trainer);
        runExercise(trainer);
    }
}

void runExercise(Trainer& trainer)
{
    if (entryCount(trainer) == 0) {
        // Nothing to ask: no task is set and nothing is counted.
        showTooFewItems(trainer);
        trainer.wordList.file.close();
        return;
    }
    trainer.loop.taskNumber = 1;
    trainer.loop.loopLimit = trainer.settings.taskCount;
    while (trainer.loop.taskNumber <= trainer.loop.loopLimit) {
        startTask(trainer);
        endTask(trainer);
    }
    showResults(trainer);
}

}  // namespace grammatikus
