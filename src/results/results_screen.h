#pragma once

#include <optional>
#include <string>

#include "trainer/trainer.h"

namespace grammatikus {

// The score of the run, the print question, the report; then the score is
// cleared and the word-list file closed.
void showResults(Trainer& trainer);

// Sends the report to the printer; the German reason when it failed.
std::optional<std::string> printReport(Trainer& trainer, const Cp437Text& name);

}  // namespace grammatikus
