#pragma once

#include "exercises/exercise_table.h"

namespace grammatikus {

// One task of a word and its partner: the first item of an entry is shown
// under the heading, the second is the answer.
Outcome runPairTask(Console& console, const Entry& entry, const Cp437Text& heading, int headingColumn);

// The opposite of a word.
Outcome runOppositesTask(Console& console, const Entry& entry, ExerciseState& state);
// The correct spelling of a word written the way it sounds.
Outcome runSpellingTask(Console& console, const Entry& entry, ExerciseState& state);

}  // namespace grammatikus
