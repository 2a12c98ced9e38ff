/*
 * Loads the word list of one exercise, looks for what would go wrong in it and words the result in
 * German. checkList fills a ListCheck: loadWordList gives the items, and scanList then reads the
 * same file for lines, control codes and what lies past the limit. findingsOf turns the fields
 * into messages with their places, and reportText prints the groups, these messages and the
 * verdict. The verdict comes from ListCheck::notUsable(), not from the messages, so a new kind of
 * refusal must be entered in both.
 */
#include "tools/list_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "wordlists/list_codes.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

namespace {

// Far more than 150 items of a screen's width; a larger file is no word
// list, and reading it whole would cost its size several times over.
constexpr off_t kLargestList = 1 << 20;
// An item in the report is cut to what helps to find it in the file.
constexpr std::size_t kItemShown = 40;
// Long lists of numbers help nobody; the first few show where to look.
constexpr std::size_t kNumbersShown = 10;
// An entry of 25 items is thus printed in rows of 6, 6, 6, 6 and 1.
constexpr std::size_t kItemsPerRow = 6;

// Group edges inside an entry for a layout: a group a line has one, at its
// start; conjugation's tense a line has one before every tense and before
// the infinitive.
constexpr std::array<std::size_t, 5> kTenseEdges{0, 6, 12, 18, 24};

// The position counts items from 0 at the start of the list, and the remainder is the place inside
// the entry. Position 31 with entries of 25 is place 6: an edge with a tense a line, none with a
// group a line. entrySize must not be 0.
bool atEdge(std::size_t position, std::size_t entrySize, bool tensePerLine)
{
    const std::size_t place = position % entrySize;
    if (!tensePerLine) return place == 0;
    return std::find(kTenseEdges.begin(), kTenseEdges.end(), place) != kTenseEdges.end();
}

// Starts at 1, so a position that is itself an edge gives the length of the group that begins
// there, not 0. With a tense a line, position 8 gives 4 (up to 12) and position 24 gives 1, since
// 25 is place 0 of the next entry. That place comes round in every entry, so the loop ends.
std::size_t toNextEdge(std::size_t position, std::size_t entrySize, bool tensePerLine)
{
    std::size_t steps = 1;
    while (!atEdge(position + steps, entrySize, tensePerLine)) ++steps;
    return steps;
}

// Any split into lines is allowed; only where most lines follow a layout do
// the others say where a comma went missing or one too many came in.
std::optional<LayoutBreak> findLayoutBreak(const std::vector<std::pair<std::size_t, std::size_t>>& itemsPerLine,
                                           std::size_t entrySize, std::size_t itemsRead)
{
    const auto holding = [&](std::size_t count) {
        return static_cast<std::size_t>(std::count_if(itemsPerLine.begin(), itemsPerLine.end(),
                                                      [count](const auto& line) { return line.second == count; }));
    };
    // In the conjugation layout four lines of five hold a tense.
    const bool tensePerLine = entrySize == 25 && 2 * holding(6) > itemsPerLine.size();
    // More than half of the lines must follow the layout; exactly half is not enough. A list
    // without lines ends here too, since 0 <= 0.
    if (!tensePerLine && 2 * holding(entrySize) <= itemsPerLine.size()) return std::nullopt;
    std::size_t position = 0;
    // Only where a line ends is tested, so a line with two whole groups passes. Since the first
    // line to end off an edge leaves the loop, position is on an edge whenever a line begins. With
    // groups of 3 and lines of 3, 3, 2 and 3 items, the third line ends at 8, which is no edge: it
    // is reported with 2 items where 3 were expected.
    for (const auto& [line, count] : itemsPerLine) {
        // A line that starts off an edge follows one that broke the layout.
        if (!atEdge(position + count, entrySize, tensePerLine)) {
            // The last items, short of a whole group, are noted as such.
            if (position + count >= itemsRead && atEdge(position, entrySize, tensePerLine)) return std::nullopt;
            return LayoutBreak{line, count, toNextEdge(position, entrySize, tensePerLine), tensePerLine};
        }
        position += count;
    }
    return std::nullopt;
}

std::string numbers(const std::vector<std::size_t>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < kNumbersShown; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    if (values.size() > kNumbersShown) text += ", …";
    return text;
}

// total counts all the lines, while first holds only those that were kept: with 12 in total and 10
// kept, the text ends in "und 2 weitere".
std::string lineNumbers(const FirstFew& lines)
{
    std::string text = lines.total == 1 ? "Zeile " : "Zeilen ";
    for (std::size_t i = 0; i < lines.first.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(lines.first[i]);
    if (lines.total > lines.first.size())
        text += " und " + std::to_string(lines.total - lines.first.size()) + " weitere";
    return text;
}

std::string controlName(unsigned code)
{
    switch (code) {
    case 0: return "Zeichen 0 (wird übergangen)";
    case listcode::tab: return "Tabulator (steht als ○ auf dem Bildschirm)";
    case listcode::endMark: return "Zeichen 26 (hier endet die Liste für das Programm)";
    default: return "Steuerzeichen " + std::to_string(code);
    }
}

// As a teacher knows the key that would type it, and how it shows.
std::string untypableName(unsigned code)
{
    if (code == listcode::tab) return "ein Tabulator (auf dem Bildschirm ○)";
    if (code == listcode::lineFeed || code == listcode::carriageReturn) return "ein Zeilenumbruch";
    constexpr unsigned escape = 27;
    std::string glyph;
    appendUtf8(glyph, cp437ToUnicode(static_cast<std::uint8_t>(code)));
    // '@' is 64, so code 3 gives 67, the letter C, and the text "Strg+C". This holds only for
    // control codes; checkList passes on nothing from listcode::blank up.
    const std::string key = code == escape ? "Esc" : std::string("Strg+") + static_cast<char>('@' + code);
    return "ein Steuerzeichen (" + key + ", auf dem Bildschirm " + glyph + ")";
}

// Causes from the loader come with or without their full stop.
std::string sentence(const std::string& text)
{
    return text.ends_with('.') ? text : text + ".";
}

std::string itemCount(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " Eintrag" : " Einträge");
}

std::string shownItem(const Cp437Text& item)
{
    if (item.empty()) return "(leer)";
    if (item.size() <= kItemShown) return item.toUtf8();
    // In code page 437 a byte is a character, so the cut at 40 bytes splits none. The ellipsis is
    // added after the conversion because that code page has no such character.
    return Cp437Text::fromBytes(item.bytes().substr(0, kItemShown)).toUtf8() + "…";
}

std::string overrunText(const PlaceOverrun& overrun, const std::vector<Cp437Text>& items)
{
    // Item numbers count from 1, the vector from 0.
    const Cp437Text& item = items[overrun.item - 1];
    const ScreenPlace& place = *overrun.place;
    // A place with start column 0 names none of its own; the message then gives 2 as the first
    // column allowed.
    const std::size_t firstAllowed = place.startColumn != 0 ? place.startColumn : 2;
    return "Eintrag Nr. " + std::to_string(overrun.item) + " „" + shownItem(item) + "“ (" +
           std::to_string(item.size()) + " Zeichen) steht " + std::string(place.where) + " in den Spalten " +
           std::to_string(overrun.firstColumn) + " bis " + std::to_string(overrun.reachedColumn) +
           "; Platz ist in den Spalten " + std::to_string(firstAllowed) + " bis " + std::to_string(place.lastColumn) +
           ".";
}

}  // namespace

