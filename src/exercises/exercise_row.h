#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "wordlists/word_list_loader.h"

namespace grammatikus {

// When a task counts on the status line: as it is set, or after its drill.
enum class Counting { BeforeTask, AfterTask };

// What the menu, the loader, the runner, the notices and the list checker
// know of an exercise: data only, so that the checker reads it without
// the exercises' screens.
struct ExerciseRow {
    int menuRow;
    std::string_view menuText;  // UTF-8, as in the sources, with its number
    std::string_view title;  // UTF-8
    WordListSource wordList;
    std::size_t entrySize;  // consecutive items that make one entry
    // The place in an entry (from 1) of the word the task centres on the
    // screen, 0 when its words stand in fixed columns; a word too long to
    // centre is what the list checker warns about.
    std::size_t centredPlace;
    // The places (bit n - 1 for place n) whose items the pupil types as an
    // answer; the checker refuses what cannot be typed there.
    std::uint32_t answerPlaces;
    // The place of the word a task is about, by which its meaning is looked
    // up beside the screen: the noun, the infinitive, the singular (in both
    // directions), the adjective, the word shown, the right spelling. It can
    // be the answer, so it is never shown to the pupil.
    std::size_t lookupPlace;
    Counting counting = Counting::BeforeTask;
    bool timed = true;  // the time allowed per task holds

    constexpr bool isAnswer(std::size_t place) const
    {
        return place >= 1 && place <= 32 && (answerPlaces >> (place - 1) & 1u) != 0;
    }
};

// The shipped exercises in menu order; the menu number is the place in the
// table, from 1. The names are for the tests and the checker's messages.
enum class ExerciseKind { Articles = 1, Conjugation, SingularPlural, Comparison, Opposites, SpellingPuzzle };

// A new exercise is a row here, its name in ExerciseKind at the same place,
// and its task (with its own menu, if it has one) at the same place of the
// task table in exercise_table.cpp, which does not compile without it. The
// menu row follows the last one's; the menu's "Ende" moves down by itself.
inline constexpr auto exerciseRowTable = std::to_array<ExerciseRow>({
    {9, " Artikel bestimmen         (1)", "Artikel bestimmen", {"artikel.txt", 30}, 2, 0, 0b1, 2},
    // The 25th item, the infinitive, is shown; the forms before it are typed.
    {10,
     " Konjugation               (2)",
     "Konjugation",
     {"konjug.txt", 150},
     25,
     0,
     0xFFFFFF,
     25,
     Counting::AfterTask,
     false},
    // Asked in both directions.
    {11, " Einzahl/Mehrzahl          (3)", "Einzahl/Mehrzahl", {"plural.txt", 30}, 2, 1, 0b11, 1},
    {12, " Steigerungen              (4)", "Steigern", {"steigern.txt", 30}, 3, 1, 0b110, 1},
    {13, " Gegensätze bestimmen      (5)", "Gegensätze", {"gegensa.txt", 20}, 2, 1, 0b10, 1},
    {14, " Kniffel                   (6)", "Kniffel", {"lautschr.txt", 10}, 2, 1, 0b10, 2},
});

constexpr bool wellFormed(std::span<const ExerciseRow> rows)
{
    for (const ExerciseRow& row : rows) {
        if (row.entrySize == 0 || row.centredPlace > row.entrySize) return false;
        // A row written without it gets 0, which names no word.
        if (row.lookupPlace == 0 || row.lookupPlace > row.entrySize) return false;
        // Every answer place lies inside the entry.
        if (row.entrySize < 32 && (row.answerPlaces >> row.entrySize) != 0) return false;
    }
    return true;
}
static_assert(wellFormed(exerciseRowTable));

inline std::span<const ExerciseRow> exerciseRows()
{
    return exerciseRowTable;
}

inline const ExerciseRow& exerciseRowOf(ExerciseKind kind)
{
    return exerciseRowTable.at(static_cast<std::size_t>(kind) - 1);
}

}  // namespace grammatikus
