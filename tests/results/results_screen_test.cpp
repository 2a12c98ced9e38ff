#include <gtest/gtest.h>

#include <string>

#include "text/cp437.h"
#include "results/report.h"
#include "results/results_screen.h"
#include "trainer_fixture.h"

namespace grammatikus {
namespace {

using testing::repeat;
using testing::textAt;

class ResultsScreen : public testing::TrainerFixture {
protected:
    ResultsScreen()
    {
        loadArticles("der,Hund\r\n");
        trainer.score = ScoreBoard{10, 7, 2, 1, 70};
        trainer.settings.subChoice = 3;
    }
    void expectLeft()
    {
        EXPECT_EQ(trainer.score.tasks, 0);
        EXPECT_EQ(trainer.score.right, 0);
        EXPECT_EQ(trainer.score.wrong, 0);
        EXPECT_EQ(trainer.score.timeErrors, 0);
        EXPECT_EQ(trainer.score.percentRight, 0);
        EXPECT_EQ(trainer.settings.subChoice, 0);
        EXPECT_FALSE(trainer.wordList.file.isOpen());
        EXPECT_EQ(trainer.settings.title, "Artikel bestimmen"_cp437);
    }
};

TEST_F(ResultsScreen, ShowsTheScoreAndLeavesOnN)
{
    const auto question = line("N");
    showResults(trainer);
    const Screen& s = at(question);
    EXPECT_TRUE(textAt(s, 4, 1, "                            Ü B U N G S E N D E !"));
    const std::string nb(testing::nbsp);
    EXPECT_TRUE(textAt(s, 5, 1, nb + nb + "┌" + repeat("─", 72) + "┐    "));
    EXPECT_TRUE(textAt(s, 16, 1, nb + nb + "└" + repeat("─", 72) + "┘"));
    EXPECT_TRUE(textAt(s, 7, 22, "░░Dein aktueller Leistungsstand !░"));
    EXPECT_TRUE(textAt(s, 10, 10, "AUFGABEN: 10      RICHTIG: 7      FALSCH: 2      Z-Fehler: 1 ░"));
    EXPECT_TRUE(textAt(s, 12, 17, "░ 70 % aller Aufgaben hast du richtig gelöst !░"));
    for (int column : {18, 19, 20, 21}) EXPECT_TRUE(s.at(12, column).attribute.blink()) << column;
    EXPECT_FALSE(s.at(12, 22).attribute.blink());
    EXPECT_TRUE(textAt(s, 14, 15, "Trainierte Übung:    Artikel bestimmen░"));
    EXPECT_TRUE(textAt(s, 21, 8, "Drucken (J/N)"));
    EXPECT_EQ(s.cursorColumn(), 21);
    EXPECT_TRUE(p.printer.jobs.empty());
    expectLeft();
}

TEST_F(ResultsScreen, AnyOtherAnswerAsksAgainOnAFreshScreen)
{
    std::vector<std::size_t> again;
    for (const char* answer : {"x", "ja", "", "jj"}) {
        line(answer);
        again.push_back(p.terminal.queued());
    }
    line("n");
    showResults(trainer);
    for (std::size_t key : again) {
        EXPECT_TRUE(textAt(at(key), 21, 8, "Drucken (J/N)  ")) << "nothing typed is left";
        EXPECT_TRUE(textAt(at(key), 10, 10, "AUFGABEN: 10 "));
    }
    EXPECT_TRUE(p.printer.jobs.empty());
    expectLeft();
}

TEST_F(ResultsScreen, JAsksForTheNameAndPrintsOneJob)
{
    line("  j ");
    const auto name = line("Anna Schmidt");
    showResults(trainer);
    EXPECT_TRUE(textAt(at(name), 22, 1, "Gib bitte Deinen Namen ein:"));
    EXPECT_EQ(at(name).cursorColumn(), 28);
    ASSERT_EQ(p.printer.jobs.size(), 1u);
    const Cp437Text& job = p.printer.jobs[0];
    EXPECT_EQ(job, buildReport(ScoreBoard{10, 7, 2, 1, 70}, "Artikel bestimmen"_cp437, "Anna Schmidt"_cp437, "05-24-1992"));
    expectLeft();
}

TEST_F(ResultsScreen, APrinterThatCannotPrintLosesNothing)
{
    p.printer.failWith = "Kein Drucker erreichbar.";
    line("J");
    line("Anna");
    const auto again = line("N");
    showResults(trainer);
    const Screen& s = at(again);
    EXPECT_TRUE(textAt(s, 18, 8, "Drucken nicht möglich: Kein Drucker erreichbar."));
    EXPECT_TRUE(textAt(s, 10, 10, "AUFGABEN: 10 "));
    EXPECT_TRUE(textAt(s, 21, 8, "Drucken (J/N)"));
    EXPECT_TRUE(p.printer.jobs.empty());
    expectLeft();
}

TEST_F(ResultsScreen, PrintingWorksOnTheSecondTry)
{
    p.printer.failWith = "Papier fehlt.";
    line("j");
    line("Anna");
    p.terminal.onRead = [&] {
        if (p.terminal.keysLeft() == 6) p.printer.failWith.reset();
    };
    line("j");
    line("Anna");
    std::vector<Screen> whilePrinting;
    p.printer.onPrint = [&] { whilePrinting.push_back(p.terminal.shown); };
    showResults(trainer);
    EXPECT_EQ(p.printer.jobs.size(), 1u);
    expectLeft();
    // While each job is on its way the pupil is told so, and the failure of
    // the first try is no longer shown during the second.
    ASSERT_EQ(whilePrinting.size(), 2u);
    for (const Screen& s : whilePrinting) {
        EXPECT_TRUE(textAt(s, 18, 8, "Der Ausdruck ist unterwegs zum Drucker ..." + std::string(31, ' '))) << testing::dump(s);
        EXPECT_TRUE(textAt(s, 19, 8, std::string(72, ' '))) << testing::dump(s);
        EXPECT_TRUE(textAt(s, 10, 10, "AUFGABEN: 10 "));
    }
}

}  // namespace
}  // namespace grammatikus
