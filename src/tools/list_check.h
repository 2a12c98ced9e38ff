#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "exercises/exercise_row.h"
#include "platform/waiter.h"
#include "tools/list_scan.h"
#include "tools/screen_places.h"
#include "wordlists/list_encoding.h"

namespace grammatikus {

// An expected answer that holds a code no key types: a tab, a line break
// inside quotes, a glyph that CP437 keeps on a control code.
struct UntypableAnswer {
    std::size_t line;
    std::size_t item;  // from 1
    unsigned code;
};

// The first line whose items no longer start and end at the group edges of
// the layout most lines follow; after it, the items of a line belong to
// different groups.
struct LayoutBreak {
    std::size_t line;
    std::size_t items;  // on that line
    std::size_t expected;  // up to the next group edge
    bool tensePerLine;  // the conjugation layout 6, 6, 6, 6, 1; else a group a line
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
    // Items that run past the columns of their place on a screen, and the
    // few that only run over the task box's line.
    std::vector<PlaceOverrun> overruns;
    std::vector<PlaceOverrun> overBoxLine;
    std::vector<LineControl> controls;  // the first few
    std::size_t controlCount = 0;
    FirstFew joinedLines;  // lines ended by a line feed alone that the next line joins
    FirstFew utf8Lines;  // lines typed in UTF-8 into a CP437 list
    std::vector<UntypableAnswer> untypable;
    std::optional<LayoutBreak> layoutBreak;
    std::vector<std::size_t> itemLines;  // the line each read item starts on
    bool regularFile = true;  // only a regular file is checked

    bool loaded() const { return loadError.empty(); }
    // The exercise cannot run (missing, unreadable, refused, no complete
    // entry), or would ask what the teacher did not mean.
    bool notUsable() const
    {
        return !loaded() || entries == 0 || utf8Lines.total > 0 || !untypable.empty() || layoutBreak.has_value() ||
               !overruns.empty();
    }
};

ListCheck checkList(const ExerciseRow& exercise, const std::string& directory, Waiter& waiter);

// One message of the report and where in the list it points, so that an
// editor can show it beside the entry it concerns.
struct Finding {
    // A refusal makes the list not usable; a note only tells.
    enum class Severity { Refusal, Note };
    struct Places {
        std::vector<std::size_t> lines;  // as an editor counts them, from 1
        std::vector<std::size_t> items;  // in the list, from 1
    };
    Severity severity;
    std::string text;  // German, UTF-8, one sentence or a few
    Places places;
};

// The report's messages in its order, after the list's groups.
std::vector<Finding> findingsOf(const ListCheck& check);

// The German report of one list, UTF-8, lines ending in '\n'.
std::string reportText(const ListCheck& check);

}  // namespace grammatikus
