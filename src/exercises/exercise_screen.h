#pragma once

#include <string_view>

#include "console/console.h"
#include "trainer/trainer.h"

namespace grammatikus {

// Clears the screen, draws the exercise screen and runs one task of the
// chosen exercise up to and including its verdict.
void startTask(Trainer& trainer);

void drawExerciseScreen(Trainer& trainer);
void drawTaskBox(Console& console, int innerRows);
// (80 - length) / 2, a half rounded to the even column.
int centredColumn(std::string_view text);

}  // namespace grammatikus
