#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One task of a word and its partner: the first item of an entry is shown
// under the heading, the second is the answer.
void runPairTask(Trainer& trainer, const Exercise& exercise, const Cp437Text& heading, int headingColumn);

// The opposite of a word.
void runOppositesTask(Trainer& trainer, const Exercise& exercise);
// The correct spelling of a word written the way it sounds.
void runSpellingTask(Trainer& trainer, const Exercise& exercise);

}  // namespace grammatikus
