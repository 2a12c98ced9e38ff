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
// (80 - length) / 2, a half rounded to the even column.
int centredColumn(std::size_t length);
inline int centredColumn(const Cp437Text& text)
{
    return centredColumn(text.size());
}

}  // namespace grammatikus
