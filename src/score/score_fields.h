#pragma once

#include <array>
#include <string_view>

#include "score/score_board.h"

namespace grammatikus {

// The figures of the score, with the words and places each one has on the
// status line of a task, on the results screen and on paper. The results
// and the paper show the first four in one line and the percentage apart.
struct ScoreField {
    float ScoreBoard::*value;
    std::string_view statusLabel;  // UTF-8
    int statusLabelColumn;
    int statusNumberColumn;
    std::string_view resultLabel;  // results screen and paper
    int paperColumn;
};

inline constexpr std::array<ScoreField, 5> scoreFields{{
    {&ScoreBoard::tasks, "Aufgaben :", 2, 12, "AUFGABEN:", 10},
    {&ScoreBoard::right, "Richtig :", 18, 27, "RICHTIG:", 25},
    {&ScoreBoard::wrong, "Falsch :", 32, 40, "FALSCH:", 39},
    {&ScoreBoard::timeErrors, "Z-Fehler:", 46, 55, "Z-Fehler:", 53},
    {&ScoreBoard::percentRight, "% -Richtig :", 62, 74, "", 0},
}};

// The fields of the results' score line: all but the percentage.
inline constexpr std::size_t scoreLineFields = 4;
static_assert(scoreFields[scoreLineFields].value == &ScoreBoard::percentRight);

}  // namespace grammatikus
