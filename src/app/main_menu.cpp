/*
 * Runs the whole session: it builds the menu from the exercise table, turns the pupil's number
 * into a table entry, asks for the settings, loads the words and plays the run through to its
 * results. Choosing the end entry leaves the loop; a list that cannot be read leaves it by
 * exception. One WordList serves every run, while each exercise keeps its own ExerciseState for
 * the session. The observer may be null and is checked before it is called here.
 */
#include "app/main_menu.h"

#include <string>
#include <vector>

#include "exercises/menu_screen.h"
#include "results/results_screen.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

namespace {

// The entry after the exercises, two rows below the last, with the number
// after theirs.
struct EndEntry {
    int choice;
    int row;
    std::string text;
};

// With 20 exercises, the last on row 20, the end entry becomes number 21 on row 22; an empty table
// gives number 1 on row 9.
EndEntry endEntry(std::span<const Exercise> table)
{
    const int choice = static_cast<int>(table.size()) + 1;
    std::string text = " Ende";
    // The number stands where the exercises have theirs.
    const std::size_t numberColumn = table.empty() ? 27 : table.back().menuText.rfind('(');
    // " Ende" is 5 bytes long, so a number column of 27 adds 22 blanks and the bracket lands at
    // offset 27. The last exercise's text must contain a '(', otherwise rfind yields npos and
    // resize throws.
    if (text.size() < numberColumn) text.resize(numberColumn, ' ');
    text.append(1, '(').append(std::to_string(choice)).append(1, ')');
    return {choice, (table.empty() ? 7 : table.back().menuRow) + 2, text};
}

void drawMenu(Console& console, std::span<const Exercise> table, const EndEntry& end)
{
    std::vector<MenuText> lines;
    for (const Exercise& exercise : table) lines.push_back({exercise.menuRow, 25, exercise.menuText});
    lines.push_back({end.row, 25, end.text});
    drawMenuScreen(console, {3, 22, "GRAMMATIKUS - EIN TRAININGSPROGRAMM !"}, {6, 33, " WÄHLE AUS! "}, lines);
}

ExerciseSettings askSettings(Console& console)
{
    ExerciseSettings settings;
    // The question comes back at the same place until the count is at least 1, so a run never
    // starts with zero or negative tasks.
    do {
        console.locate(20, 28);
        settings.taskCount = console.inputNumber("Wieviel Aufgaben: "_cp437);
    } while (settings.taskCount < 1);
    console.locate(20, 54);
    settings.secondsPerTask = console.inputNumber("Zeit pro Aufgabe: "_cp437);
    // Zero would leave no time to answer; it stands for 1000 seconds instead.
    if (settings.secondsPerTask == 0) settings.secondsPerTask = 1000;
    return settings;
}

void loadForRun(Console& console, const MenuPorts& ports, const ExerciseRow& exercise, WordList& list)
{
    console.clearScreen();
    for (int i = 0; i < 3; ++i) console.printLine();
    console.printLine("           Bitte etwas Geduld. Ihr Computer füllt den Speicher!"_cp437);
    // On the terminal before the file is opened: a slow disk or a pipe shows it.
    console.flush();
    console.seedRandomFromTime();
    try {
        loadWordList(list, exercise.wordList, ports.wordListDirectory, ports.waiter);
    } catch (const WordListError& error) {
        if (error.notFound()) {
            console.printLine("Datei nicht gefunden"_cp437);
            console.printLine(Cp437Text::fromUtf8(error.fileName()));
        } else {
            console.printLine(Cp437Text::fromUtf8("Die Datei " + error.fileName() + " kann nicht gelesen werden:"));
            console.printLine(Cp437Text::fromUtf8(error.cause()));
        }
        // The message must be on the terminal before the exception leaves the menu, as nothing
        // here draws again after it.
        console.flush();
        throw;
    }
    console.clearScreen();
    console.textMode();
}

}  // namespace

void runMainMenu(Console& console, const MenuPorts& ports, std::span<const Exercise> table)
{
    const EndEntry end = endEntry(table);
    // One state per exercise, for the whole session.
    std::vector<ExerciseState> states(table.size());
    // Lives outside the loop and is handed to loadForRun for each run; runExercise closes its file
    // on both of its normal ways out.
    WordList list;
    int runs = 0;
    for (;;) {
        if (ports.observer != nullptr) ports.observer->reached(Whereabouts::Menu, nullptr, 0);
        drawMenu(console, table, end);
        const int choice = wholeMenuChoice(askMenuChoice(console), end.choice);
        if (choice == end.choice) {
            console.clearScreen();
            console.flush();
            return;
        }
        // A number that names no exercise draws the menu again.
        const Exercise* exercise = findExercise(table, choice);
        if (exercise == nullptr) continue;
        // Choice 1 uses states[0], so the table has to number its exercises from 1 without gaps; a
        // higher number would index past the end.
        ExerciseState& state = states[static_cast<std::size_t>(choice - 1)];
        state.title = Cp437Text::fromUtf8(exercise->title);
        // Counted only once an exercise is found: a mistyped number uses up no run number, but a
        // run that ends for lack of items does.
        const RunWatch watch{ports.observer, {++runs, choice, exercise->title}};
        watch.reached(Whereabouts::Settings, state.choice);
        const ExerciseSettings settings = askSettings(console);
        loadForRun(console, ports, *exercise, list);
        runExercise(console, ports.printer, *exercise, settings, list, state, watch);
    }
}

void runExercise(Console& console, Printer& printer, const Exercise& exercise, ExerciseSettings settings,
                 WordList& list, ExerciseState& state, RunWatch watch)
{
    if (entryCount(list, exercise) == 0) {
        // Nothing to ask: no task is set and nothing is counted.
        showTooFewItems(console, exercise, list.count());
        list.file.close();
        return;
    }
    ExerciseRun run(console, exercise, list, settings, state, watch);
    runTasks(console, run);
    // Reported before the results screen, so the observer has the score even if the pupil stays
    // there or the program ends there.
    if (watch.observer != nullptr) watch.observer->finished({watch.identity, state.choice, state.title, run.score});
    showResults(console, printer, run.score, state.title, watch, state.choice);
    // The next run of the exercise asks its own menu again.
    state.subChoice = 0;
    // Cleared last, because the observer and the results screen above are still given this choice.
    state.choice = 0;
    list.file.close();
}

}  // namespace grammatikus
