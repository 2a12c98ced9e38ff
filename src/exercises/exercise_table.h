#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "trainer/trainer.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

struct Exercise;

// Sets one task up to and including its verdict.
using TaskFunction = void (*)(Trainer& trainer, const Exercise& exercise);

// Everything that belongs to one exercise, read by the menu, the loader, the
// task screen and the notices alike.
struct Exercise {
    ExerciseKind kind;
    int menuRow;
    std::string_view menuText;  // UTF-8, as in the sources
    std::string_view title;     // UTF-8
    WordListSource wordList;
    std::size_t entrySize;  // consecutive items that make one entry
    // The place in an entry (from 1) of the word the task centres on the
    // screen, 0 when its words stand in fixed columns; a word too long to
    // centre is what the list checker warns about.
    std::size_t centredPlace;
    TaskFunction runTask;
};

// All six, in menu order.
std::span<const Exercise> exercises();

const Exercise& exerciseOf(ExerciseKind kind);

// The exercise of a main-menu choice, or null for a number that names none.
const Exercise* findExercise(int choice);

// Complete entries in the loaded list; items of an incomplete last entry are never asked.
std::size_t entryCount(const Trainer& trainer, const Exercise& exercise);
// An entry drawn from the random numbers as they stand, 1 to entryCount;
// the caller seeds them where the task says. Only called when there is one.
std::size_t drawEntry(Trainer& trainer, const Exercise& exercise);

// The notice that keeps a run from starting; it waits for a key.
// The loaded list holds no complete entry: names the file and the items a task needs.
void showTooFewItems(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
