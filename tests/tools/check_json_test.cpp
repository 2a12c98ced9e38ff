/*
 * Checks the JSON an editor gets from the list checker and the meanings checker. Small files go
 * into a temporary folder and are checked there; the tests then compare either the places attached
 * to the findings or pieces of the JSON text. The JSON is also held against the plain report,
 * since both must tell the same story: an error in one means an unusable list in the other, and
 * the meanings messages agree word for word. The last test covers string escaping by itself.
 */
#include "tools/check_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"
#include "tools/list_check.h"

namespace grammatikus {
namespace {

using Numbers = std::vector<std::size_t>;

// A finding without its text: severity and places are compared here, while the wording is left to
// the tests that look at the JSON and the report.
struct Placed {
    Finding::Severity severity;
    Numbers lines;
    Numbers items;
    bool operator==(const Placed&) const = default;
};

// Lets the test framework print a mismatch in words instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Placed& placed)
{
    out << (placed.severity == Finding::Severity::Refusal ? "refusal" : "note") << " lines";
    for (const std::size_t line : placed.lines) out << ' ' << line;
    out << " items";
    for (const std::size_t item : placed.items) out << ' ' << item;
    return out;
}

std::string cp437(std::string_view utf8)
{
    return Cp437Text::fromUtf8(utf8).bytes();
}

constexpr auto refusal = Finding::Severity::Refusal;
constexpr auto note = Finding::Severity::Note;

// An editor shows each message beside what it concerns: the places must be
// the lines and items the message names.
TEST(CheckJson, EveryMessageCarriesTheLinesAndItemsItConcerns)
{
    struct Case {
        const char* name;
        ExerciseKind exercise;
        std::string bytes;  // as stored
        std::vector<Placed> findings;
    };
    const Case cases[] = {
        {"good list", ExerciseKind::Articles, cp437("der,Hund\r\ndie,Tür\r\n"), {}},
        {"item past its place",
         ExerciseKind::Articles,
         "der,Hund\r\ndie," + std::string(80, 'x') + "\r\n",
         // On the task's screen and on the wrong answer's.
         {{refusal, {2}, {4}}, {refusal, {2}, {4}}}},
        {"tab in an answer",
         ExerciseKind::Opposites,
         "gut,schlecht\r\nalt,\tjung\r\n",
         {{refusal, {2}, {4}}, {note, {2}, {}}}},
        {"empty items", ExerciseKind::Articles, "der,Hund\r\n,Katze\r\ndas,\r\n", {{note, {}, {3, 6}}}},
        {"rest of no entry",
         ExerciseKind::Comparison,
         cp437("gut,besser,am besten\r\nschön,schöner\r\n"),
         {{note, {}, {4, 5}}}},
        {"a comma missing",
         ExerciseKind::Articles,
         "der,Hund\r\ndie,Katze\r\ndas,Haus\r\nder Baum\r\ndie,Tuer\r\n",
         {{note, {}, {9}}, {refusal, {4}, {}}}},
        {"a UTF-8 line in a CP437 list",
         ExerciseKind::Articles,
         cp437("der,Bär\r\n") + "die,Tür\r\n",
         {{refusal, {2}, {}}}},
        {"line feeds alone", ExerciseKind::Opposites, "gut,schlecht\nalt,jung\nklein,gross\r\n", {{note, {1, 2}, {}}}},
        {"no complete entry", ExerciseKind::Articles, "der\r\n", {{refusal, {}, {}}, {note, {}, {1}}}},
        {"missing", ExerciseKind::Articles, "", {{refusal, {}, {}}}},
    };
    Waiter waiter;
    for (const Case& c : cases) {
        testing::TempDir dir;
        const ExerciseRow& exercise = exerciseRowOf(c.exercise);
        // Empty bytes stand for a file that does not exist, so this table cannot express a list
        // that exists but is empty.
        if (!c.bytes.empty()) dir.write(exercise.wordList.fileName, c.bytes);
        const ListCheck check = checkList(exercise, dir.str(), waiter);
        SCOPED_TRACE(std::string(c.name) + ": " + c.bytes + "\n" + reportText(check));
        std::vector<Placed> placed;
        bool refused = false;
        for (const Finding& finding : findingsOf(check)) {
            placed.push_back({finding.severity, finding.places.lines, finding.places.items});
            refused = refused || finding.severity == refusal;
        }
        EXPECT_EQ(placed, c.findings);
        // What the report calls an error is what makes the list unusable.
        EXPECT_EQ(refused, check.notUsable());
    }
}

TEST(CheckJson, ListsTheShapeTheItemsAndTheMessages)
{
    Waiter waiter;
    testing::TempDir dir;
    // The quoted comma keeps "ja, gern" as item 3. The tab therefore belongs to item 4, the second
    // half of a pair and so an answer, which makes the list unusable.
    dir.write("gegensa.txt", cp437("groß,klein\r\n\"ja, gern\",\tnein\r\n"));
    const ListCheck check = checkList(exerciseRowOf(ExerciseKind::Opposites), dir.str(), waiter);
    const std::string json = checksAsJson(std::vector<ListCheck>{check});
    SCOPED_TRACE(json);
    // The parts are looked up one by one, so neither their order nor what stands between them is
    // tested.
    const std::string parts[] = {
        R"({"usable":false,"lists":[{"file":"gegensa.txt","title":"Gegensätze","entrySize":2,"itemLimit":20,)",
        R"("answerPlaces":[2],"found":true,"encoding":"cp437","entries":2,"usable":false,)",
        // A tab is a tab, not the glyph the screen shows for it.
        R"("items":["groß","klein","ja, gern","\u0009nein"],"itemLines":[1,1,2,2],)",
        R"({"severity":"refuse","text":"Zeile 2: In der Antwort Nr. 4 steht ein Tabulator (auf dem Bildschirm ○); )"
        R"(so lässt sie sich nicht eintippen.","lines":[2],"items":[4]})",
        R"({"severity":"warn","text":"Zeile 2: Tabulator (steht als ○ auf dem Bildschirm).","lines":[2],"items":[]})",
        "]}],\"meanings\":null}\n",
    };
    for (const std::string& part : parts) EXPECT_NE(json.find(part), std::string::npos) << part;
}

