/*
 * Tests the checker that tells a teacher what an exercise will make of a word list. Nearly every
 * test follows one path: bytes are written under the file name the exercise expects, checkList
 * examines the folder, and both the fields of the result and the German report are compared with a
 * table. The fields show that the right thing was found, the report that it is explained. Other
 * tests hold the checker against the loader's item count and the task screens' centring, try files
 * that must be refused unread, and run over the shipped lists.
 */
#include "tools/list_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exercises/exercise_screen.h"
#include "temp_dir.h"
#include "tools/list_scan.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {
namespace {

using Numbers = std::vector<std::size_t>;

// One item a line, "Wort1", "Wort2" and so on, for lists whose length alone matters.
std::string manyLines(std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 1; i <= count; ++i) bytes += "Wort" + std::to_string(i) + "\r\n";
    return bytes;
}

// A fixture written here in UTF-8, stored as the lists are: CP437.
std::string cp437(std::string_view utf8)
{
    return Cp437Text::fromUtf8(utf8).bytes();
}

// The two values of a LineControl that a table row states: the line it stands on and its character
// code, 9 for a tab.
struct ControlSeen {
    std::size_t line;
    unsigned code;
    bool operator==(const ControlSeen&) const = default;
};

// Keeps order and repeats, so an item that runs past its place on two screens appears twice.
Numbers overrunItems(const ListCheck& check)
{
    Numbers items;
    for (const PlaceOverrun& overrun : check.overruns) items.push_back(overrun.item);
    return items;
}

std::vector<ControlSeen> controlsOf(const ListCheck& check)
{
    std::vector<ControlSeen> seen;
    for (const LineControl& c : check.controls) seen.push_back({c.line, c.code});
    return seen;
}

