#include "tools/list_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace grammatikus {
namespace {

using Numbers = std::vector<std::size_t>;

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

struct ControlSeen {
    std::size_t line;
    unsigned code;
    bool operator==(const ControlSeen&) const = default;
};

std::vector<ControlSeen> controlsOf(const ListCheck& check)
{
    std::vector<ControlSeen> seen;
    for (const ControlCharacter& c : check.controls) seen.push_back({c.line, c.code});
    return seen;
}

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
    const std::string longWord(79, 'x');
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
         false,
         {"Leere Einträge: Nr. 2.", "       1  gut | (leer)\n", "nicht mehr mittig): Eintrag Nr. 3."}},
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
        if (!c.missing) dir.write(exercise.wordList.fileName, c.bytes);
        const ListCheck check = checkList(exercise, dir.str(), waiter);
        const std::string report = reportText(check);
        SCOPED_TRACE(std::string(c.name) + ": " + c.bytes + "\n" + report);
        EXPECT_EQ(check.notFound, c.missing);
        EXPECT_EQ(check.entries, c.entries);
        EXPECT_EQ(check.itemsOfNoEntry, c.itemsOfNoEntry);
        EXPECT_EQ(check.itemsPastLimit, c.itemsPastLimit);
        EXPECT_EQ(check.emptyItems, c.emptyItems);
        EXPECT_EQ(check.tooLongToCentre, c.tooLong);
        EXPECT_EQ(check.joinedLines, c.joinedLines);
        EXPECT_EQ(controlsOf(check), c.controls);
        EXPECT_EQ(check.encoding, c.encoding);
        EXPECT_EQ(check.blocksExercise(), c.blocks);
        for (const std::string& part : c.reported) EXPECT_NE(report.find(part), std::string::npos) << part;
    }
}

TEST(ListCheck, ShippedListsAreUsableAndClean)
{
    Waiter waiter;
    for (const ExerciseRow& exercise : exerciseRows()) {
        const ListCheck check = checkList(exercise, GRAMMATIKUS_WORDLIST_DIR, waiter);
        const std::string report = reportText(check);
        EXPECT_FALSE(check.blocksExercise()) << report;
        EXPECT_EQ(report.find("Hinweis"), std::string::npos) << report;
        EXPECT_EQ(report.find("FEHLER"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace grammatikus
