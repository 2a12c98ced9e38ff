/*
 * Plays whole article tasks on a fake platform, from the task screen through the typed answer to
 * the verdict, and reads the outcome from the score board. Everything a task will read must be
 * scripted before runTask: first the line, then a key for a wrong or late verdict, which waits for
 * one. The table tests build a new rig for each case, so that the counts start from zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "evaluation/verdicts.h"
#include "exercises/exercise_screen.h"
#include "trainer_fixture.h"

namespace grammatikus {
namespace {

using testing::textAt;

class ArticleTask : public testing::TrainerFixture {
protected:
    // One task from the task screen to its verdict; true when judged right.
    bool answer(const std::string& typed, double after = 0)
    {
        line(typed, after);
        p.terminal.press(Key::character(' '));  // for a wrong or late verdict
        rig.runTask(articles);
        return score().right == 1;
    }
};

TEST_F(ArticleTask, AnswersAreJudgedLetterForLetter)
{
    // Upper and lower case count, and so does a blank inside the word. Outer blanks and quotes are
    // gone before the comparison, and an empty answer is judged wrong instead of being asked for
    // again.
    const struct {
        const char* item;
        const char* typed;
        bool right;
    } cases[] = {
        {"der", "der", true}, {"der", "Der", false}, {"der", "  der  ", true}, {"Die", "die", false},
        {"Die", "Die", true}, {"der", "", false},    {"das", "\"das\"", true}, {"der", "de r", false},
    };
    for (const auto& c : cases) {
        testing::TrainerRig r;
        const Exercise& exercise = r.load(ExerciseKind::Articles, std::string(c.item) + ",Hund\r\n");
        r.line(c.typed);
        // Pressed in every case, though only a wrong verdict waits for it; after a right answer it
        // may stay unread, so this test doesn't check that the script is empty.
        r.key();
        r.runTask(exercise);
        const ScoreBoard& t = r.score();
        EXPECT_EQ(t.right == 1, c.right) << c.item << " / " << c.typed;
        EXPECT_EQ(t.wrong == 1, !c.right) << c.item << " / " << c.typed;
        EXPECT_EQ(t.tasks, 1);
    }
}

TEST_F(ArticleTask, TheTaskScreenAndTypingOverTheNoun)
{
    // The list is in code page 437, where \x84 is the ä. The literal is split because a hex escape
    // takes in every hex digit that follows and would swallow the d and c of "dchen".
    loadArticles("das,M\x84"
                 "dchen\r\n");
    p.terminal.recordFrames = true;
    // The returned number marks the read of the line's first key: the screen at first is the one
    // before typing, and the one at first + 5 shows all five letters.
    const auto first = line("dasxy");
    p.terminal.press(Key::character(' '));
    rig.runTask(articles);
    EXPECT_EQ(p.random.seedCount, 1u) << "every task seeds the random numbers from the clock";
    EXPECT_EQ(p.random.lastSeed, 36000u * 1000u);
    const Screen& s = at(first);
    EXPECT_TRUE(textAt(s, 6, 24, " Setze die fehlenden Artikel ein !"));
    EXPECT_TRUE(textAt(s, 8, 24, "          der - die - das         "));
    EXPECT_TRUE(textAt(s, 12, 25, "║" + testing::repeat(testing::nbsp, 14) + "Mädchen"));
    EXPECT_EQ(s.cursorRow(), 12);
    EXPECT_EQ(s.cursorColumn(), 36);
    // The status line counts the tasks before this one.
    EXPECT_TRUE(textAt(s, 2, 2, "Aufgaben : 0 "));
    // A longer answer writes over the noun on the screen only.
    const Screen& typed = at(first + 5);
    // The answer starts in column 36 and the noun in column 40, so the fifth letter covers the M.
    EXPECT_TRUE(textAt(typed, 12, 36, "dasxyädchen"));
    EXPECT_EQ(list.item(2), "Mädchen"_cp437);
}

TEST_F(ArticleTask, TheTimeLimitIsTestedOnRoundedWholeSeconds)
{
    // A task is late when the rounded seconds exceed the allowance, which itself is not rounded.
    // With 7.5 allowed, 7.4 becomes 7 and passes, while 7.5 becomes 8 and is late; with -1 even 0
    // seconds are too many.
    const struct {
        float allowed;
        double taken;
        bool late;
    } cases[] = {
        {10, 10.4, false},     {10, 10.5, true},     {10, 10.0, false},  {5, 5.4, false},
        {5, 5.5, true},        {-1, 0.0, true},      {7.5f, 7.4, false}, {7.5f, 7.5, true},
        {1000, 1000.4, false}, {1000, 1000.5, true}, {0.4f, 0.4, false}, {0.4f, 0.6, true},
    };
    for (const auto& c : cases) {
        testing::TrainerRig r;
        r.load(ExerciseKind::Articles, "der,Hund\r\n", c.allowed);
        r.line("der", c.taken);
        // Only a late verdict gets a key. The empty script at the end shows that it was read, and
        // that a right answer asks for none.
        if (c.late) r.key();
        r.runTask(articles);
        const ScoreBoard& t = r.score();
        EXPECT_EQ(t.timeErrors, c.late ? 1 : 0) << c.allowed << " s allowed, " << c.taken << " s taken";
        EXPECT_EQ(t.right, c.late ? 0 : 1) << c.allowed << " / " << c.taken;
        EXPECT_EQ(t.tasks, 1);
        EXPECT_EQ(t.percentRight, c.late ? 0 : 100);
        EXPECT_TRUE(r.p.terminal.scriptEmpty());
    }
}

TEST_F(ArticleTask, ARejectedLineKeepsTheStopwatchRunning)
{
    loadArticles("der,Hund\r\n", 5);
    // Each line takes 3 s, within the 5 allowed, but together they make 6. If the second asking
    // restarted the stopwatch, the task would pass.
    line("der,die", 3.0);
    line("der", 3.0);
    key();
    rig.runTask(articles);
    EXPECT_EQ(score().timeErrors, 1);
}

}  // namespace
}  // namespace grammatikus