// The broad table: a row fills in the main counts and flags of a ListCheck, so a finding that
// turns up where none is expected fails the row as surely as one that is absent.
TEST(ListCheck, ReportsWhatTheExerciseWillMakeOfTheList)
{
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string bytes;  // as stored; ignored when missing
        bool missing;
        std::size_t entries;
        std::size_t itemsOfNoEntry;
        std::size_t itemsPastLimit;
        Numbers emptyItems;
        Numbers tooLong;
        Numbers joinedLines;
        std::vector<ControlSeen> controls;
        ListEncoding encoding;
        bool blocks;
        std::vector<std::string> reported;  // lines or parts of lines of the report
    };
    // One letter more than fits: centred, 79 letters take columns 1 to 79, while the room is
    // columns 2 to 79.
    const std::string longWord(79, 'x');
    // Items are counted first and grouped afterwards. Thirteen words with a limit of 10 give 5
    // pairs and 3 items past the limit; five items in groups of three give 1 entry and 2 items
    // over. A lone LF does not end an item in a CP437 list, so "gut,schlecht\nalt,jung" reads as
    // gut, schlechtalt, jung: one pair and one item over. Where the loader refuses a file, the
    // counts stay at zero.
    const Case cases[] = {
        {"good list",
         ExerciseKind::Articles,
         cp437("der,Hund\r\ndie,Tür\r\n"),
         false,
         2,
         0,
         0,
         {},
         {},
         {},
         {},
         ListEncoding::Cp437,
         false,
         {"artikel.txt – Artikel bestimmen", "       1  der | Hund\n", "       2  die | Tür\n",
          "4 Einträge gelesen (höchstens 30), 2 vollständige Gruppen zu je 2 Einträgen.", "=> brauchbar"}},
        {"incomplete entry",
         ExerciseKind::Comparison,
         cp437("gut,besser,am besten\r\nschön,schöner\r\n"),
         false,
         1,
         2,
         0,
         {},
         {},
         {},
         {},
         ListEncoding::Cp437,
         false,
         {"       1  gut | besser | am besten\n", "2 Einträge am Ende ohne vollständige Gruppe, nie gefragt: "
                                                  "schön | schöner."}},
        {"line feeds alone",
         ExerciseKind::Opposites,
         "gut,schlecht\nalt,jung\r\n",
         false,
         1,
         1,
         0,
         {},
         {},
         {1},
         {},
         ListEncoding::Cp437,
         false,
         {"       1  gut | schlechtalt\n", "Zeilenende nur LF statt CR LF (Zeile 1)"}},
        {"code 0 between CR and LF",
         ExerciseKind::Opposites,
         std::string("gut,schlecht\r\0\nalt,jung\r\n", 24),
         false,
         2,
         0,
         0,
         {},
         {},
         {},
         {{2, 0}},
         ListEncoding::Cp437,
         false,
         {"       2  alt | jung\n", "Zeile 2: Zeichen 0 (wird übergangen)."}},
        {"UTF-8",
         ExerciseKind::SingularPlural,
         "Bär,Bären\nFuß,Füße\n",
         false,
         2,
         0,
         0,
         {},
         {},
         {},
         {},
         ListEncoding::Utf8,
         false,
         {"       2  Fuß | Füße\n", "Die Datei ist UTF-8, nicht CP437."}},
        {"items past the limit",
         ExerciseKind::SpellingPuzzle,
         manyLines(13),
         false,
         5,
         0,
         3,
         {},
         {},
         {},
         {},
         ListEncoding::Cp437,
         false,
         {"3 Einträge nach dem 10. in der Datei, nie gelesen."}},
        {"control characters",
         ExerciseKind::Articles,
         "der,\tHund\r\ndie,Katze\r\n",
         false,
         2,
         0,
         0,
         {},
         {},
         {},
         {{1, 9}},
         ListEncoding::Cp437,
         false,
         {"Zeile 1: Tabulator", "       1  der | ○Hund\n"}},
        {"empty items and a word too long to centre",
         ExerciseKind::Opposites,
         "gut,\r\n" + longWord + ",kurz\r\n",
         false,
         2,
         0,
         0,
         {2},
         {3},
         {},
         {},
         ListEncoding::Cp437,
         true,
         {"Leere Einträge: Nr. 2.", "       1  gut | (leer)\n",
          "FEHLER: Eintrag Nr. 3 „xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…“ (79 Zeichen) steht mittig auf dem "
          "Aufgabenbildschirm, Zeile 8, in den Spalten 1 bis 79; Platz ist in den Spalten 2 bis 79."}},
        {"no complete entry",
         ExerciseKind::Conjugation,
         "spiele,spielst\r\n",
         false,
         0,
         2,
         0,
         {},
         {},
         {},
         {},
         ListEncoding::Cp437,
         true,
         {"FEHLER: Keine vollständige Gruppe", "=> nicht brauchbar"}},
        {"missing",
         ExerciseKind::Articles,
         "",
         true,
         0,
         0,
         0,
         {},
         {},
         {},
         {},
         ListEncoding::Cp437,
         true,
         {"FEHLER: Datei nicht gefunden.", "=> nicht brauchbar"}},
        {"refused by the loader",
         ExerciseKind::Articles,
         "der,Hund\ndie,Mark €\n",
         false,
         0,
         0,
         0,
         {},
         {},
         {},
         {},
         ListEncoding::Cp437,
         true,
         {"FEHLER: Zeile 2: Das Zeichen \"€\" (U+20AC) gibt es in Codepage 437 nicht."}},
    };
    Waiter waiter;
    for (const Case& c : cases) {
        testing::TempDir dir;
        const ExerciseRow& exercise = exerciseRowOf(c.exercise);
        // An absent file differs from an empty one, hence the flag of its own instead of empty
        // bytes.
        if (!c.missing) dir.write(exercise.wordList.fileName, c.bytes);
        const ListCheck check = checkList(exercise, dir.str(), waiter);
        const std::string report = reportText(check);
        // On a failure this shows the case, its bytes and the full report, since the loop runs
        // many cases through the same checks.
        SCOPED_TRACE(std::string(c.name) + ": " + c.bytes + "\n" + report);
        EXPECT_EQ(check.notFound, c.missing);
        EXPECT_EQ(check.entries, c.entries);
        EXPECT_EQ(check.itemsOfNoEntry, c.itemsOfNoEntry);
        EXPECT_EQ(check.itemsPastLimit, c.itemsPastLimit);
        EXPECT_EQ(check.emptyItems, c.emptyItems);
        EXPECT_EQ(overrunItems(check), c.tooLong);
        EXPECT_EQ(check.joinedLines.first, c.joinedLines);
        EXPECT_EQ(controlsOf(check), c.controls);
        EXPECT_EQ(check.encoding, c.encoding);
        EXPECT_EQ(check.notUsable(), c.blocks);
        // Only parts of the report are looked for, so a row can name the lines it cares about and
        // leave the rest open.
        for (const std::string& part : c.reported) EXPECT_NE(report.find(part), std::string::npos) << part;
    }
}

