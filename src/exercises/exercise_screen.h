#pragma once

#include <string_view>

#include "console/console.h"
#include "score/score_board.h"

namespace grammatikus {

// The frame every task is set in, with the score on its status line.
void drawExerciseScreen(Console& console, const ScoreBoard& score);
void drawTaskBox(Console& console, int innerRows);
// (80 - length) / 2, a half rounded to the even column.
int centredColumn(std::size_t length);
inline int centredColumn(const Cp437Text& text)
{
    return centredColumn(text.size());
}

}  // namespace grammatikus
