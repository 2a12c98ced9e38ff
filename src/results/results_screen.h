#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "printing/printer.h"
#include "score/run_observer.h"
#include "score/score_board.h"
#include "text/cp437.h"

namespace grammatikus {

// The score of the run, the print question, the report; the watch is told
// where in them the pupil is.
void showResults(Console& console, Printer& printer, const ScoreBoard& score, const Cp437Text& title,
                 const RunWatch& watch = {}, int choice = 0);

// Sends the report to the printer; the German reason when it failed.
std::optional<std::string> printReport(Console& console, Printer& printer, const ScoreBoard& score,
                                       const Cp437Text& title, const Cp437Text& name);

}  // namespace grammatikus
