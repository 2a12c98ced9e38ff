/*
 * Draws the frame, status line and title box around a task, and works out where a centred word
 * starts. The task's own box and texts go inside this frame, so it has to be drawn before them.
 */
#include "exercises/exercise_screen.h"

#include <algorithm>
#include <cmath>

#include "score/score_fields.h"
#include "screen/frame.h"

namespace grammatikus {

void drawExerciseScreen(Console& console, const ScoreBoard& score)
{
    drawFrame(console.draw(), 1, 1, 78, 20, doubleLine, glyph::boxInside);
    console.locate(3, 1);
    console.printLine(frameRow(doubleLine, FrameRow::Divider, 78, glyph::boxInside));
    for (const ScoreField& field : scoreFields) {
        console.locate(2, field.statusLabelColumn);
        console.printLine(Cp437Text::fromUtf8(field.statusLabel));
    }
    console.setColour(0, 7);
    // A second pass, so that the labels keep the normal colours and only the numbers are printed
    // in 0 on 7.
    for (const ScoreField& field : scoreFields) {
        console.locate(2, field.statusNumberColumn);
        console.printNumberLine(score.*field.value);
    }
    console.setColour(7, 0);
    // The title box sits on the frame's bottom edge.
    drawFrame(console.draw(), 21, 11, 58, 1, singleLine, glyph::boxInside);
    console.locate(22, 24);
    console.printLine("GRAMMATIKUS - EIN TRAININGSPROGRAMM"_cp437);
}

void drawTaskBox(Console& console, int innerRows)
{
    drawFrame(console.draw(), 10, 25, 30, innerRows, doubleLine, glyph::boxInside);
}

int centredColumn(std::size_t length)
{
    const double exact = (80.0 - static_cast<double>(length)) / 2.0;
    double column = std::floor(exact);
    // Only a half can need rounding up: length 5 gives 37.5, floor 37 is odd, so column 38; length
    // 7 gives 36.5 and stays at 36.
    if (column != exact && std::fmod(column, 2.0) != 0.0) column += 1.0;
    // A word too long to centre starts at the left edge.
    return std::max(1, static_cast<int>(column));
}

}  // namespace grammatikus
