#include "exercises/exercise_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/box_line.h"
#include "exercises/article_exercise.h"
#include "exercises/entries.h"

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

void startTask(Trainer& trainer)
{
    trainer.console.clearScreen();
    drawExerciseScreen(trainer);
    switch (trainer.settings.kind()) {
    case ExerciseKind::Articles: runArticleTask(trainer); break;
    default:
        // The menu lets only exercises through that can run (see entries.h).
        break;
    }
}

void drawExerciseScreen(Trainer& trainer)
{
    Console& console = trainer.console;
    const char blank = '\xFF';
    console.locate(1, 1);
    console.printLine(boxLine('\xC9', 78, '\xCD', '\xBB'));
    console.locate(2, 1);
    console.printLine(boxLine('\xBA', 78, blank, '\xBA'));
    console.locate(3, 1);
    console.printLine(boxLine('\xCC', 78, '\xCD', '\xB9'));
    for (const auto& field : statusFields) {
        console.locate(2, field.labelColumn);
        console.printLine(field.label);
    }
    console.setColour(0, 7);
    for (const auto& field : statusFields) {
        console.locate(2, field.numberColumn);
        console.printNumberLine(trainer.score.*field.value);
    }
    console.setColour(7, 0);
    for (int row = 4; row <= 21; ++row) {
        console.locate(row, 1);
        console.printLine(boxLine('\xBA', 78, blank, '\xBA'));
    }
    console.locate(22, 1);
    console.printLine(boxLine('\xC8', 78, '\xCD', '\xBC'));
    console.locate(21, 11);
    console.printLine(boxLine('\xDA', 58, '\xC4', '\xBF'));
    console.locate(22, 11);
    console.printLine(boxLine('\xB3', 58, blank, '\xB3'));
    console.locate(23, 11);
    console.printLine(boxLine('\xC0', 58, '\xC4', '\xD9'));
    console.locate(22, 24);
    console.printLine("GRAMMATIKUS - EIN TRAININGSPROGRAMM");
}

void drawTaskBox(Console& console, int innerRows)
{
    console.locate(10, 25);
    console.printLine(boxLine('\xC9', 30, '\xCD', '\xBB'));
    for (int i = 1; i <= innerRows; ++i) {
        console.locate(10 + i, 25);
        console.printLine(boxLine('\xBA', 30, '\xFF', '\xBA'));
    }
    console.locate(11 + innerRows, 25);
    console.printLine(boxLine('\xC8', 30, '\xCD', '\xBC'));
}

int centredColumn(std::string_view text)
{
    const double exact = (80.0 - static_cast<double>(text.size())) / 2.0;
    double column = std::floor(exact);
    if (column != exact && std::fmod(column, 2.0) != 0.0) column += 1.0;
    // A word too long to centre starts at the left edge.
    return std::max(1, static_cast<int>(column));
}

}  // namespace grammatikus
