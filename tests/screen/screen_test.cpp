/*
 * Checks the 25 by 80 character screen: where the cursor goes when text is written, when a row is
 * full and when the last row ends, and which colours the cells get. Rows and columns count from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "fake_platform.h"

namespace grammatikus {
namespace {

using testing::row;

TEST(Screen, EightyCharactersAndALineEndMoveDownOneRow)
{
    Screen screen;
    screen.locate(5, 1);
    // The 80th character leaves the cursor on row 5 with the wrap still pending. The line end then
    // moves down to row 6; a wrap made at once would have led to row 7.
    screen.write(Cp437Text::fromBytes(std::string(80, '\xCD')));
    EXPECT_EQ(screen.cursorRow(), 5);
    screen.lineEnd();
    EXPECT_EQ(screen.cursorRow(), 6);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(Screen, TheEightyFirstCharacterWrapsToTheNextRow)
{
    Screen screen;
    screen.locate(3, 79);
    screen.write("abc"_cp437);
    EXPECT_EQ(screen.at(3, 79).code, 'a');
    EXPECT_EQ(screen.at(3, 80).code, 'b');
    EXPECT_EQ(screen.at(4, 1).code, 'c');
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST(Screen, ALineEndOnTheLastRowScrollsUp)
{
    Screen screen;
    screen.locate(1, 1);
    screen.write("top"_cp437);
    screen.locate(25, 1);
    screen.write("bottom"_cp437);
    screen.lineEnd();
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.scrollCount(), 1u);
    EXPECT_EQ(row(screen, 24).substr(0, 6), "bottom");
    // The top row is lost and the blank second row has taken its place.
    EXPECT_EQ(row(screen, 1).substr(0, 3), "   ");
    EXPECT_EQ(row(screen, 25), std::string(80, ' '));
}

TEST(Screen, ColoursBlinkAndClearing)
{
    Screen screen;
    // Foreground values from 16 on mean blinking: 31 is colour 15 plus 16.
    screen.setColours(31, 0);
    screen.put('x');
    const Attribute blinking = screen.at(1, 1).attribute;
    EXPECT_EQ(blinking.foreground(), 15);
    EXPECT_TRUE(blinking.blink());
    screen.setColours(0, 7);
    screen.put('y');
    EXPECT_EQ(screen.at(1, 2).attribute.foreground(), 0);
    EXPECT_EQ(screen.at(1, 2).attribute.background(), 7);

    screen.setColours(7, 1);
    screen.locate(9, 9);
    // Clearing fills the cells with blanks in the colours set last and takes the cursor from 9, 9
    // back to the top left.
    screen.clear();
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.at(25, 80), (Cell{32, Attribute::fromColours(7, 1)}));
}

TEST(Screen, PositionsOutsideTheScreenClamp)
{
    Screen screen;
    // Row and column are clamped each on its own, to 1 to 25 and 1 to 80.
    screen.locate(0, 200);
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 80);
    screen.locate(99, -4);
    EXPECT_EQ(screen.cursorRow(), 25);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

}  // namespace
}  // namespace grammatikus
