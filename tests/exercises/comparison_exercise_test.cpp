/*
 * Runs the comparison exercise on scripted input and checks its screens, its judging and its time
 * limit. Answers and keys are queued before run(), and the index each call returns later picks out
 * the screen shown at that input. Scores are read once the run is over.
 */
#include <gtest/gtest.h>

#include <string>

#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::textAt;
using testing::TrainerRig;

// The default list has a single entry, so the draw cannot change the task, and its limit is long
// enough to stay out of the way.
struct Comparison : TrainerRig {
    explicit Comparison(const std::string& bytes = "gut,besser,am besten\r\n", float seconds = 1000)
    {
        load(ExerciseKind::Comparison, bytes, seconds);
    }
};

TEST(ComparisonExercise, TheTaskScreen)
{
    Comparison t;
    const auto second = t.line("besser");
    const auto third = t.line("am besten");
    t.run();
    const Screen& s = t.at(second);
    EXPECT_TRUE(textAt(s, 6, 26, "Steigere folgendes Adjektiv !"));
    // "gut": 3 letters, 38.5 to the even 38.
    EXPECT_TRUE(textAt(s, 8, 38, "gut"));
    EXPECT_EQ(s.at(8, 38).attribute.foreground(), 15);
    EXPECT_TRUE(textAt(s, 10, 25, "╔" + testing::repeat("═", 30) + "╗"));
    EXPECT_TRUE(textAt(s, 11, 25, "║" + testing::repeat(testing::nbsp, 2) + "2.Form: "));
    EXPECT_TRUE(textAt(s, 13, 25, "╚" + testing::repeat("═", 30) + "╝"));
    EXPECT_TRUE(textAt(s, 14, 25, testing::repeat(testing::nbsp, 32))) << "a box of two inner rows";
    // The frame is at column 25, two blanks follow, and the eight characters of "2.Form: " fill
    // columns 28 to 35, so typing starts at 36.
    EXPECT_EQ(s.cursorColumn(), 36);
    // The status line still shows the count before this task; the score below, read after the run,
    // includes it.
    EXPECT_TRUE(textAt(s, 2, 2, "Aufgaben : 0 "));
    EXPECT_TRUE(textAt(t.at(third), 12, 28, "3.Form: "));
    EXPECT_EQ(t.score().right, 1);
    EXPECT_EQ(t.score().tasks, 1);
}

TEST(ComparisonExercise, TheTwoAnswersAreJudgedJoined)
{
    // Only the joined text counts: "c" and "def" give "cdef" just as "cd" and "ef" do. Outer
    // blanks are ignored, but an inner blank, swapped forms or a different case make it wrong.
    const struct {
        const char* second;
        const char* third;
        bool right;
    } cases[] = {
        {"cd", "ef", true},   {"c", "def", true},  {"cdef", "", true},  {" cd ", " ef", true},
        {"cd", "e f", false}, {"ef", "cd", false}, {"Cd", "ef", false}, {"", "", false},
    };
    for (const auto& c : cases) {
        Comparison t("ab,cd,ef\r\n");
        t.line(c.second);
        t.line(c.third);
        // Only a wrong answer waits for a key. Queued for a right one, it would be left over and
        // fail the check for an empty script.
        if (!c.right) t.key();
        t.run();
        EXPECT_EQ(t.score().right, c.right ? 1 : 0) << "'" << c.second << "' + '" << c.third << "'";
        EXPECT_EQ(t.score().wrong, c.right ? 0 : 1) << "'" << c.second << "' + '" << c.third << "'";
        EXPECT_TRUE(t.p.terminal.scriptEmpty());
    }
}

TEST(ComparisonExercise, AWrongFormShowsBothPairs)
{
    Comparison t;
    t.line("guter");
    t.line("am besten");
    const auto wrong = t.key();
    t.run();
    const Screen& s = t.at(wrong);
    EXPECT_TRUE(textAt(s, 16, 5, "Das richtige Ergebnis lautet:   besser, am besten")) << dump(s);
    // "besser, am besten" is 6 + 2 + 9 = 17 characters, so the comma and the blank are bright too.
    for (int column = 37; column < 37 + 17; ++column) EXPECT_EQ(s.at(16, column).attribute.foreground(), 15) << column;
    EXPECT_TRUE(textAt(s, 18, 5, "Du hattest als Antwort:         guter, am besten"));
    EXPECT_EQ(s.at(18, 37).attribute.foreground(), 7);
}

TEST(ComparisonExercise, TheLimitIsTestedOnlyAfterBothAnswers)
{
    Comparison t("gut,besser,am besten\r\n", 5);
    // The limit passes while the first form is typed; the second is still asked.
    t.line("besser", 6.0);
    const auto third = t.line("am besten");
    const auto late = t.key();
    t.run();
    EXPECT_TRUE(textAt(t.at(third), 12, 28, "3.Form: "));
    EXPECT_TRUE(textAt(t.at(late), 12, 31, "ZEITÜBERSCHREITUNG !"));
    // Both forms are correct, yet the late answer counts as a time error and not as right.
    EXPECT_EQ(t.score().timeErrors, 1);
    EXPECT_EQ(t.score().right, 0);
}

}  // namespace
}  // namespace grammatikus