// Writes the bytes as the list of one exercise and checks them. The folder is gone when this
// returns, so callers build the report from the result alone, without the file.
ListCheck checkBytes(ExerciseKind kind, const std::string& bytes)
{
    Waiter waiter;
    testing::TempDir dir;
    const ExerciseRow& exercise = exerciseRowOf(kind);
    dir.write(exercise.wordList.fileName, bytes);
    return checkList(exercise, dir.str(), waiter);
}

// An editor's UTF-8 line inside a CP437 list shows "B├ñr" to the pupil.
TEST(ListCheck, NamesUtf8LinesInACp437List)
{
    // utf8Lines names the lines that must be reported; left empty, the list must pass as usable.
    struct Case {
        const char* name;
        std::string bytes;
        Numbers utf8Lines;
        ListEncoding encoding;
    };
    const std::string cp437Lines = cp437("der,Hund\r\ndie,Tür\r\n");
    // A line is named only if it is valid UTF-8 as a whole and holds more than ASCII. A stray
    // CP437 byte, an overlong form, a surrogate or a sequence cut by the line end each rule that
    // out. The CP437 letters "├ñ" are the bytes C3 A4, the same as a UTF-8 "ä", so nothing can
    // tell them apart and the line is named.
    const Case cases[] = {
        {"a UTF-8 line among CP437 lines", cp437Lines + "der,Bär\r\n", {3}, ListEncoding::Cp437},
        {"two, one of them first", "das,Öl\r\n" + cp437Lines + "die,Straße\r\n", {1, 4}, ListEncoding::Cp437},
        {"UTF-8 and a CP437 letter on one line", cp437("die,Tür ") + "Bär\r\n", {}, ListEncoding::Cp437},
        {"CP437 letters that happen to be UTF-8 are UTF-8", cp437("die,Tür\r\n├ñ\r\n"), {2}, ListEncoding::Cp437},
        {"overlong form", cp437Lines + "der,\xC0\xA4\r\n", {}, ListEncoding::Cp437},
        {"surrogate", cp437Lines + "der,\xED\xA0\x80\r\n", {}, ListEncoding::Cp437},
        {"past U+10FFFF", cp437Lines + "der,\xF4\x90\x80\x80\r\n", {}, ListEncoding::Cp437},
        {"a sequence cut by the line end", cp437Lines + "der,B\xC3\r\n\xA4r\r\n", {}, ListEncoding::Cp437},
        {"the last line without a line end", cp437Lines + "der,Bär", {3}, ListEncoding::Cp437},
        {"a whole UTF-8 list is read as UTF-8", "der,Bär\r\ndie,Tür\r\n", {}, ListEncoding::Utf8},
    };
    for (const Case& c : cases) {
        const ListCheck check = checkBytes(ExerciseKind::Articles, c.bytes);
        const std::string report = reportText(check);
        SCOPED_TRACE(std::string(c.name) + ": " + c.bytes + "\n" + report);
        EXPECT_EQ(check.encoding, c.encoding);
        EXPECT_EQ(check.utf8Lines.first, c.utf8Lines);
        // UTF-8 lines are an error and not a note, because the pupil would see and have to type
        // the wrong letters.
        EXPECT_EQ(check.notUsable(), !c.utf8Lines.empty());
        if (!c.utf8Lines.empty()) {
            EXPECT_NE(report.find("in UTF-8 geschrieben, die Liste sonst in Codepage 437"), std::string::npos);
            EXPECT_NE(report.find("=> nicht brauchbar"), std::string::npos);
        }
    }
}

