#pragma once

#include <string_view>

#include "console/console.h"
#include "exercises/exercise_table.h"
#include "trainer/trainer.h"

namespace grammatikus {

// Clears the screen, draws the exercise screen and runs one task of the
// exercise up to and including its verdict.
void startTask(Trainer& trainer, const Exercise& exercise);

void drawExerciseScreen(Trainer& trainer);
void drawTaskBox(Console& console, int innerRows);
// The two shaded single-line frames behind every menu, from row 1 down.
void drawMenuFrame(Console& console);
// A menu number as one of the whole numbers 1 to highest, else 0: 1.5 is
// no choice at all, so title, list and task always follow one number.
int wholeMenuChoice(float typed, int highest);
// (80 - length) / 2, a half rounded to the even column.
int centredColumn(std::size_t length);
inline int centredColumn(const Cp437Text& text)
{
    return centredColumn(text.size());
}

}  // namespace grammatikus