// Each message of the meanings with the line and the cell it concerns, the
// same words as the report, and every word an editor would offer a row for.
TEST(CheckJson, PlacesTheMeaningsMessagesAtTheirLinesAndCells)
{
    testing::TempDir dir;
    dir.write(kMeaningsFileName, "wort\ten\tEN\tx_y\nHund\tdog\n\tcat\tc\tc\nHund\thound\th\th\n");
    const MeaningsCheck meanings = checkMeanings(dir.str(), {{"Hund", "Katze", "Maus"}, true});
    const std::string json = checksAsJson({}, meanings);
    SCOPED_TRACE(json);
    // Columns count from 1 with the word column included, so "x_y" is column 4. The column is null
    // where a message concerns a whole row or the whole file. Faulty headings still appear among
    // the languages.
    const std::string parts[] = {
        R"({"usable":true,"lists":[],"meanings":{"usable":false,"languages":["en","EN","x_y"],"rows":2,)",
        R"("withoutRow":["Katze","Maus"],"notAsked":[],"messages":[)",
        R"({"severity":"refuse","text":"Spalte „x_y“ der ersten Zeile ist kein Sprachkürzel (etwa en, tr, ar, kmr, )"
        R"(pt-BR).","lines":[1],"column":4},)",
        R"({"severity":"refuse","text":"Die Sprache „EN“ steht zweimal in der ersten Zeile.","lines":[1],"column":3},)",
        R"({"severity":"refuse","text":"Zeile 2: 2 Spalten statt 4 wie in der ersten Zeile (fehlt ein Tabulator, oder )"
        R"(ist einer zu viel?).","lines":[2],"column":null},)",
        R"({"severity":"refuse","text":"Zeile 3: kein Wort in der ersten Spalte.","lines":[3],"column":1},)",
        R"({"severity":"refuse","text":"Zeile 4: „Hund“ steht schon in Zeile 2; jedes Wort hat eine Zeile.",)"
        R"("lines":[4],"column":1},)",
        R"({"severity":"warn","text":"2 gefragte Wörter ohne Zeile (die Klassenseite zeigt dort keine Bedeutung): )"
        R"(Katze, Maus.","lines":[],"column":null}]}})",
    };
    for (const std::string& part : parts) EXPECT_NE(json.find(part), std::string::npos) << part;
    // The same messages as the report, word for word.
    const std::string report = meaningsReportText(meanings);
    // The report may add a prefix or a line number around a message, but it must contain the text
    // unchanged.
    for (const MeaningsFinding& finding : meaningsFindingsOf(meanings))
        EXPECT_NE(report.find(finding.text), std::string::npos) << finding.text;
}

TEST(CheckJson, EscapesWhatAJsonStringCannotHold)
{
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"Hund", R"("Hund")"},       {R"(sagt "ja")", R"("sagt \"ja\"")"},
        {R"(a\b)", R"("a\\b")"},     {"\r\n\x01\x7F", R"("\u000d\u000a\u0001\u007f")"},
        {"Tür – ½", R"("Tür – ½")"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace grammatikus
