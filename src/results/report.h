#pragma once

#include <string>

#include "trainer/trainer.h"

namespace grammatikus {

// The printed report: CP437 text with CRLF line ends, 22 lines (one more
// when a long name pushes the date to the next line). dateText is
// "MM-DD-YYYY"; the report prints it as DD.MM.YYYY.
std::string buildReport(const ScoreBoard& score, const std::string& title, const std::string& name,
                        const std::string& dateText);

}  // namespace grammatikus