// A missing comma shifts every group after it; the checker points at the line.
TEST(ListCheck, PointsAtTheFirstLineThatBreaksTheLayoutMostLinesFollow)
{
    // Without a line there is no break to describe, and the two counts after it are not looked at.
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string bytes;
        std::optional<std::size_t> line;
        std::size_t items;
        std::size_t expected;
    };
    const std::string pairs = "Tisch,Tische\r\nStuhl,Stühle\r\nFuß,Füße\r\nBuch,Bücher\r\n";
    // A verb takes 25 items: four tenses of six forms, a line each, and the infinitive on a fifth
    // line. Two verbs in a row therefore mix lines of six items with lines of one, and that must
    // still pass as a regular layout.
    std::string verb;
    for (const char* tense : {"a,b,c,d,e,f\r\n", "g,h,i,j,k,l\r\n", "m,n,o,p,q,r\r\n", "s,t,u,v,w,x\r\n"})
        verb += tense;
    verb += "y\r\n";
    std::string verbAFormALine;
    for (char c = 'a'; c <= 'y'; ++c) verbAFormALine += std::string(1, c) + "\r\n";
    std::string verbMissingComma = verb + "a,b,c,d,e,f\r\ng,h,i,j k,l\r\n" + verb.substr(verb.find("m,n"));
    // An empty line counts as one empty item, so inside a list of pairs it is a break with 1 item
    // where 2 are expected. A line of 4 items is no break among pairs, since the groups after it
    // still line up. In the last row the limit of 10 is reached after five lines of pairs; the
    // eight single words that follow would outvote them if they counted.
    const Case cases[] = {
        {"a missing comma on line 1", ExerciseKind::SingularPlural, "Hund Hunde\r\n" + pairs, 1, 1, 2},
        {"one comma too many on line 3", ExerciseKind::SingularPlural,
         "Hund,Hunde\r\nKind,Kinder\r\nBaum,Bäume,\r\n" + pairs, 3, 3, 2},
        {"a quoted comma is one item", ExerciseKind::SingularPlural, "\"Hund, groß\",Hunde\r\n" + pairs, std::nullopt,
         0, 0},
        {"a line holding two groups lines up", ExerciseKind::Articles, "der,Hund,die,Katze\r\ndas,Haus\r\ndie,Tür\r\n",
         std::nullopt, 0, 0},
        {"a word a line is a layout of its own", ExerciseKind::Opposites, "gut\r\nschlecht\r\nalt\r\njung\r\n",
         std::nullopt, 0, 0},
        {"no layout followed by most lines", ExerciseKind::Comparison,
         "gut,besser\r\nam besten\r\nschön\r\nschöner,am schönsten\r\n", std::nullopt, 0, 0},
        {"the last line short of a group is the unasked rest", ExerciseKind::Articles, "der,Hund\r\ndie,Tür\r\ndas\r\n",
         std::nullopt, 0, 0},
        {"an empty last line is the unasked rest", ExerciseKind::Articles, "der,Hund\r\ndie,Tür\r\n\r\n", std::nullopt,
         0, 0},
        {"an empty line inside the list", ExerciseKind::Articles, "der,Hund\r\n\r\ndie,Tür\r\ndas,Öl\r\n", 2, 1, 2},
        {"a tense a line", ExerciseKind::Conjugation, verb + verb, std::nullopt, 0, 0},
        {"a tense a line, one comma missing", ExerciseKind::Conjugation, verbMissingComma, 7, 5, 6},
        {"a form a line", ExerciseKind::Conjugation, verbAFormALine + verbAFormALine, std::nullopt, 0, 0},
        {"lines past the limit do not count", ExerciseKind::SpellingPuzzle,
         "a,b\r\nc,d\r\ne,f\r\ng,h\r\ni,j\r\nk\r\nl\r\nm\r\nn\r\no\r\np\r\nq\r\nr\r\n", std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        const ListCheck check = checkBytes(c.exercise, c.bytes);
        const std::string report = reportText(check);
        SCOPED_TRACE(std::string(c.name) + ":\n" + c.bytes + "\n" + report);
        // An assertion that stops the test, because the lines below read through layoutBreak and
        // must not do so when it is empty.
        ASSERT_EQ(check.layoutBreak.has_value(), c.line.has_value());
        EXPECT_EQ(check.notUsable(), c.line.has_value());
        if (!c.line) continue;
        EXPECT_EQ(check.layoutBreak->line, *c.line);
        EXPECT_EQ(check.layoutBreak->items, c.items);
        EXPECT_EQ(check.layoutBreak->expected, c.expected);
        EXPECT_NE(report.find("FEHLER: Zeile " + std::to_string(*c.line) + ": "), std::string::npos);
    }
}

