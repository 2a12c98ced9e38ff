/*
 * Plays the title screen on the fake terminal with each frame recorded, then checks the finished
 * picture, the steps on the way to it and the time it takes. The fixture shows the title in its
 * constructor, so a test body only reads the results. Frames are found by position: first the
 * letters, then the growth of the upper box, then that of the lower one, so a frame more or less
 * in the animation shifts all later lookups. The last test plays the title with and without waits
 * and compares the two recordings.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/title_screen.h"
#include "trainer_fixture.h"
#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::repeat;
using testing::row;
using testing::textAt;

class TitleScreen : public testing::TrainerFixture {
protected:
    TitleScreen()
    {
        // Must be switched on before the title is shown, or the steps in between are lost.
        p.terminal.recordFrames = true;
        // A key typed early stays for the menu: the title reads none.
        p.terminal.press(Key::character('x'));
        showTitleScreen(p.console);
    }
    // What the terminal showed after the n-th letter, and after step s of a box.
    const Screen& afterLetter(int n) const { return p.terminal.frames.at(static_cast<std::size_t>(n - 1)); }
    // The eleven letters fill frames 0 to 10, so step 0 of the upper box is frame 11 and step 20
    // is frame 31.
    const Screen& afterUpperStep(int s) const { return p.terminal.frames.at(static_cast<std::size_t>(11 + s)); }
    // Follows the 21 frames of the upper box: step 0 is frame 32 and step 30 is frame 62.
    const Screen& afterLowerStep(int s) const { return p.terminal.frames.at(static_cast<std::size_t>(32 + s)); }
};

TEST_F(TitleScreen, TheFinishedScreen)
{
    const Screen& s = p.terminal.shown;
    EXPECT_EQ(row(s, 1), "╔" + repeat("═", 78) + "╗");
    // G in column 20, S in column 60.
    EXPECT_EQ(row(s, 2),
              "║" + std::string(18, ' ') + "G   R   A   M   M   A   T   I   K   U   S" + std::string(19, ' ') + "║");
    EXPECT_EQ(row(s, 3), "╠" + repeat("═", 78) + "╣");
    EXPECT_EQ(row(s, 4), "║" + repeat("▓", 78) + "║");
    // The widths add up to the full row: 1 + 18 + 1 + 40 + 1 + 18 + 1 = 80.
    EXPECT_EQ(row(s, 6), "║" + repeat("▓", 18) + "╔" + repeat("═", 40) + "╗" + repeat("▓", 18) + "║");
    EXPECT_EQ(row(s, 7), "║" + repeat("▓", 18) + "║Ein Programm zum Training der besonderen║" + repeat("▓", 18) + "║");
    EXPECT_TRUE(textAt(s, 9, 20, "║Konzipiert für Schüler mit Schwierigkei-║"));
    EXPECT_TRUE(textAt(s, 11, 20, "║Schüler fremdsprachlicher Herkunft.     ║"));
    EXPECT_TRUE(textAt(s, 13, 20, "║" + std::string(40, ' ') + "║"));
    EXPECT_EQ(row(s, 14), "║" + repeat("▓", 18) + "╚" + repeat("═", 40) + "╝" + repeat("▓", 18) + "║");
    EXPECT_EQ(row(s, 15), "║" + repeat("▓", 78) + "║");
    EXPECT_EQ(row(s, 19), "║" + repeat("▓", 8) + "╔" + repeat("═", 60) + "╗" + repeat("▓", 8) + "║");
    EXPECT_EQ(row(s, 20),
              "║" + repeat("▓", 8) + "║  Version 1.3 (Mai.1992)" + std::string(36, ' ') + "║" + repeat("▓", 8) + "║");
    EXPECT_EQ(row(s, 22), "║" + repeat("▓", 78) + "║");
    EXPECT_EQ(row(s, 23), "╚" + repeat("═", 78) + "╝");
    EXPECT_EQ(row(s, 24), std::string(80, ' '));
    // Letters bright white, blanks between them ordinary blanks, the rest grey.
    EXPECT_EQ(s.at(2, 20).attribute, Attribute::fromColours(15, 0));
    EXPECT_EQ(s.at(2, 21).code, ' ');
    EXPECT_EQ(s.at(7, 21).attribute, Attribute::fromColours(7, 0));
    EXPECT_EQ(s.at(20, 13).attribute, Attribute::fromColours(7, 0));
}

TEST_F(TitleScreen, TheLettersComeOneByOne)
{
    // Letters stand four columns apart, the n-th in column 20 + 4(n - 1), so the third is in 28
    // and the eleventh in 60.
    const Screen& third = afterLetter(3);
    EXPECT_EQ(row(third, 2), "║" + std::string(18, ' ') + "G   R   A" + std::string(51, ' ') + "║");
    EXPECT_EQ(row(third, 6), "║" + repeat("▓", 78) + "║") << "no box yet";
    // Counts bytes: 3 for the border, 18 blanks, 41 from G to S and two blanks after it. By the
    // eleventh letter the line must already be in its final form.
    EXPECT_EQ(row(afterLetter(11), 2).substr(0, 20 + 40 + 4), row(p.terminal.shown, 2).substr(0, 64));
}

TEST_F(TitleScreen, TheBoxesGrowFromTheTwoMiddleColumns)
{
    // At step s the sides stand in columns 40 - s and 41 + s with 2s columns between them. Step 0
    // is two touching sides in 40 and 41, step 1 has them in 39 and 42, and step 20 reaches 20 and
    // 61.
    const Screen& upper = afterUpperStep(0);
    EXPECT_TRUE(textAt(upper, 6, 39, "▓╔╗▓"));
    for (int r = 7; r <= 13; ++r) EXPECT_TRUE(textAt(upper, r, 39, "▓║║▓")) << r;
    EXPECT_TRUE(textAt(upper, 14, 39, "▓╚╝▓"));
    EXPECT_TRUE(textAt(afterUpperStep(1), 7, 38, "▓║  ║▓"));
    EXPECT_TRUE(textAt(afterUpperStep(20), 7, 19, "▓║" + std::string(40, ' ') + "║▓"));

    const Screen& lower = afterLowerStep(0);
    EXPECT_TRUE(textAt(lower, 19, 39, "▓╔╗▓"));
    EXPECT_TRUE(textAt(lower, 20, 39, "▓║║▓"));
    EXPECT_TRUE(textAt(lower, 21, 39, "▓╚╝▓"));
    EXPECT_TRUE(textAt(lower, 7, 21, "Ein Programm")) << "the description stands before the lower box grows";
    // By the same rule step 30 puts the sides in columns 10 and 71 with 60 blanks inside. The text
    // is not there yet: it follows once the box has its full width.
    EXPECT_TRUE(textAt(afterLowerStep(30), 20, 9, "▓║" + std::string(60, ' ') + "║▓")) << dump(afterLowerStep(30));
}

// In all 4.4 + 3.5 = 7.9 seconds on the fake clock, which has to start at zero for this sum to
// hold.
TEST_F(TitleScreen, TakesElevenPausesAndThreeAndAHalfSeconds)
{
    // 11 x pause(400) at a millisecond a step, then the wait until the
    // rounded seconds pass 3.
    EXPECT_NEAR(p.clock.now, 11 * 0.4 + 3.5, 1e-6);
    EXPECT_TRUE(p.speaker.tones.empty());
    EXPECT_EQ(p.terminal.keysLeft(), 1u) << "the title read a key";
}

// The tests' build of the trainer must show what a pupil sees, only sooner.
TEST(TitleScreenWithoutWaits, ShowsTheSameScreensAndTakesNoTime)
{
    testing::TrainerRig shown;
    testing::TrainerRig quick;
    for (testing::TrainerRig* rig : {&shown, &quick}) {
        rig->p.terminal.recordFrames = true;
        // Both rigs get a key, so that a title reading input would be noticed in either pace.
        rig->p.terminal.press(Key::character('x'));
    }
    showTitleScreen(shown.p.console);
    // Compared exactly at the end: without waits nothing may move the clock, not even by a
    // rounding error.
    const double start = quick.p.clock.now;
    showTitleScreen(quick.p.console, TitlePace::WithoutWaits);

    // Has to stop the test on a mismatch, since the loop uses the index of one recording for both.
    ASSERT_EQ(quick.p.terminal.frames.size(), shown.p.terminal.frames.size());
    for (std::size_t n = 0; n < shown.p.terminal.frames.size(); ++n)
        EXPECT_EQ(quick.p.terminal.frames[n], shown.p.terminal.frames[n]) << "frame " << n << ":\n"
                                                                          << dump(quick.p.terminal.frames[n]);
    EXPECT_EQ(quick.p.clock.now, start);
    EXPECT_EQ(quick.p.terminal.keysLeft(), 1u) << "the title read a key";
}

}  // namespace
}  // namespace grammatikus
