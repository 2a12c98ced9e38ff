#include "tools/screen_places.h"

#include <array>
#include <string>

namespace grammatikus {

namespace {

// The task screens' frame takes columns 1 and 80; the wrong-answer screen
// has none, so its rows end at the screen's edge.
constexpr std::size_t kInsideFrame = 79;
constexpr std::size_t kFirstInsideFrame = 2;
constexpr std::size_t kScreenEdge = 80;
// The task box's right line stands in column 56.
constexpr std::size_t kInsideTaskBox = 55;
// The wrong-answer screen writes the right answer after its label from here.
constexpr std::size_t kRightAnswerColumn = 37;
constexpr const char* kWrongAnswerRow = "auf dem Bildschirm „LEIDER FALSCH“, Zeile 16,";

PlacePart item(std::size_t place)
{
    return {place, 0};
}

PlacePart text(std::size_t length)
{
    return {0, length};
}

std::vector<ScreenPlace> articlePlaces()
{
    return {
        {"im Aufgabenkasten, Zeile 12,", 40, 0, {item(2)}, kInsideTaskBox, true},
        {"auf dem Aufgabenbildschirm, Zeile 12,", 40, 0, {item(2)}, kInsideFrame},
        {"als getippte Antwort, Zeile 12,", 36, 0, {item(1)}, kInsideFrame},
        {kWrongAnswerRow, kRightAnswerColumn, 0, {item(1), text(1), item(2)}, kScreenEdge},
    };
}

std::vector<ScreenPlace> conjugationPlaces()
{
    // After "Richtig: " and the pronoun the right form starts here, on the
    // rows of ich, du, er, wir, ihr and sie.
    struct Person {
        const char* correction;
        int row;
        std::size_t column;
    };
    constexpr std::array<Person, 6> persons{
        {{"Ich", 10, 56}, {"Du", 11, 55}, {"Er (Sie,Es)", 12, 64}, {"Wir", 14, 56}, {"Ihr", 15, 56}, {"Sie", 16, 56}}};
    constexpr std::size_t forms = 24;
    std::vector<ScreenPlace> places{
        // " Zeit: " follows from column 50 on the same row.
        {"auf dem Aufgabenbildschirm, Zeile 7, vor „Zeit:“", 28, 0, {item(25)}, 49},
    };
    for (std::size_t place = 1; place <= forms; ++place) {
        const Person& person = persons[(place - 1) % 6];
        const std::string row = ", Zeile " + std::to_string(person.row) + ",";
        places.push_back({"als getippte Form" + row, 18, 0, {item(place)}, kInsideFrame});
        places.push_back({std::string("in der Verbesserung „Richtig: ") + person.correction + " …“" + row,
                          person.column,
                          0,
                          {item(place)},
                          kInsideFrame});
    }
    return places;
}

std::vector<ScreenPlace> pluralPlaces()
{
    // The singular's length sets the column of both words and of the answer.
    return {
        {"mittig auf dem Aufgabenbildschirm, Zeile 8,", 0, 1, {item(1)}, kInsideFrame},
        {"auf dem Aufgabenbildschirm, Zeile 8 oder 12,", 0, 1, {item(2)}, kInsideFrame},
        {kWrongAnswerRow, kRightAnswerColumn, 0, {item(1)}, kScreenEdge},
        {kWrongAnswerRow, kRightAnswerColumn, 0, {item(2)}, kScreenEdge},
    };
}

std::vector<ScreenPlace> comparisonPlaces()
{
    // The prompts "2.Form: " and "3.Form: " stand in columns 28 to 35.
    return {
        {"mittig auf dem Aufgabenbildschirm, Zeile 8,", 0, 1, {item(1)}, kInsideFrame},
        {"als getippte 2. Form, Zeile 11,", 36, 0, {item(2)}, kInsideFrame},
        {"als getippte 3. Form, Zeile 12,", 36, 0, {item(3)}, kInsideFrame},
        {kWrongAnswerRow, kRightAnswerColumn, 0, {item(2), text(2), item(3)}, kScreenEdge},
    };
}

std::vector<ScreenPlace> pairPlaces()
{
    // The answer is typed from the shown word's column.
    return {
        {"mittig auf dem Aufgabenbildschirm, Zeile 8,", 0, 1, {item(1)}, kInsideFrame},
        {"als getippte Antwort, Zeile 12,", 0, 1, {item(2)}, kInsideFrame},
        {kWrongAnswerRow, kRightAnswerColumn, 0, {item(2)}, kScreenEdge},
    };
}

// In the order of exerciseRowTable.
using PlaceList = std::vector<ScreenPlace> (*)();
constexpr auto kPlaceLists = std::to_array<PlaceList>(
    {articlePlaces, conjugationPlaces, pluralPlaces, comparisonPlaces, pairPlaces, pairPlaces});
static_assert(kPlaceLists.size() == exerciseRowTable.size(),
              "every exercise needs the places of its items on the screen here");

const std::vector<ScreenPlace>& placesAt(std::size_t index)
{
    // Built once; a const table, never changed after.
    static const auto table = [] {
        std::array<std::vector<ScreenPlace>, kPlaceLists.size()> lists;
        for (std::size_t i = 0; i < lists.size(); ++i) lists[i] = kPlaceLists[i]();
        return lists;
    }();
    return table[index];
}

}  // namespace

std::span<const ScreenPlace> screenPlacesOf(const ExerciseRow& exercise)
{
    for (std::size_t i = 0; i < exerciseRowTable.size(); ++i)
        if (&exerciseRowTable[i] == &exercise) return placesAt(i);
    return {};
}

int centredStart(std::size_t length)
{
    // (80 - length) / 2, a half to the even column, and never left of column 1.
    const long twice = 80 - static_cast<long>(length);
    long column = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
    if (twice % 2 != 0 && column % 2 != 0) ++column;
    return column < 1 ? 1 : static_cast<int>(column);
}

std::vector<PlaceOverrun> overrunsOf(const ExerciseRow& exercise, const std::vector<Cp437Text>& items,
                                     std::size_t entry)
{
    std::vector<PlaceOverrun> found;
    const std::size_t first = (entry - 1) * exercise.entrySize;
    const auto itemAt = [&](std::size_t place) -> const Cp437Text& { return items[first + place - 1]; };
    for (const ScreenPlace& place : screenPlacesOf(exercise)) {
        const bool centred = place.startColumn == 0;
        const long start = centred ? centredStart(itemAt(place.centredOn).size())
                                   : static_cast<long>(place.startColumn);
        const auto last = static_cast<long>(place.lastColumn);
        long column = start;
        std::size_t culprit = 0;
        std::size_t lastItem = 0;
        for (const PlacePart& part : place.parts) {
            column += static_cast<long>(part.place != 0 ? itemAt(part.place).size() : part.length);
            if (part.place != 0) lastItem = part.place;
            // The item that carries the row past its end is the one to shorten.
            if (culprit == 0 && column - 1 > last) culprit = lastItem;
        }
        // A word too long to centre reaches the frame on the left; a place
        // centred on another item leaves that to the item's own place.
        if (culprit == 0 && centred && start < static_cast<long>(kFirstInsideFrame) && place.parts.size() == 1 &&
            place.parts.front().place == place.centredOn)
            culprit = place.centredOn;
        if (culprit == 0) continue;
        found.push_back({first + culprit, &place, start, column - 1});
    }
    return found;
}

}  // namespace grammatikus