// What the pupil must type cannot hold a code no key gives; what is only
// shown may (it is a note then).
TEST(ListCheck, RefusesAControlCharacterInAnExpectedAnswer)
{
    // An empty items list means that the control character stands where it is only shown, or in
    // the rest nobody is asked for; the list then stays usable.
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string bytes;
        std::vector<std::size_t> items;  // the untypable answers
        std::string reported;
    };
    std::string verb;
    for (int i = 1; i <= 24; ++i) {
        // Piece by piece: g++ 12 warns falsely on "f" + std::string.
        verb += 'f';
        verb += std::to_string(i);
        verb += i % 6 == 0 ? "\r\n" : ",";
    }
    const Case cases[] = {
        {"tab in an article",
         ExerciseKind::Articles,
         "der\t,Hund\r\ndie,Tür\r\n",
         {1},
         "FEHLER: Zeile 1: In der Antwort Nr. 1 steht ein Tabulator (auf dem Bildschirm ○)"},
        {"tab in the noun shown",
         ExerciseKind::Articles,
         "der,Hund\t\r\ndie,Tür\r\n",
         {},
         "Hinweis: Zeile 1: Tabulator"},
        {"singular and plural are both asked",
         ExerciseKind::SingularPlural,
         "Hund,Hunde\r\nT\x02isch,Tische\r\n",
         {3},
         "FEHLER: Zeile 2: In der Antwort Nr. 3 steht ein Steuerzeichen (Strg+B, auf dem Bildschirm ☻)"},
        {"the base form is shown", ExerciseKind::Comparison, "g\tut,besser,am besten\r\n", {}, "Hinweis: Zeile 1"},
        {"the superlative is asked",
         ExerciseKind::Comparison,
         "gut,besser,am\tbesten\r\n",
         {3},
         "In der Antwort Nr. 3 steht ein Tabulator"},
        {"a line break in quotes",
         ExerciseKind::Opposites,
         "gut,\"schl\r\necht\"\r\nalt,jung\r\n",
         {2},
         "FEHLER: Zeile 1: In der Antwort Nr. 2 steht ein Zeilenumbruch"},
        {"escape",
         ExerciseKind::SpellingPuzzle,
         "Fogel,V\x1Bogel\r\n",
         {2},
         "ein Steuerzeichen (Esc, auf dem Bildschirm ←)"},
        {"a glyph of a UTF-8 list on a control code",
         ExerciseKind::Opposites,
         "froh,traurig\r\nalt,j☺ung\r\n",
         {4},
         "FEHLER: Zeile 2: In der Antwort Nr. 4 steht ein Steuerzeichen (Strg+A, auf dem Bildschirm ☺)"},
        {"a verb's form", ExerciseKind::Conjugation, "f\x01" + verb + "spielen\r\n", {1}, "Antwort Nr. 1 steht"},
        {"a verb's infinitive is shown", ExerciseKind::Conjugation, verb + "spie\tlen\r\n", {}, "Hinweis: Zeile 5"},
        {"the unasked rest", ExerciseKind::Articles, "der,Hund\r\nd\tie\r\n", {}, "Hinweis: Zeile 2"},
    };
    for (const Case& c : cases) {
        const ListCheck check = checkBytes(c.exercise, c.bytes);
        const std::string report = reportText(check);
        SCOPED_TRACE(std::string(c.name) + ":\n" + c.bytes + "\n" + report);
        std::vector<std::size_t> items;
        for (const UntypableAnswer& answer : check.untypable) items.push_back(answer.item);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(check.notUsable(), !c.items.empty());
        EXPECT_NE(report.find(c.reported), std::string::npos) << c.reported;
    }
}

