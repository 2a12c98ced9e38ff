#include <gtest/gtest.h>

#include <string>

#include "exercises/exercise_screen.h"
#include "trainer_fixture.h"

namespace grammatikus {
namespace {

using testing::row;
using testing::textAt;

class ExerciseScreen : public testing::TrainerFixture { };

TEST_F(ExerciseScreen, StatusLineShowsReversedNumbers)
{
    drawExerciseScreen(p.console, ScoreBoard{});
    const Screen& s = p.console.screen();
    EXPECT_TRUE(textAt(s, 2, 1, "║Aufgaben : 0 \u00A0\u00A0\u00A0Richtig : 0 \u00A0\u00A0Falsch : 0 "));
    const Attribute reversed = Attribute::fromColours(0, 7);
    const Attribute normal = Attribute::fromColours(7, 0);
    // A number is printed with a space on both sides, and all three cells are reversed: "Aufgaben
    // :" ends at column 11, so " 0 " fills 12 to 14.
    for (int column : {12, 13, 14, 27, 28, 29, 40, 41, 42, 55, 56, 57, 74, 75, 76}) {
        EXPECT_EQ(s.at(2, column).attribute, reversed) << column;
    }
    for (int column : {11, 15, 26, 30, 73, 77}) EXPECT_EQ(s.at(2, column).attribute, normal) << column;
    EXPECT_EQ(p.console.screen().attribute(), normal);
}

TEST_F(ExerciseScreen, AHundredPercentStillLeavesTheFrame)
{
    ScoreBoard score;
    score.percentRight = 100;
    drawExerciseScreen(p.console, score);
    // With three digits the reversed field grows from 74-76 to 74-78, which leaves column 79 as
    // filler and column 80 for the frame.
    EXPECT_TRUE(textAt(p.console.screen(), 2, 62, "% -Richtig : 100 \u00A0║"));
    EXPECT_EQ(p.console.screen().at(2, 78).attribute, Attribute::fromColours(0, 7));
}

TEST_F(ExerciseScreen, FrameInsideIsCode255AndTheTitleBoxSitsOnTheBottomEdge)
{
    // Written before the drawing, to show that row 24 is neither cleared nor overwritten.
    p.console.locate(24, 1);
    p.console.print("bleibt"_cp437);
    drawExerciseScreen(p.console, ScoreBoard{});
    const Screen& s = p.console.screen();
    for (int r : {4, 12, 20}) {
        EXPECT_EQ(s.at(r, 1).code, 186);
        for (int c = 2; c <= 79; ++c) ASSERT_EQ(s.at(r, c).code, 255) << r << "," << c;
        EXPECT_EQ(s.at(r, 80).code, 186);
    }
    std::string bottom = "╚";
    for (int c = 2; c <= 10; ++c) bottom += "═";
    bottom += "│\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0";
    bottom += "GRAMMATIKUS - EIN TRAININGSPROGRAMM";
    EXPECT_TRUE(textAt(s, 22, 1, bottom));
    EXPECT_TRUE(textAt(s, 22, 59, "\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0│═════════╝"));
    EXPECT_TRUE(textAt(s, 21, 1, "║\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0┌──"));
    EXPECT_TRUE(textAt(s, 21, 69, "─┐\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0║"));
    EXPECT_TRUE(textAt(s, 23, 1, "          └─"));
    EXPECT_TRUE(textAt(s, 23, 69, "─┘          "));
    EXPECT_TRUE(textAt(s, 24, 1, "bleibt"));
}

TEST_F(ExerciseScreen, TaskBoxesOfTwoAndThreeRows)
{
    drawTaskBox(p.console, 2);
    const Screen& s = p.console.screen();
    EXPECT_TRUE(textAt(s, 10, 24, " ╔═"));
    EXPECT_TRUE(textAt(s, 12, 55, "\u00A0║ "));
    EXPECT_TRUE(textAt(s, 13, 25, "╚═"));
    EXPECT_EQ(row(s, 14), std::string(80, ' '));
    // Drawn over the two-row box: row 13 turns from bottom edge into side, and the edge moves to
    // row 14.
    drawTaskBox(p.console, 3);
    EXPECT_TRUE(textAt(s, 13, 25, "║\u00A0"));
    EXPECT_TRUE(textAt(s, 14, 25, "╚══"));
    EXPECT_TRUE(textAt(s, 14, 55, "═╝ "));
}

TEST(CentredColumn, HalvesGoToTheEvenColumn)
{
    // The column is 40 - length / 2 with halves rounded to even, and at least 1: length 5 gives
    // 37.5 and so 38, length 7 gives 36.5 and so 36.
    const struct {
        std::size_t length;
        int column;
    } cases[] = {{0, 40}, {3, 38}, {4, 38}, {5, 38}, {6, 37}, {7, 36}, {9, 36}, {78, 1}, {79, 1}, {200, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(centredColumn(Cp437Text::repeated('x', static_cast<int>(c.length))), c.column) << c.length;
}

}  // namespace
}  // namespace grammatikus
