#include "exercises/exercise_table.h"

#include <array>
#include <string>

#include "exercises/article_exercise.h"
#include "exercises/comparison_exercise.h"
#include "exercises/conjugation_exercise.h"
#include "exercises/pair_exercises.h"
#include "exercises/plural_exercise.h"

namespace grammatikus {

namespace {

constexpr std::array<Exercise, 6> table{{
    {ExerciseKind::Articles, 9, " Artikel bestimmen         (1)", "Artikel bestimmen", {"artikel.txt", 30}, 2, 0,
     runArticleTask},
    {ExerciseKind::Conjugation, 10, " Konjugation               (2)", "Konjugation", {"konjug.txt", 150}, 25, 0,
     runConjugationTask},
    {ExerciseKind::SingularPlural, 11, " Einzahl/Mehrzahl          (3)", "Einzahl/Mehrzahl", {"plural.txt", 30}, 2, 1,
     runPluralTask},
    {ExerciseKind::Comparison, 12, " Steigerungen              (4)", "Steigern", {"steigern.txt", 30}, 3, 1,
     runComparisonTask},
    {ExerciseKind::Opposites, 13, " Gegensätze bestimmen      (5)", "Gegensätze", {"gegensa.txt", 20}, 2, 1,
     runOppositesTask},
    {ExerciseKind::SpellingPuzzle, 14, " Kniffel                   (6)", "Kniffel", {"lautschr.txt", 10}, 2, 1,
     runSpellingTask},
}};

// The menu number is the place in the table; a row out of place would send
// a choice to the wrong exercise.
constexpr bool inMenuOrder()
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Exercise& row = table[i];
        if (static_cast<std::size_t>(row.kind) != i + 1 || row.entrySize == 0) return false;
        if (row.centredPlace > row.entrySize) return false;
    }
    return true;
}
static_assert(inMenuOrder());

void showNotice(Console& console, const Cp437Text& first, const Cp437Text& second)
{
    console.clearScreen();
    console.locate(10, 5);
    console.printLine(first);
    console.locate(12, 5);
    console.printLine(second);
    console.locate(21, 37);
    console.printLine("- Taste -"_cp437);
    console.waitKey();
}

}  // namespace

std::span<const Exercise> exercises()
{
    return table;
}

const Exercise& exerciseOf(ExerciseKind kind)
{
    return table.at(static_cast<std::size_t>(kind) - 1);
}

const Exercise* findExercise(int choice)
{
    if (choice < 1 || choice > static_cast<int>(table.size())) return nullptr;
    return &table[static_cast<std::size_t>(choice - 1)];
}

std::size_t entryCount(const Trainer& trainer, const Exercise& exercise)
{
    return trainer.wordList.count() / exercise.entrySize;
}

std::size_t drawEntry(Trainer& trainer, const Exercise& exercise)
{
    const auto entries = entryCount(trainer, exercise);
    const auto drawn = static_cast<std::size_t>(trainer.console.random() * static_cast<float>(entries)) + 1;
    // r is below 1, but r x n can round up to n in single precision.
    return drawn > entries ? entries : drawn;
}

void showTooFewItems(Trainer& trainer, const Exercise& exercise)
{
    showNotice(trainer.console,
               Cp437Text::fromUtf8(std::string("Die Datei ") + exercise.wordList.fileName +
                                   " enthält zu wenige Einträge: " + std::to_string(trainer.wordList.count()) + "."),
               Cp437Text::fromUtf8("Eine Aufgabe braucht " + std::to_string(exercise.entrySize) + " Einträge."));
}

}  // namespace grammatikus