// Messages are put together from several pieces, so a full stop can easily be lost or doubled. The
// cases are chosen to bring out many different messages, not to check what they say.
TEST(ListCheck, EveryMessageEndsInOneFullStop)
{
    Waiter waiter;
    struct Case {
        ExerciseKind exercise;
        std::string bytes;
        bool missing;
    };
    // Twelve items are already more than the 10 this exercise reads, so whatever a case appends
    // lies past the limit.
    std::string pastLimit;
    for (int i = 1; i <= 12; ++i) pastLimit += "Wört" + std::to_string(i) + "\n";
    const Case cases[] = {
        {ExerciseKind::Articles, "", true},
        {ExerciseKind::Articles, "der,Hund\ndie,Mark €\n", false},
        {ExerciseKind::SpellingPuzzle, pastLimit + "Euro,€\n", false},
        {ExerciseKind::SpellingPuzzle, pastLimit + "kaputt,\xFF\n", false},
        {ExerciseKind::Opposites, "gut,\tschlecht\nalt\r\n,\r\n" + std::string(80, 'x') + ",\r\n\x1A", false},
        {ExerciseKind::Articles, "der,Bär\r\n" + cp437("die,Tür\r\n") + "Hund\r\n", false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const ExerciseRow& exercise = exerciseRowOf(c.exercise);
        if (!c.missing) dir.write(exercise.wordList.fileName, c.bytes);
        const std::string report = reportText(checkList(exercise, dir.str(), waiter));
        SCOPED_TRACE(c.bytes + "\n" + report);
        std::size_t messages = 0;
        // Cuts the report into lines. The walk stops when end + 1 reaches the report's size, so it
        // relies on the report ending in a line feed.
        for (std::size_t start = 0, end; start < report.size(); start = end + 1) {
            end = report.find('\n', start);
            const std::string line = report.substr(start, end - start);
            // Entries and totals are printed in the same report but are no messages, so only lines
            // with one of the two markers are judged.
            if (line.find("FEHLER: ") == std::string::npos && line.find("Hinweis: ") == std::string::npos) continue;
            ++messages;
            EXPECT_TRUE(line.ends_with('.')) << line;
            EXPECT_FALSE(line.ends_with("..")) << line;
        }
        // Without this a report that holds no message at all would pass unnoticed.
        EXPECT_GT(messages, 0u);
    }
}

// The loader's own count of every item in the file, without its limit, is
// what the one pass over the file must find.
TEST(ListCheck, CountsTheItemsPastTheLimitAsTheLoaderWouldReadThem)
{
    Waiter waiter;
    using namespace std::string_literals;
    // The rows gather what makes counting hard: quoted commas and line ends, a quote left open, a
    // byte order mark, code 0 between CR and LF, lone CRs and LFs, empty items and text after the
    // end mark. The s suffix keeps the zero bytes, at which a plain literal would end.
    const std::string cases[] = {
        "a,b\r\nc\r\n",
        "\"quoted,\r\nover lines\",b\r\n\"open",
        "\xEF\xBB\xBF\"Hund, Katze\",ä\r\nb\n",
        "ä\r\x00\nb\nc\n"s,
        "a\r\x00\nb\nc\r\n"s,
        "a\rb\rc\r\n\r\n\r\n",
        "a\nb\nc\n",
        "ö\nü\rß\r\n,,\n",
        "a,b\x1A"
        "c,d\r\n",
        "a,\0b\r\n\"\0\",c"s,
    };
    for (const std::string& bytes : cases) {
        testing::TempDir dir;
        dir.write("lautschr.txt", bytes);
        WordList whole;
        // A limit of 1000 is far above what any row holds, so this count covers the whole file.
        loadWordList(whole, {"lautschr.txt", 1000}, dir.str(), waiter);
        WordList limited;
        loadWordList(limited, {"lautschr.txt", 1}, dir.str(), waiter);
        SCOPED_TRACE(bytes);
        // The scan gets the file and the encoding from a list loaded with a limit of 1, yet it
        // must count the items beyond that limit too.
        const ListScan scan = scanList(limited.file.descriptor(), limited.encoding, 1, "lautschr.txt");
        EXPECT_EQ(scan.items, whole.count());
    }
}

// The last column of each place is where the frame, the screen's edge or
// the next text on the row begins; one letter more is one too many.
TEST(ListCheck, NamesAnItemThatRunsPastItsPlaceWithTheColumnsItTakes)
{
    // An item is listed once for each place it does not fit, so a noun too long for two screens
    // gives {2, 2}.
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string bytes;
        Numbers items;  // that do not fit
        std::vector<std::string> reported;
    };
    const auto letters = [](std::size_t n) { return std::string(n, 'x'); };
    // A verb whose er form in the present perfect is `er` and the rest short.
    const auto verb = [](const std::string& er, const std::string& infinitive) {
        std::string bytes;
        // The third line holds items 13 to 18, so the er form in it is item 15; the infinitive
        // after the four lines is item 25.
        for (int tense = 0; tense < 4; ++tense) bytes += std::string("a,b,") + (tense == 2 ? er : "c") + ",d,e,f\r\n";
        return bytes + infinitive + "\r\n";
    };
    // The last column is start plus length minus 1: a noun of 48 letters from column 40 ends at
    // 87, with room to 79. The wrong-answer row starts at 37 and shows article, space and noun: 3
    // + 1 + 40 letters end at 80 and fit, 41 end at 81. The two comparison forms need two columns
    // between them, so 21 + 2 + 22 also end at 81. A noun of 17 letters only crosses the edge of
    // the task box, which is a note and does not enter overruns.
    const Case cases[] = {
        {"a noun of 48 letters",
         ExerciseKind::Articles,
         "der," + letters(48) + "\r\n",
         {2, 2},
         {"FEHLER: Eintrag Nr. 2 „xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…“ (48 Zeichen) steht auf dem "
          "Aufgabenbildschirm, Zeile 12, in den Spalten 40 bis 87; Platz ist in den Spalten 40 bis 79.",
          "auf dem Bildschirm „LEIDER FALSCH“, Zeile 16, in den Spalten 37 bis 88; Platz ist in den Spalten 37 bis 80.",
          "=> nicht brauchbar"}},
        {"a noun that only runs over the task box",
         ExerciseKind::Articles,
         "der," + letters(17) + "\r\n",
         {},
         {"Hinweis: Eintrag Nr. 2 „xxxxxxxxxxxxxxxxx“ (17 Zeichen) steht im Aufgabenkasten, Zeile 12, in den Spalten "
          "40 bis 56; Platz ist in den Spalten 40 bis 55. Er läuft über den Rand des Kastens.",
          "=> brauchbar"}},
        {"article and noun fill the wrong-answer row", ExerciseKind::Articles, "der," + letters(40) + "\r\n", {}, {}},
        {"a noun one too long for both rows",
         ExerciseKind::Articles,
         "der," + letters(41) + "\r\n",
         {2, 2},
         {"in den Spalten 40 bis 80;", "in den Spalten 37 bis 81;"}},
        {"an er form to the frame's last column", ExerciseKind::Conjugation, verb(letters(16), "gehen"), {}, {}},
        {"an er form onto the frame",
         ExerciseKind::Conjugation,
         verb(letters(17), "gehen"),
         {15},
         {"steht in der Verbesserung „Richtig: Er (Sie,Es) …“, Zeile 12, in den Spalten 64 bis 80"}},
        {"an infinitive up to the tense", ExerciseKind::Conjugation, verb("c", letters(22)), {}, {}},
        {"an infinitive into the tense", ExerciseKind::Conjugation, verb("c", letters(23)), {25}, {"vor „Zeit:“"}},
        {"a plural shown from the singular's column",
         ExerciseKind::SingularPlural,
         "Haus," + letters(43) + "\r\n",
         {2},
         {"Zeile 8 oder 12, in den Spalten 38 bis 80"}},
        {"a shown word centred to the frame", ExerciseKind::Opposites, letters(77) + ",a\r\n", {}, {}},
        {"a shown word centred onto the frame",
         ExerciseKind::Opposites,
         letters(78) + ",a\r\n",
         {1},
         {"in den Spalten 1 bis 78; Platz ist in den Spalten 2 bis 79"}},
        {"an answer typed from a short word's column",
         ExerciseKind::SpellingPuzzle,
         "Ab," + letters(42) + "\r\n",
         {2},
         {"als getippte Antwort, Zeile 12, in den Spalten 39 bis 80"}},
        {"both forms on the wrong-answer row",
         ExerciseKind::Comparison,
         "gut," + letters(21) + "," + letters(22) + "\r\n",
         {3},
         {"Eintrag Nr. 3", "in den Spalten 37 bis 81"}},
    };
    for (const Case& c : cases) {
        const ListCheck check = checkBytes(c.exercise, c.bytes);
        const std::string report = reportText(check);
        SCOPED_TRACE(std::string(c.name) + ":\n" + report);
        EXPECT_EQ(overrunItems(check), c.items);
        // An overrun is enough to make a list unusable; the note about the task box is not.
        EXPECT_EQ(check.notUsable(), !c.items.empty());
        for (const std::string& part : c.reported) EXPECT_NE(report.find(part), std::string::npos) << part;
    }
}

