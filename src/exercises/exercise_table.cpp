#include "exercises/exercise_table.h"

#include <array>
#include <string>
#include <string_view>

#include "exercises/article_exercise.h"
#include "exercises/comparison_exercise.h"
#include "exercises/conjugation_exercise.h"
#include "exercises/pair_exercises.h"
#include "exercises/plural_exercise.h"

namespace grammatikus {

namespace {

// Kinds count from 1, the array from 0. The table below is constexpr, so a kind outside the array
// would not compile there.
constexpr const ExerciseRow& row(ExerciseKind kind)
{
    return exerciseRowTable[static_cast<std::size_t>(kind) - 1];
}

// Place for place the rows of exerciseRowTable, each with its task. The size
// comes from the entries written here, so that a row without its task stops
// the build instead of becoming a zero-filled exercise.
constexpr auto table = std::to_array<Exercise>({
    {row(ExerciseKind::Articles), nullptr, runArticleTask},
    {row(ExerciseKind::Conjugation), chooseTense, runConjugationTask},
    {row(ExerciseKind::SingularPlural), choosePluralForm, runPluralTask},
    {row(ExerciseKind::Comparison), nullptr, runComparisonTask},
    {row(ExerciseKind::Opposites), nullptr, runOppositesTask},
    {row(ExerciseKind::SpellingPuzzle), nullptr, runSpellingTask},
});

constexpr bool sameRow(const ExerciseRow& a, const ExerciseRow& b)
{
    return a.menuRow == b.menuRow && a.menuText == b.menuText && a.title == b.title &&
           std::string_view(a.wordList.fileName) == std::string_view(b.wordList.fileName) &&
           a.wordList.itemLimit == b.wordList.itemLimit && a.entrySize == b.entrySize &&
           a.centredPlace == b.centredPlace && a.answerPlaces == b.answerPlaces && a.lookupPlace == b.lookupPlace &&
           a.counting == b.counting && a.timed == b.timed;
}

// The tasks themselves are not compared with null here: under the
// sanitizers a function's address is no constant to compare.
constexpr bool eachTaskAtItsRow()
{
    if (table.size() != exerciseRowTable.size()) return false;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!sameRow(table[i], exerciseRowTable[i])) return false;
    return true;
}
static_assert(table.size() == exerciseRowTable.size(), "every row of exerciseRowTable needs its task here");
static_assert(eachTaskAtItsRow(), "each task stands at its row's place and runs that row");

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

const Exercise* findExercise(std::span<const Exercise> exercises, int choice)
{
    if (choice < 1 || choice > static_cast<int>(exercises.size())) return nullptr;
    return &exercises[static_cast<std::size_t>(choice - 1)];
}

std::size_t entryCount(const WordList& list, const ExerciseRow& exercise)
{
    // Whole-number division drops the rest: 11 items at 2 per entry make 5 entries.
    return list.count() / exercise.entrySize;
}

Entry drawEntry(Console& console, const WordList& list, const ExerciseRow& exercise)
{
    const auto entries = entryCount(list, exercise);
    // Entries are numbered from 1: with 5 entries a random 0.5 gives 2.5, cut to 2, so entry 3.
    const auto drawn = static_cast<std::size_t>(console.random() * static_cast<float>(entries)) + 1;
    // r is below 1, but r x n can round up to n in single precision.
    return Entry(list, drawn > entries ? entries : drawn, exercise.entrySize);
}

void showTooFewItems(Console& console, const ExerciseRow& exercise, std::size_t itemCount)
{
    showNotice(console,
               Cp437Text::fromUtf8(std::string("Die Datei ") + exercise.wordList.fileName +
                                   " enthält zu wenige Einträge: " + std::to_string(itemCount) + "."),
               Cp437Text::fromUtf8("Eine Aufgabe braucht " + std::to_string(exercise.entrySize) + " Einträge."));
}

}  // namespace grammatikus