// Returns early, with the fields filled so far, as soon as something keeps the list from being
// checked; a loadError that is not empty tells the caller so. The result points to the exercise,
// which must outlive it. Errors other than WordListError pass through to the caller.
ListCheck checkList(const ExerciseRow& exercise, const std::string& directory, Waiter& waiter)
{
    ListCheck check;
    check.exercise = &exercise;
    check.fileName = exercise.wordList.fileName;
    WordList list;
    try {
        // Opened as the trainer opens it, with nothing read yet: a FIFO or a
        // device would hold the check or never end, and only a regular
        // file can be looked at as a whole.
        loadWordList(list, {exercise.wordList.fileName, 0}, directory, waiter);
        struct stat info { };
        // Asks the open descriptor and not the path, so the answer concerns the file that was
        // really opened.
        if (::fstat(list.file.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) {
            check.fileName = list.fileName;
            check.regularFile = false;
            check.loadError = "Keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät): nur eine gewöhnliche "
                              "Datei lässt sich prüfen";
            return check;
        }
        // Tested before the items are read, so that an oversized file costs nothing more than the
        // opening. A file of exactly 1048576 bytes still passes.
        if (info.st_size > kLargestList) {
            check.fileName = list.fileName;
            check.loadError =
                "Die Datei ist " + std::to_string(info.st_size) + " Byte groß; eine Wortliste hat höchstens " +
                std::to_string(kLargestList) +
                " Byte (Platz für Tausende Wörter); eine größere Datei ist keine Wortliste und wird nicht geprüft";
            return check;
        }
        loadWordList(list, exercise.wordList, directory, waiter);
    } catch (const WordListError& error) {
        // The name from the error replaces the one from the exercise, so the report shows the file
        // the loader speaks of.
        check.fileName = error.fileName();
        check.loadError = error.cause();
        check.notFound = error.notFound();
        return check;
    }
    check.fileName = list.fileName;
    check.encoding = list.encoding;
    // Moved, not copied: an item may be as long as the file.
    check.items = std::move(list.items);
    // Whole division: 52 items with 25 to an entry make 2 entries and leave 2 items that belong to
    // none.
    check.entries = check.items.size() / exercise.entrySize;
    check.itemsOfNoEntry = check.items.size() - check.entries * exercise.entrySize;
    for (std::size_t n = 1; n <= check.items.size(); ++n) {
        if (check.items[n - 1].empty()) check.emptyItems.push_back(n);
    }
    // Entries count from 1 here, and only complete ones are tested, since the rest is never asked.
    for (std::size_t e = 1; e <= check.entries; ++e) {
        for (const PlaceOverrun& overrun : overrunsOf(exercise, check.items, e)) {
            (overrun.place->onlyLooks ? check.overBoxLine : check.overruns).push_back(overrun);
        }
    }
    // An item that runs over the frame as well is named for that alone.
    std::erase_if(check.overBoxLine, [&](const PlaceOverrun& box) {
        return std::any_of(check.overruns.begin(), check.overruns.end(),
                           [&](const PlaceOverrun& frame) { return frame.item == box.item; });
    });

    ListScan scan;
    try {
        // Reads through the descriptor that list still holds, so list must live until here,
        // although its items have been moved out.
        scan = scanList(list.file.descriptor(), list.encoding, exercise.wordList.itemLimit, list.fileName);
    } catch (const WordListError& error) {
        // The items are filled by now, yet with loadError set the list counts as not loaded: the
        // report then gives this one message and no groups.
        check.loadError = error.cause();
        return check;
    }
    check.controls = std::move(scan.controls);
    check.controlCount = scan.controlCount;
    check.joinedLines = std::move(scan.joinedLines);
    check.utf8Lines = std::move(scan.utf8Lines);
    check.pastLimitProblem = std::move(scan.pastLimitProblem);
    // The comparison guards the subtraction, which in an unsigned type would wrap round to a huge
    // number instead of going below 0.
    check.itemsPastLimit = scan.items > check.items.size() ? scan.items - check.items.size() : 0;

    const std::size_t asked = check.entries * exercise.entrySize;
    // Items after the last complete entry are left out, as nobody has to type them. The second
    // limit keeps the index inside itemLines should the scan have noted fewer items.
    for (std::size_t n = 1; n <= asked && n <= scan.itemLines.size(); ++n) {
        // Turns the number in the list into a place inside the entry, both from 1: with 25 to an
        // entry, item 27 is place 2.
        if (!exercise.isAnswer((n - 1) % exercise.entrySize + 1)) continue;
        for (const char c : check.items[n - 1].bytes()) {
            const auto code = static_cast<unsigned char>(c);
            if (code >= listcode::blank) continue;
            check.untypable.push_back({scan.itemLines[n - 1], n, code});
            // The first such code is enough; each answer gets one message at most.
            break;
        }
    }
    check.layoutBreak = findLayoutBreak(scan.itemsPerLine, exercise.entrySize, check.items.size());
    // Moved only now, because the loop above still reads the lines from scan.
    check.itemLines = std::move(scan.itemLines);
    return check;
}

// Words the messages anew from the fields on each call and changes nothing in the check. The order
// of the blocks is the order in the report. What goes through problem() should match a condition
// in ListCheck::notUsable(), or the verdict would contradict the messages.
std::vector<Finding> findingsOf(const ListCheck& check)
{
    const ExerciseRow& exercise = *check.exercise;
    std::vector<Finding> findings;
    const auto problem = [&findings](std::string text, Finding::Places places = {}) {
        findings.push_back({Finding::Severity::Refusal, std::move(text), std::move(places)});
    };
    const auto note = [&findings](std::string text, Finding::Places places = {}) {
        findings.push_back({Finding::Severity::Note, std::move(text), std::move(places)});
    };
    const auto lines = [](const FirstFew& few) { return Finding::Places{few.first, {}}; };
    const auto item = [&check](std::size_t n) {
        const std::size_t line = n <= check.itemLines.size() ? check.itemLines[n - 1] : 0;
        return Finding::Places{line > 0 ? std::vector<std::size_t>{line} : std::vector<std::size_t>{}, {n}};
    };

    // After a failed load the other fields may be empty or half filled, so the cause stays the
    // only message.
    if (!check.loaded()) {
        problem(sentence(check.loadError));
        return findings;
    }
    if (check.entries == 0) {
        problem("Keine vollständige Gruppe: die Übung kann nicht beginnen (eine Gruppe braucht " +
                std::to_string(exercise.entrySize) + " Einträge).");
    }
    // Also applies when there is no complete entry: 7 items with 25 to an entry give the refusal
    // above and a note that lists all 7.
    if (check.itemsOfNoEntry > 0) {
        std::string rest;
        Finding::Places places;
        // Takes the last items of the list: of 52 with 2 left over, these are numbers 51 and 52.
        for (std::size_t n = check.items.size() - check.itemsOfNoEntry + 1; n <= check.items.size(); ++n) {
            rest += (rest.empty() ? "" : " | ") + shownItem(check.items[n - 1]);
            places.items.push_back(n);
        }
        note(itemCount(check.itemsOfNoEntry) + " am Ende ohne vollständige Gruppe, nie gefragt: " + rest + ".",
             std::move(places));
    }
    if (check.itemsPastLimit > 0) {
        note(itemCount(check.itemsPastLimit) + " nach dem " + std::to_string(exercise.wordList.itemLimit) +
             ". in der Datei, nie gelesen.");
    }
    if (!check.pastLimitProblem.empty()) note("Hinter den gelesenen Einträgen: " + sentence(check.pastLimitProblem));
    if (!check.emptyItems.empty())
        note("Leere Einträge: Nr. " + numbers(check.emptyItems) + ".", {{}, check.emptyItems});
    for (std::size_t i = 0; i < check.overruns.size() && i < kNumbersShown; ++i) {
        problem(overrunText(check.overruns[i], check.items) + " So passt er nicht auf den Bildschirm.",
                item(check.overruns[i].item));
    }
    // The rest is only counted: 13 overruns give ten messages and one about 3 more.
    if (check.overruns.size() > kNumbersShown) {
        problem("… und " + std::to_string(check.overruns.size() - kNumbersShown) +
                " weitere Einträge, die nicht auf ihren Platz passen.");
    }
    for (std::size_t i = 0; i < check.overBoxLine.size() && i < kNumbersShown; ++i) {
        note(overrunText(check.overBoxLine[i], check.items) + " Er läuft über den Rand des Kastens.",
             item(check.overBoxLine[i].item));
    }
    // Only a note, since the loader converts a file that is UTF-8 as a whole. Single UTF-8 lines
    // in a CP437 list are a refusal below, because they are not converted: the bytes C3 A4 of an ä
    // are read there as two characters.
    if (check.encoding == ListEncoding::Utf8) {
        note("Die Datei ist UTF-8, nicht CP437. Das Programm wandelt sie beim Laden um; "
             "--umwandeln schreibt sie als CP437.");
    }
    if (check.utf8Lines.total > 0) {
        problem(lineNumbers(check.utf8Lines) +
                    " in UTF-8 geschrieben, die Liste sonst in Codepage 437: dort zeigt das Programm Zeichen "
                    "wie „├ñ“ statt „ä“. --umwandeln wandelt diese Zeilen um.",
                lines(check.utf8Lines));
    }
    for (const UntypableAnswer& answer : check.untypable) {
        problem("Zeile " + std::to_string(answer.line) + ": In der Antwort Nr. " + std::to_string(answer.item) +
                    " steht " + untypableName(answer.code) + "; so lässt sie sich nicht eintippen.",
                {{answer.line}, {answer.item}});
    }
    if (check.layoutBreak) {
        const LayoutBreak& at = *check.layoutBreak;
        const std::string layout = at.tensePerLine ? "die meisten Zeilen halten eine Zeitform oder den Infinitiv"
                                                   : "die meisten Zeilen halten eine Gruppe";
        problem("Zeile " + std::to_string(at.line) + ": " + itemCount(at.items) + " statt " +
                    std::to_string(at.expected) + ", doch " + layout +
                    ". Ab hier passen die Zeilen nicht mehr zu den Gruppen (fehlt ein Komma, oder ist eines zu viel?).",
                {{at.line}, {}});
    }
    for (const LineControl& control : check.controls) {
        note("Zeile " + std::to_string(control.line) + ": " + controlName(control.code) + ".", {{control.line}, {}});
    }
    // controls holds only the first few, controlCount all of them; the difference is what the
    // notes above leave out.
    if (check.controlCount > check.controls.size()) {
        note("… und " + std::to_string(check.controlCount - check.controls.size()) + " weitere Steuerzeichen.");
    }
    if (check.joinedLines.total > 0) {
        note("Zeilenende nur LF statt CR LF (" + lineNumbers(check.joinedLines) +
                 "): das Programm liest jede dieser Zeilen mit der nächsten als eine. --umwandeln setzt CR LF.",
             lines(check.joinedLines));
    }
    return findings;
}

std::string reportText(const ListCheck& check)
{
    const ExerciseRow& exercise = *check.exercise;
    std::string out = check.fileName + " – " + std::string(exercise.title) + "\n";
    if (check.loaded()) {
        // Without a complete group the table is left out, but the count below still shows how many
        // items were read.
        if (check.entries > 0) {
            out += "  Gruppe  Einträge\n";
            for (std::size_t e = 0; e < check.entries; ++e) {
                const std::string number = std::to_string(e + 1);
                // Sets the number flush right under the six letters of "Gruppe": 12 gets four
                // blanks. The test avoids an unsigned wrap for numbers of more than six digits.
                out += "  " + std::string(number.size() < 6 ? 6 - number.size() : 0, ' ') + number + "  ";
                for (std::size_t place = 0; place < exercise.entrySize; ++place) {
                    // A verb's 25 forms read best a tense to a line.
                    if (place > 0) out += place % kItemsPerRow == 0 ? "\n          " : " | ";
                    out += shownItem(check.items[e * exercise.entrySize + place]);
                }
                out += "\n";
            }
        }
        out += "  " + itemCount(check.items.size()) + " gelesen (höchstens " +
               std::to_string(exercise.wordList.itemLimit) + "), " + std::to_string(check.entries) +
               (check.entries == 1 ? " vollständige Gruppe" : " vollständige Gruppen") + " zu je " +
               std::to_string(exercise.entrySize) + " Einträgen.\n";
    }
    for (const Finding& finding : findingsOf(check)) {
        out += finding.severity == Finding::Severity::Refusal ? "  FEHLER: " : "  Hinweis: ";
        out += finding.text + "\n";
    }
    out += check.notUsable() ? "  => nicht brauchbar\n" : "  => brauchbar\n";
    return out;
}

}  // namespace grammatikus
