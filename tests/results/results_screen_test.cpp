/*
 * Runs the results screen against a scripted keyboard and a capturing printer. Answers are queued
 * before show() runs, since a wait for a key that is not in the script throws. Afterwards the
 * tests look back at the screen as it stood when a chosen key was read, and at the jobs the
 * printer received. N leaves at once, J asks for a name and prints, and a failed print leads back
 * to the question.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"
#include "printing/report.h"
#include "results/results_screen.h"
#include "trainer_fixture.h"

namespace grammatikus {
namespace {

using testing::repeat;
using testing::textAt;

// The lines of a report as the paper shows them.
std::vector<std::string> paperLines(const Cp437Text& job)
{
    std::vector<std::string> lines;
    const std::string& bytes = job.bytes();
    for (std::size_t start = 0; start < bytes.size();) {
        const auto end = bytes.find("\r\n", start);
        // A rest without CRLF is dropped, so a report cut short shows up as a wrong line count.
        if (end == std::string::npos) break;
        lines.push_back(Cp437Text::fromBytes(bytes.substr(start, end - start)).toUtf8());
        start = end + 2;
    }
    return lines;
}

class ResultsScreen : public testing::TrainerFixture {
protected:
    void show() { showResults(p.console, p.printer, score, "Artikel bestimmen"_cp437); }

    // The counts add up: 7 right, 2 wrong and 1 Z-Fehler make 10, and 7 of 10 is 70 %.
    const ScoreBoard score{10, 7, 2, 1, 70};
};

TEST_F(ResultsScreen, ShowsTheScoreAndLeavesOnN)
{
    const auto question = line("N");
    show();
    const Screen& s = at(question);
    EXPECT_TRUE(textAt(s, 4, 1, "                            Ü B U N G S E N D E !"));
    const std::string nb(testing::nbsp);
    // The box is 76 columns wide; the four blanks after it reach column 80.
    EXPECT_TRUE(textAt(s, 5, 1, nb + nb + "┌" + repeat("─", 72) + "┐    "));
    EXPECT_TRUE(textAt(s, 16, 1, nb + nb + "└" + repeat("─", 72) + "┘"));
    EXPECT_TRUE(textAt(s, 7, 22, "░░Dein aktueller Leistungsstand !░"));
    EXPECT_TRUE(textAt(s, 10, 10, "AUFGABEN: 10      RICHTIG: 7      FALSCH: 2      Z-Fehler: 1 ░"));
    EXPECT_TRUE(textAt(s, 12, 17, "░ 70 % aller Aufgaben hast du richtig gelöst !░"));
    // The text above starts in column 17, so 18 to 21 hold " 70 " and 22 the percent sign: the
    // number blinks with its blanks, the sign does not.
    for (int column : {18, 19, 20, 21}) EXPECT_TRUE(s.at(12, column).attribute.blink()) << column;
    EXPECT_FALSE(s.at(12, 22).attribute.blink());
    EXPECT_TRUE(textAt(s, 14, 15, "Trainierte Übung:    Artikel bestimmen░"));
    EXPECT_TRUE(textAt(s, 21, 8, "Drucken (J/N)"));
    // The question's 13 characters fill columns 8 to 20.
    EXPECT_EQ(s.cursorColumn(), 21);
    EXPECT_TRUE(p.printer.jobs.empty());
}

TEST_F(ResultsScreen, AnyOtherAnswerAsksAgainOnAFreshScreen)
{
    std::vector<std::size_t> again;
    // The whole line counts, not its first letter: "ja" and "jj" are refused, as is Enter alone.
    for (const char* answer : {"x", "ja", "", "jj"}) {
        line(answer);
        // Taken after the refused answer is queued, this is the index of the next answer's first
        // key, so at() gives the screen drawn after the refusal.
        again.push_back(p.terminal.queued());
    }
    line("n");
    show();
    for (std::size_t key : again) {
        // The two blanks cover columns 21 and 22, where a two-letter answer would have stood.
        EXPECT_TRUE(textAt(at(key), 21, 8, "Drucken (J/N)  ")) << "nothing typed is left";
        EXPECT_TRUE(textAt(at(key), 10, 10, "AUFGABEN: 10 "));
    }
    EXPECT_TRUE(p.printer.jobs.empty());
}

TEST_F(ResultsScreen, JAsksForTheNameAndPrintsOneJob)
{
    // Blanks around the letter and its case do not matter. No answer follows the name, because a
    // successful print ends the screen.
    line("  j ");
    const auto name = line("Anna Schmidt");
    show();
    EXPECT_TRUE(textAt(at(name), 22, 1, "Gib bitte Deinen Namen ein:"));
    EXPECT_EQ(at(name).cursorColumn(), 28);
    ASSERT_EQ(p.printer.jobs.size(), 1u);
    // The report of this run: the name, the date of the clock, the score and the title.
    const auto lines = paperLines(p.printer.jobs[0]);
    ASSERT_EQ(lines.size(), 22u);
    // 4 blanks, 12 characters and 28 blanks again put the date part in column 45.
    EXPECT_EQ(lines[0], "    Anna Schmidt" + std::string(28, ' ') + "Übung  vom: 24.05.1992");
    const std::string nb(testing::nbsp);
    EXPECT_EQ(lines[5], nb + nb + "│" + repeat("░", 6) + "AUFGABEN: 10   RICHTIG: 7    FALSCH: 2     Z-Fehler: 1 " +
                            repeat("░", 11) + "│");
    EXPECT_EQ(lines[8], nb + nb + "│" + repeat("░", 8) + "  70     % aller Aufgaben hast du richtig gelöst ! " +
                            repeat("░", 13) + "│");
    EXPECT_EQ(lines[11], std::string(14, ' ') + "Trainierte Übung:   Artikel bestimmen");
}

TEST_F(ResultsScreen, APrinterThatCannotPrintLosesNothing)
{
    p.printer.failWith = "Kein Drucker erreichbar.";
    line("J");
    line("Anna");
    // The failure brings the question back, so the script needs one more answer to get out.
    const auto again = line("N");
    show();
    const Screen& s = at(again);
    EXPECT_TRUE(textAt(s, 18, 8, "Drucken nicht möglich: Kein Drucker erreichbar."));
    EXPECT_TRUE(textAt(s, 10, 10, "AUFGABEN: 10 "));
    EXPECT_TRUE(textAt(s, 21, 8, "Drucken (J/N)"));
    EXPECT_TRUE(p.printer.jobs.empty());
    // The whole report was handed over, and its run is still on the screen.
    ASSERT_EQ(p.printer.handed.size(), 1u);
    EXPECT_EQ(paperLines(p.printer.handed[0]).size(), 22u);
}

TEST_F(ResultsScreen, PrintingWorksOnTheSecondTry)
{
    p.printer.failWith = "Papier fehlt.";
    line("j");
    line("Anna");
    line("j");
    line("Anna");
    std::vector<Screen> whilePrinting;
    p.printer.onPrint = [&] {
        whilePrinting.push_back(p.terminal.shown);
        // The paper is back in for the second try.
        if (whilePrinting.size() == 2) p.printer.failWith.reset();
    };
    show();
    EXPECT_EQ(p.printer.jobs.size(), 1u);
    // While each job is on its way the pupil is told so, and the failure of
    // the first try is no longer shown during the second.
    ASSERT_EQ(whilePrinting.size(), 2u);
    for (const Screen& s : whilePrinting) {
        // 42 characters and 31 blanks run from column 8 to 80, so any rest of the failure message
        // on this row would show.
        EXPECT_TRUE(textAt(s, 18, 8, "Der Ausdruck ist unterwegs zum Drucker ..." + std::string(31, ' ')))
            << testing::dump(s);
        EXPECT_TRUE(textAt(s, 19, 8, std::string(72, ' '))) << testing::dump(s);
        EXPECT_TRUE(textAt(s, 10, 10, "AUFGABEN: 10 "));
    }
}

}  // namespace
}  // namespace grammatikus
