#pragma once

#include <string>

#include "text/cp437.h"
#include "score/score_board.h"

namespace grammatikus {

// The printed report with CRLF line ends, 22 lines (one more when a long
// name pushes the date to the next line). dateText is "MM-DD-YYYY"; the
// report prints it as DD.MM.YYYY.
Cp437Text buildReport(const ScoreBoard& score, const Cp437Text& title, const Cp437Text& name,
                      const std::string& dateText);

// The report in UTF-8 for paper, wherever it is printed. Its line ends
// stay line ends: on screen codes 13 and 10 are glyphs, and
// Cp437Text::toUtf8 turns them into those.
std::string paperText(const Cp437Text& job);

}  // namespace grammatikus
