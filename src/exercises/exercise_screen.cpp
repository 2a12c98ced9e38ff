#include "exercises/exercise_screen.h"

#include <algorithm>
#include <cmath>

#include "screen/frame.h"

namespace grammatikus {

namespace {

struct StatusField {
    const char* label;
    int labelColumn;
    int numberColumn;
    float ScoreBoard::*value;
};

constexpr StatusField statusFields[] = {
    {"Aufgaben :", 2, 12, &ScoreBoard::tasks},
    {"Richtig :", 18, 27, &ScoreBoard::right},
    {"Falsch :", 32, 40, &ScoreBoard::wrong},
    {"Z-Fehler:", 46, 55, &ScoreBoard::timeErrors},
    {"% -Richtig :", 62, 74, &ScoreBoard::percentRight},
};

}  // namespace

void startTask(Trainer& trainer, const Exercise& exercise)
{
    trainer.console.clearScreen();
    drawExerciseScreen(trainer);
    exercise.runTask(trainer, exercise);
}

void drawExerciseScreen(Trainer& trainer)
{
    Console& console = trainer.console;
    drawFrame(console.draw(), 1, 1, 78, 20, doubleLine, glyph::boxInside);
    console.locate(3, 1);
    console.printLine(frameRow(doubleLine, FrameRow::Divider, 78, glyph::boxInside));
    for (const auto& field : statusFields) {
        console.locate(2, field.labelColumn);
        console.printLine(Cp437Text::fromUtf8(field.label));
    }
    console.setColour(0, 7);
    for (const auto& field : statusFields) {
        console.locate(2, field.numberColumn);
        console.printNumberLine(trainer.score.*field.value);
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
    if (column != exact && std::fmod(column, 2.0) != 0.0) column += 1.0;
    // A word too long to centre starts at the left edge.
    return std::max(1, static_cast<int>(column));
}

}  // namespace grammatikus
