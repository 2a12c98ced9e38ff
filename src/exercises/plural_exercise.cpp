#include "exercises/plural_exercise.h"

#include <array>
#include <string_view>

#include "exercises/exercise_screen.h"
#include "exercises/menu_screen.h"

namespace grammatikus {

namespace {

constexpr int singularToPlural = 1;
constexpr int pluralToSingular = 2;

struct PluralForm {
    std::string_view title;
    int direction;  // 0: drawn for every task
};

constexpr std::array<PluralForm, 3> forms = {{
    {"Einzahl - Mehrzahl", singularToPlural},
    {"Mehrzahl - Einzahl", pluralToSingular},
    {" Vermischte Übung (Plural)", 0},
}};

constexpr std::array<MenuText, 3> formMenuLines = {{
    {9, 22, " Einzahl - Mehrzahl               (1)"},
    {10, 22, " Mehrzahl - Einzahl               (2)"},
    {11, 22, " Vermischte Übungen               (3)"},
}};

// Takes a form of 1 to 3 into the title and the direction; any other number
// changes neither, so the task keeps the direction the last one had.
bool takeForm(Console& console, ExerciseState& state)
{
    const int choice = wholeMenuChoice(state.subChoice, static_cast<int>(forms.size()));
    if (choice == 0) return false;
    const PluralForm& form = forms[static_cast<std::size_t>(choice - 1)];
    state.choice = choice;
    state.title = Cp437Text::fromUtf8(form.title);
    if (form.direction != 0) {
        state.pluralDirection = form.direction;
    } else {
        const int drawn = static_cast<int>(console.random() * 2.0f) + 1;
        state.pluralDirection = drawn > 2 ? 2 : drawn;  // r x 2 may round up to 2
    }
    return true;
}

}  // namespace

void choosePluralForm(Console& console, ExerciseState& state, const RunWatch& watch)
{
    if (takeForm(console, state)) return;
    watch.reached(Whereabouts::Settings, state.choice);
    drawMenuScreen(console, {3, 22, "GRAMMATIKUS - EIN TRAININGSPROGRAMM"}, {6, 25, " Bitte Übungsform auswählen! "},
                   formMenuLines);
    state.subChoice = askMenuChoice(console);
    takeForm(console, state);
}

Outcome runPluralTask(Console& console, const Entry& entry, ExerciseState& state)
{
    drawTaskBox(console, 3);

    const bool toPlural = state.pluralDirection != pluralToSingular;
    console.locate(6, 24);
    console.printLine(toPlural ? " Bilde die Mehrzahl (Plural) von:"_cp437
                               : " Bilde die Einzahl (Singular) von:"_cp437);
    const Cp437Text& singular = entry.item(1);
    const Cp437Text& plural = entry.item(2);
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
    Outcome outcome = Outcome::judged({toPlural ? singular : plural, correct, answer, answer == correct},
                                      plainWrongAnswer(correct, answer));
    // Named as the menu names the fixed directions.
    outcome.form = forms[toPlural ? 0 : 1].title;
    return outcome;
}

}  // namespace grammatikus
