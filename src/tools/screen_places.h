#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "exercises/exercise_row.h"
#include "text/cp437.h"

namespace grammatikus {

// What stands in a run of cells on one row: an item of the entry, by its
// place from 1, or a fixed text of the screen (only its length counts).
struct PlacePart {
    std::size_t place = 0;  // 0: fixed text
    std::size_t length = 0;  // of the fixed text
};

// One row of a screen on which items of an entry are written one after the
// other, and the columns they may take there: up to the frame, or up to the
// next text on the row. Rows and columns from 1, as the screens count them.
struct ScreenPlace {
    std::string where;  // German, for the report: "im Aufgabenkasten, Zeile 12,"
    std::size_t startColumn = 0;  // 0: centred on the row by the item at centredOn
    std::size_t centredOn = 0;
    std::vector<PlacePart> parts;
    std::size_t lastColumn = 79;
    // Running past lastColumn only spoils the look (the box's own line):
    // noted, and the list stays usable.
    bool onlyLooks = false;
};

// Where the task and the wrong-answer screens of an exercise write the
// items of one entry; the exercise is a row of exerciseRowTable.
std::span<const ScreenPlace> screenPlacesOf(const ExerciseRow& exercise);

// The column a text of this length starts at when centred on the row, as
// the task screens centre it.
int centredStart(std::size_t length);

// An item that runs past the last column of its place, in one entry.
struct PlaceOverrun {
    std::size_t item;  // from 1, in the list
    const ScreenPlace* place;
    long firstColumn;
    long reachedColumn;
};

// The first overrun of each place for the entry's items (entry from 1).
std::vector<PlaceOverrun> overrunsOf(const ExerciseRow& exercise, const std::vector<Cp437Text>& items,
                                     std::size_t entry);

}  // namespace grammatikus
