#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "exercises/exercise_row.h"
#include "platform/waiter.h"
#include "wordlists/list_encoding.h"

namespace grammatikus {

// A character that shows as a glyph, or vanishes, where the author meant a
// control: tab, code 0, the old end mark 26 and the like.
struct ControlCharacter {
    std::size_t line;
    unsigned code;
};

// What one exercise will make of its list, as the program itself loads it.
struct ListCheck {
    const ExerciseRow* exercise = nullptr;
    std::string fileName;  // as opened
    std::string loadError;  // German; empty when the list loaded
    bool notFound = false;
    ListEncoding encoding = ListEncoding::Cp437;
    std::vector<Cp437Text> items;  // as the exercise reads them, up to the limit
    std::size_t entries = 0;
    std::size_t itemsOfNoEntry = 0;  // after the last complete entry
    std::size_t itemsPastLimit = 0;  // in the file, never read
    std::string pastLimitProblem;  // what stops the reading past the limit
    std::vector<std::size_t> emptyItems;  // item numbers from 1
    std::vector<std::size_t> tooLongToCentre;  // item numbers from 1
    std::vector<ControlCharacter> controls;
    std::vector<std::size_t> joinedLines;  // lines ended by a line feed alone that the next line joins
    bool regularFile = true;  // a pipe is read, but not looked at twice

    bool loaded() const { return loadError.empty(); }
    // Missing, unreadable or refused, or no complete entry: the exercise cannot run.
    bool blocksExercise() const { return !loaded() || entries == 0; }
};

ListCheck checkList(const ExerciseRow& exercise, const std::string& directory, Waiter& waiter);

// The German report of one list, UTF-8, lines ending in '\n'.
std::string reportText(const ListCheck& check);

}  // namespace grammatikus
