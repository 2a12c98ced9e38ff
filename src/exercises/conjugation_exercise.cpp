#include "exercises/conjugation_exercise.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "evaluation/verdicts.h"
#include "exercises/exercise_screen.h"
#include "exercises/menu_screen.h"

namespace grammatikus {

namespace {

// Tenses are counted from the end of a verb's 25 items: the forms of
// person p (from 0) in tense t are at place 25 - 6t + p of the entry, the
// verb itself at place 25.
enum class TenseCode { Future = 1, PresentPerfect, SimplePast, Present };

constexpr std::array<std::string_view, 4> tenseLabels = {"Zukunft", "Vollendete Gegenwart", "Vergangenheit",
                                                         "Gegenwart"};

// The choices of the tense menu. "Volendete" is the title as the results
// and the report have always spelt it; the label above and the menu line
// say "Vollendete".
struct TenseChoice {
    int tense;  // a TenseCode; 0: drawn for every task
    std::string_view chosen;  // the title when chosen in the menu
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

int drawTense(Console& console)
{
    const int drawn = static_cast<int>(console.random() * 4.0f) + 1;
    // r is below 1, but r x 4 can round up to 4 in single precision.
    return drawn > 4 ? 4 : drawn;
}

// Takes a tense choice of 1 to 5 into the task and the title; false for any
// other number, which leaves both as they are.
bool takeTenseChoice(Console& console, ExerciseState& state, bool chosenNow)
{
    const int choice = wholeMenuChoice(state.subChoice, static_cast<int>(tenseChoices.size()));
    if (choice == 0) return false;
    const TenseChoice& tense = tenseChoices[static_cast<std::size_t>(choice - 1)];
    state.choice = choice;
    state.title = Cp437Text::fromUtf8(chosenNow ? tense.chosen : tense.laterTask);
    state.tense = tense.tense != 0 ? tense.tense : drawTense(console);
    return true;
}

// The menu of tenses; true when a tense was chosen, false when the number
// lay outside 1 to 5 and the task must start again.
bool showTenseMenu(Console& console, ExerciseState& state)
{
    drawMenuScreen(console, {3, 21, " GRAMMATIKUS - EIN TRAININGSPROGRAMM ! "}, {6, 28, " Bitte Zeit auswählen! "},
                   tenseMenuLines);
    state.subChoice = askMenuChoice(console);
    return takeTenseChoice(console, state, true);
}

void drawDrill(Console& console, const Entry& entry, int tense)
{
    console.locate(5, 10);
    console.printLine("        K O N J U G A T I O N   V O N   V E R B E N"_cp437);
    console.locate(7, 10);
    console.print("Beuge das Verb:   "_cp437);
    console.setColour(15, 0);
    console.printLine(entry.item(25));
    console.setColour(7, 0);
    console.locate(7, 50);
    console.print(" Zeit: "_cp437);
    console.setColour(15, 0);
    console.printLine(Cp437Text::fromUtf8(tenseLabels[static_cast<std::size_t>(tense - 1)]));
    console.setColour(7, 0);
}

// Each form is marked on its row as soon as it is typed: a check mark, or
// "f" with the correct form, which goes into `corrected` as the row shows it.
// Each form is judged on its own; the task's verdict counts the wrong ones.
std::vector<JudgedAnswer> askForms(Console& console, const Entry& entry, int tense, std::vector<Cp437Text>& corrected)
{
    std::vector<JudgedAnswer> answers;
    const Cp437Text asked = entry.item(25) + ", "_cp437 +
                            Cp437Text::fromUtf8(tenseLabels[static_cast<std::size_t>(tense - 1)]) + ", "_cp437;
    for (std::size_t p = 0; p < persons.size(); ++p) {
        const Person& person = persons[p];
        console.locate(person.row, 5);
        const Cp437Text answer = console.inputText(Cp437Text::fromUtf8(person.prompt));
        const Cp437Text& form = entry.item(25 - 6 * static_cast<std::size_t>(tense) + p);
        console.locate(person.row, 35);
        const std::string_view who = person.prompt.substr(0, person.prompt.find_last_not_of(' ') + 1);
        answers.push_back({asked + Cp437Text::fromUtf8(who), form, answer, answer == form});
        if (answer == form) {
            console.printLine(Cp437Text::repeated(glyph::checkMark, 1));
            continue;
        }
        console.print("f"_cp437);
        console.spaces(7);
        console.print(Cp437Text::fromUtf8(person.correction));
        console.printLine(form);
        corrected.push_back(Cp437Text::fromUtf8(who) + " "_cp437 + form);
    }
    return answers;
}

}  // namespace

void chooseTense(Console& console, ExerciseState& state, const RunWatch& watch)
{
    // The tense and the verb are drawn from the task's one seed; a number
    // outside 1 to 5 at the tense menu starts the task again, with a fresh seed.
    for (bool first = true;; first = false) {
        console.clearScreen();
        if (!first) console.seedRandomFromTime();
        state.tense = drawTense(console);
        if (takeTenseChoice(console, state, false)) break;
        watch.reached(Whereabouts::Settings, state.choice);
        if (showTenseMenu(console, state)) break;
    }
    console.clearScreen();
}

Outcome runConjugationTask(Console& console, const Entry& entry, ExerciseState& state)
{
    drawDrill(console, entry, state.tense);
    std::vector<Cp437Text> corrected;
    std::vector<JudgedAnswer> answers = askForms(console, entry, state.tense, corrected);
    const auto wrongForms =
        std::count_if(answers.begin(), answers.end(), [](const JudgedAnswer& a) { return !a.right; });
    console.locate(20, 22);
    console.printLine("- Weiter?    Bitte Taste drücken -"_cp437);
    console.waitKey();
    // The forms are corrected on the drill; the verdict is the banner alone.
    return {wrongForms > 1 ? Verdict::Wrong : Verdict::Right, std::nullopt, std::move(answers),
            tenseLabels[static_cast<std::size_t>(state.tense - 1)], std::move(corrected)};
}

}  // namespace grammatikus
