/*
 * Builds reports from fixed scores and holds them against rows written out by hand. Each test
 * gives buildReport a ScoreBoard, a title, a name and a month-day-year date, and paperLines cuts
 * the result at CRLF and turns it into UTF-8 for the comparison. The first test pins the whole
 * page, the other two what happens when a name or the counts outgrow their room.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"
#include "fake_platform.h"
#include "printing/report.h"

namespace grammatikus {
namespace {

using testing::repeat;

// The report's lines as UTF-8; fails when a line does not end in CRLF.
std::vector<std::string> paperLines(const Cp437Text& text)
{
    const std::string& report = text.bytes();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < report.size()) {
        const auto end = report.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "the last line has no CRLF";
        // The expectation above does not stop the function, and npos + 2 would wrap round to 1 and
        // start the loop over without end.
        if (end == std::string::npos) break;
        const std::string line = report.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
            << "a bare CR or LF in: " << Cp437Text::fromBytes(line).toUtf8();
        lines.push_back(Cp437Text::fromBytes(line).toUtf8());
        start = end + 2;
    }
    return lines;
}

// Must stand before plainRow, which is built from it. A plain row is 2 + 1 + 72 + 1 = 76 columns
// wide.
const std::string nb(testing::nbsp);
const std::string plainRow = nb + nb + "│" + repeat("░", 72) + "│";

TEST(Report, TwentyTwoLinesLineForLine)
{
    const ScoreBoard score{10, 7, 2, 1, 70};
    const auto lines = paperLines(buildReport(score, "Artikel bestimmen"_cp437, "Anna"_cp437, "05-24-1992"));
    const std::vector<std::string> expected = {
        "    Anna" + std::string(36, ' ') + "Übung  vom: 24.05.1992",
        nb + nb + "┌" + repeat("─", 72) + "┐",
        plainRow,
        nb + nb + "│" + repeat("░", 20) + "DEIN AKTUELLER LEISTUNGSSTAND !" + repeat("░", 21) + "│",
        plainRow,
        nb + nb + "│" + repeat("░", 6) + "AUFGABEN: 10   RICHTIG: 7    FALSCH: 2     Z-Fehler: 1 " + repeat("░", 11) +
            "│",
        plainRow,
        plainRow,
        nb + nb + "│" + repeat("░", 8) + "  70     % aller Aufgaben hast du richtig gelöst ! " + repeat("░", 13) + "│",
        plainRow,
        nb + nb + "└" + repeat("─", 72) + "┘",
        std::string(14, ' ') + "Trainierte Übung:   Artikel bestimmen",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
    };
    // Stops here on a wrong count, since the loop indexes lines by the size of expected.
    ASSERT_EQ(lines.size(), 22u);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(Report, ALongNamePushesTheDateToTheNextLine)
{
    const ScoreBoard score{1, 1, 0, 0, 100};
    const std::string fits(40, 'x');  // ends in column 44
    const std::string reaches(41, 'y');  // ends in column 45
    auto lines = paperLines(buildReport(score, "T"_cp437, Cp437Text::fromBytes(fits), "12-01-2026"));
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "    " + fits + "Übung  vom: 01.12.2026");

    lines = paperLines(buildReport(score, "T"_cp437, Cp437Text::fromBytes(reaches), "12-01-2026"));
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "    " + reaches);
    EXPECT_EQ(lines[1], std::string(44, ' ') + "Übung  vom: 01.12.2026");
    // A no-break space takes two bytes in UTF-8, so four bytes are the two that open the box, now
    // one line lower.
    EXPECT_EQ(lines[2].substr(0, 4), nb + nb);
}

TEST(Report, WideCountsMoveOnlyTheRightEdgeOfTheCountLine)
{
    const ScoreBoard score{1000, 1000, 1000, 1000, 100};
    const auto lines = paperLines(buildReport(score, "T"_cp437, "N"_cp437, "01-02-2003"));
    // Four digits in every count: the box edge moves three columns right.
    EXPECT_EQ(lines[5], nb + nb + "│" + repeat("░", 6) + "AUFGABEN: 1000 RICHTIG: 1000 FALSCH: 1000  Z-Fehler: 1000 " +
                            repeat("░", 11) + "│");
    EXPECT_EQ(lines[8], nb + nb + "│" + repeat("░", 8) + "  100    % aller Aufgaben hast du richtig gelöst ! " +
                            repeat("░", 13) + "│");
}

}  // namespace
}  // namespace grammatikus
