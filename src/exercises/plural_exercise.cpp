#include "exercises/plural_exercise.h"

#include <array>
#include <string_view>

#include "exercises/exercise_screen.h"
#include "exercises/timed_task.h"

namespace grammatikus {

namespace {

constexpr int singularToPlural = 1;
constexpr int pluralToSingular = 2;

struct PluralForm {
    std::string_view menuLine;
    std::string_view title;
    int direction;  // 0: drawn for every task
};

constexpr std::array<PluralForm, 3> forms = {{
    {" Einzahl - Mehrzahl               (1)", "Einzahl - Mehrzahl", singularToPlural},
    {" Mehrzahl - Einzahl               (2)", "Mehrzahl - Einzahl", pluralToSingular},
    {" Vermischte Übungen               (3)", " Vermischte Übung (Plural)", 0},
}};

// Takes a form of 1 to 3 into the title and the direction; any other number
// changes neither, so the task keeps the direction the last one had.
bool takeForm(Trainer& trainer)
{
    const int choice = wholeMenuChoice(trainer.settings.subChoice, static_cast<int>(forms.size()));
    if (choice == 0) return false;
    const PluralForm& form = forms[static_cast<std::size_t>(choice - 1)];
    trainer.settings.title = Cp437Text::fromUtf8(form.title);
    if (form.direction != 0) {
        trainer.pluralDirection = form.direction;
    } else {
        const int drawn = static_cast<int>(trainer.console.random() * 2.0f) + 1;
        trainer.pluralDirection = drawn > 2 ? 2 : drawn;  // r x 2 may round up to 2
    }
    return true;
}

void showFormMenu(Trainer& trainer)
{
    Console& console = trainer.console;
    console.clearScreen();
    console.textMode();
    drawMenuFrame(console);
    console.locate(3, 22);
    console.printLine("GRAMMATIKUS - EIN TRAININGSPROGRAMM"_cp437);
    console.locate(6, 25);
    console.setColour(31, 0);
    console.printLine(" Bitte Übungsform auswählen! "_cp437);
    console.setColour(7, 0);
    int row = 9;
    for (const PluralForm& form : forms) {
        console.locate(row++, 22);
        console.printLine(Cp437Text::fromUtf8(form.menuLine));
    }
    console.locate(20, 5);
    trainer.settings.subChoice = console.inputNumber(" Deine Wahl  "_cp437);
    takeForm(trainer);
}

}  // namespace

void runPluralTask(Trainer& trainer, const Exercise& exercise)
{
    Console& console = trainer.console;
    if (!takeForm(trainer)) showFormMenu(trainer);
    const std::size_t entry = beginTimedTask(trainer, exercise);
    // Drawn again over the menu or the first screen: the status line now
    // counts this task too.
    drawExerciseScreen(trainer);
    drawTaskBox(console, 3);

    const bool toPlural = trainer.pluralDirection != pluralToSingular;
    console.locate(6, 24);
    console.printLine(toPlural ? " Bilde die Mehrzahl (Plural) von:"_cp437 : " Bilde die Einzahl (Singular) von:"_cp437);
    const Cp437Text& singular = trainer.wordList.item(2 * entry - 1);
    const Cp437Text& plural = trainer.wordList.item(2 * entry);
    // Both the word shown and the answer start where the singular would be
    // centred, whichever of the two is shown.
    const int column = centredColumn(singular);
    console.locate(8, column);
    console.setColour(15, 0);
    console.print(toPlural ? singular : plural);
    console.setColour(7, 0);
    console.locate(12, column);
    const Cp437Text answer = console.inputText({});

    const Cp437Text& correct = toPlural ? plural : singular;
    judgeTimedAnswer(trainer, answer == correct, plainWrongAnswer(correct, answer));
}

}  // namespace grammatikus
