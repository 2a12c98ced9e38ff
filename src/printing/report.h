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

}  // namespace grammatikus
