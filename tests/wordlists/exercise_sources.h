#pragma once

#include <cstddef>

#include "exercises/exercise_row.h"

namespace grammatikus {

// The file and item limit of a main-menu choice, as the program uses them.
inline const WordListSource& sourceFor(int choice)
{
    return exerciseRows()[static_cast<std::size_t>(choice - 1)].wordList;
}

}  // namespace grammatikus
