#include "exercises/conjugation_exercise.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "text/cp437.h"
#include "evaluation/verdicts.h"
#include "exercises/exercise_screen.h"
#include "exercises/menu_screen.h"

namespace grammatikus {

namespace {

// Tenses are counted from the end of a verb's 25 items: the forms of
// person p in tense t of entry k are item 25k - 6t + p.
enum class TenseCode { Future = 1, PresentPerfect, SimplePast, Present };

constexpr std::array<std::string_view, 4> tenseLabels = {"Zukunft", "Vollendete Gegenwart", "Vergangenheit",
                                                         "Gegenwart"};

// The choices of the tense menu. "Volendete" is the title as the results
// and the report have always spelt it; the label above and the menu line
// say "Vollendete".
struct TenseChoice {
    int tense;                   // a TenseCode; 0: drawn for every task
    std::string_view chosen;     // the title when chosen in the menu
    std::string_view laterTask;  // the title on every task after that
};

constexpr std::array<TenseChoice, 5> tenseChoices = {{
    {static_cast<int>(TenseCode::Present), " Gegenwart (Präsens)", "Gegenwart (Präsens)"},
    {static_cast<int>(TenseCode::SimplePast), " Vergangenheit (Imperfekt)", "Vergangenheit (Imperfekt)"},
    {static_cast<int>(TenseCode::Future), " Zukunft (Futur I)", "Zukunft (Futur I)"},
    {static_cast<int>(TenseCode::PresentPerfect), " Volendete Gegenwart (Perfekt)", "Volendete Gegenwart (Perfekt)"},
    {0, " Vermischte Übung (Konjugation) ", " Vermischte Übung (Konjugation) "},
}};

// Six rows of 37 characters, one solid block over the shading.
constexpr std::array<MenuText, 6> tenseMenuLines = {{
    {9, 22, " Gegenwart (Präsens)              (1)"},
    {10, 22, " Vergangenheit (Imperfekt)        (2)"},
    {11, 22, " Zukunft (Futur I)                (3)"},
    {12, 22, " Vollendete Gegenwart (Perfekt)   (4)"},
    {13, 22, "                                     "},
    {14, 22, " Vermischte Übungen               (5)"},
}};

struct Person {
    int row;
    std::string_view prompt;  // 13 characters, so every answer starts in column 18
    std::string_view correction;
};

constexpr std::array<Person, 6> persons = {{
    {10, "Ich          ", "Richtig: Ich "},
    {11, "Du           ", "Richtig: Du "},
    {12, "Er (Sie,Es)  ", "Richtig: Er (Sie,Es) "},
    {14, "Wir          ", "Richtig: Wir "},
    {15, "Ihr          ", "Richtig: Ihr "},
    {16, "Sie          ", "Richtig: Sie "},
}};

struct ConjugationTask {
    int tense = 0;
    std::size_t entry = 0;
    int wrongForms = 0;
};

int drawTense(Console& console)
{
    const int drawn = static_cast<int>(console.random() * 4.0f) + 1;
    // r is below 1, but r x 4 can round up to 4 in single precision.
    return drawn > 4 ? 4 : drawn;
}

// Takes a tense choice of 1 to 5 into the task and the title; false for any
// other number, which leaves both as they are.
bool takeTenseChoice(Trainer& trainer, ConjugationTask& task, bool chosenNow)
{
    const int choice = wholeMenuChoice(trainer.settings.subChoice, static_cast<int>(tenseChoices.size()));
    if (choice == 0) return false;
    const TenseChoice& tense = tenseChoices[static_cast<std::size_t>(choice - 1)];
    trainer.settings.title = Cp437Text::fromUtf8(chosenNow ? tense.chosen : tense.laterTask);
    task.tense = tense.tense != 0 ? tense.tense : drawTense(trainer.console);
    return true;
}

// The menu of tenses; true when a tense was chosen, false when the number
// lay outside 1 to 5 and the task must start again.
bool showTenseMenu(Trainer& trainer, ConjugationTask& task)
{
    drawMenuScreen(trainer.console, {3, 21, " GRAMMATIKUS - EIN TRAININGSPROGRAMM ! "},
                   {6, 28, " Bitte Zeit auswählen! "}, tenseMenuLines);
    trainer.settings.subChoice = askMenuChoice(trainer.console);
    return takeTenseChoice(trainer, task, true);
}

void drawDrill(Trainer& trainer, const ConjugationTask& task)
{
    Console& console = trainer.console;
    console.locate(5, 10);
    console.printLine("        K O N J U G A T I O N   V O N   V E R B E N"_cp437);
    console.locate(7, 10);
    console.print("Beuge das Verb:   "_cp437);
    console.setColour(15, 0);
    console.printLine(trainer.wordList.item(25 * task.entry));
    console.setColour(7, 0);
    console.locate(7, 50);
    console.print(" Zeit: "_cp437);
    console.setColour(15, 0);
    console.printLine(Cp437Text::fromUtf8(tenseLabels[static_cast<std::size_t>(task.tense - 1)]));
    console.setColour(7, 0);
}

// Each form is marked on its row as soon as it is typed: a check mark, or
// "f" with the correct form.
void askForms(Trainer& trainer, ConjugationTask& task)
{
    Console& console = trainer.console;
    for (std::size_t p = 0; p < persons.size(); ++p) {
        const Person& person = persons[p];
        console.locate(person.row, 5);
        const Cp437Text answer = console.inputText(Cp437Text::fromUtf8(person.prompt));
        const Cp437Text& form = trainer.wordList.item(25 * task.entry - 6 * static_cast<std::size_t>(task.tense) + p);
        console.locate(person.row, 35);
        if (answer == form) {
            console.printLine(Cp437Text::repeated(glyph::checkMark, 1));
            continue;
        }
        console.print("f"_cp437);
        console.spaces(7);
        console.print(Cp437Text::fromUtf8(person.correction));
        console.printLine(form);
        task.wrongForms += 1;
    }
}

}  // namespace

void runConjugationTask(Trainer& trainer, const Exercise& exercise)
{
    Console& console = trainer.console;
    ConjugationTask task;
    // A tense-menu number outside 1 to 5 starts the task again from here.
    for (;;) {
        console.clearScreen();
        // The tense and the verb below are drawn from this one seed.
        console.seedRandomFromTime();
        task.wrongForms = 0;
        task.tense = drawTense(console);
        if (takeTenseChoice(trainer, task, false)) break;
        if (showTenseMenu(trainer, task)) break;
    }
    console.clearScreen();
    drawExerciseScreen(trainer);
    task.entry = drawEntry(trainer, exercise);
    drawDrill(trainer, task);
    askForms(trainer, task);
    console.locate(20, 22);
    console.printLine("- Weiter?    Bitte Taste drücken -"_cp437);
    console.waitKey();

    // Counted only now: the status line of the drill shows the tasks before it.
    trainer.score.tasks += 1;
    if (task.wrongForms > 1) {
        showWrongBanner(trainer);
    } else {
        showRightAnswer(trainer);
    }
}

}  // namespace grammatikus