// The checker centres as the task screens do.
TEST(ListCheck, CentresAsTheTaskScreens)
{
    // Runs through odd and even lengths and on past the 80 columns of a row, so rounding and words
    // wider than the screen must agree as well.
    for (std::size_t length = 0; length <= 100; ++length)
        EXPECT_EQ(centredStart(length), centredColumn(length)) << length;
}

// A file far larger than any list is refused before it is read: a noun of
// 100 MiB would otherwise be held and reported whole.
TEST(ListCheck, RefusesAFileLargerThanAnyListWithoutReadingIt)
{
    Waiter waiter;
    testing::TempDir dir;
    const std::filesystem::path list = dir.path() / "artikel.txt";
    dir.write("artikel.txt", "der,");
    // Grows the four bytes to 100 MiB, 104857600 bytes, without writing them out; the added part
    // reads as zeros.
    std::filesystem::resize_file(list, std::uintmax_t{100} << 20);
    const ListCheck check = checkList(exerciseRowOf(ExerciseKind::Articles), dir.str(), waiter);
    const std::string report = reportText(check);
    SCOPED_TRACE(report);
    EXPECT_TRUE(check.notUsable());
    EXPECT_TRUE(check.items.empty());
    EXPECT_NE(report.find("FEHLER: Die Datei ist 104857600 Byte groß"), std::string::npos);
    // A short report shows that the contents were not copied into it.
    EXPECT_LT(report.size(), 1000u);
}

// A FIFO would hold the check until a writer came; a device may never end.
TEST(ListCheck, RefusesWhatIsNoRegularFile)
{
    Waiter waiter;
    testing::TempDir dir;
    // Must succeed before the test goes on: without the FIFO the check would meet a missing file
    // and prove nothing about special ones. Opening a FIFO to read normally blocks until a writer
    // opens it, so a checker that did so would hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir.path() / "artikel.txt").c_str(), 0600), 0);
    // The link shows that the target is what counts, not the directory entry.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "plural.txt");
    for (const ExerciseKind kind : {ExerciseKind::Articles, ExerciseKind::SingularPlural}) {
        const ListCheck check = checkList(exerciseRowOf(kind), dir.str(), waiter);
        const std::string report = reportText(check);
        SCOPED_TRACE(report);
        EXPECT_FALSE(check.regularFile);
        EXPECT_TRUE(check.notUsable());
        EXPECT_NE(report.find("FEHLER: Keine gewöhnliche Datei"), std::string::npos);
    }
}

// Stricter than being usable: a shipped list may not cause even a note. The search runs over the
// whole report, printed entries included, so neither marker word may occur in a list itself.
TEST(ListCheck, ShippedListsAreUsableAndClean)
{
    Waiter waiter;
    for (const ExerciseRow& exercise : exerciseRows()) {
        const ListCheck check = checkList(exercise, GRAMMATIKUS_WORDLIST_DIR, waiter);
        const std::string report = reportText(check);
        EXPECT_FALSE(check.notUsable()) << report;
        EXPECT_EQ(report.find("Hinweis"), std::string::npos) << report;
        EXPECT_EQ(report.find("FEHLER"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace grammatikus
