/*
 * Plays the verdict displays for right and wrong answers on a fake platform and checks the text,
 * colours, tones and elapsed time they produce. A display runs to its end on the console; the test
 * then reads the terminal, the recorded tones and the simulated clock. That clock moves with the
 * tones and pauses, so durations can be compared almost exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "evaluation/verdicts.h"
#include "fake_platform.h"

namespace grammatikus {
namespace {

using testing::FakePlatform;
using testing::textAt;

class Verdicts : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so tone counts and the clock start afresh
    // each time.
    FakePlatform p;
};

TEST_F(Verdicts, RightAnswerRunsBothTextsAcrossTheScreenWithRisingTones)
{
    // Each tone must sound with its row already on the terminal.
    std::vector<bool> rowShownAtTone;
    // Counts before looking, so tone 1 looks at row 1 and tone 23 at row 23.
    int row = 0;
    p.speaker.onTone = [&] {
        ++row;
        rowShownAtTone.push_back(testing::row(p.terminal.shown, row).find("RICHTIG !") != std::string::npos);
    };
    showRightAnswer(p.console);
    const Screen& s = p.terminal.shown;
    EXPECT_TRUE(textAt(s, 1, 3, "RICHTIG !"));
    EXPECT_TRUE(textAt(s, 1, 67, "RICHTIG !"));
    EXPECT_TRUE(textAt(s, 23, 1, "RICHTIG !"));
    EXPECT_TRUE(textAt(s, 23, 69, "RICHTIG !"));
    // The two texts cross here and overlap. The corners fit steps of three columns a row, which
    // puts one at column 36 and the other at 34; the one at 34 is written last, leaving the final
    // " !" of the other visible.
    EXPECT_TRUE(textAt(s, 12, 34, "RICHTIG ! !"));
    // One tone per row, rising by 250 Hz: 350 + 22 * 250 = 5850.
    const double hertz[] = {350,  600,  850,  1100, 1350, 1600, 1850, 2100, 2350, 2600, 2850, 3100,
                            3350, 3600, 3850, 4100, 4350, 4600, 4850, 5100, 5350, 5600, 5850};
    ASSERT_EQ(p.speaker.tones.size(), std::size(hertz));
    for (std::size_t i = 0; i < std::size(hertz); ++i) {
        EXPECT_DOUBLE_EQ(p.speaker.tones[i].hertz, hertz[i]) << "tone " << i;
        EXPECT_DOUBLE_EQ(p.speaker.tones[i].ticks, 0.1) << "tone " << i;
    }
    EXPECT_TRUE(std::all_of(rowShownAtTone.begin(), rowShownAtTone.end(), [](bool b) { return b; }));
    // The tones, then pause(400): 0.4 s.
    EXPECT_NEAR(p.clock.now, 23 * 0.1 / 18.2 + 0.4, 1e-9);
}

TEST_F(Verdicts, WrongBannerSweepsUpAndDown)
{
    showWrongBanner(p.console);
    const Screen& s = p.terminal.shown;
    EXPECT_TRUE(textAt(s, 6, 25, "╔══"));
    EXPECT_TRUE(textAt(s, 7, 25, "║░░"));
    EXPECT_TRUE(textAt(s, 8, 25, "║░░ LEIDER     F A L S C H !░░░║"));
    EXPECT_TRUE(textAt(s, 10, 54, "══╝"));
    // Blinking starts with the blank before LEIDER; the shading to its left stays steady.
    EXPECT_TRUE(s.at(8, 28).attribute.blink());
    EXPECT_FALSE(s.at(8, 27).attribute.blink());
    const auto& tones = p.speaker.tones;
    ASSERT_EQ(tones.size(), 217u);
    // From 130 to 778 Hz is 108 steps of 6 Hz on average. The way down ends at 134, so it is not
    // the way up reversed.
    EXPECT_DOUBLE_EQ(tones.front().hertz, 130);
    EXPECT_DOUBLE_EQ(tones[108].hertz, 778);
    EXPECT_DOUBLE_EQ(tones.back().hertz, 134);
    const auto highest =
        std::max_element(tones.begin(), tones.end(), [](auto& a, auto& b) { return a.hertz < b.hertz; });
    EXPECT_EQ(highest - tones.begin(), 108);
    EXPECT_TRUE(std::all_of(tones.begin(), tones.end(), [](auto& t) { return t.ticks == 0.3; }));
    EXPECT_NEAR(p.clock.now, 217 * 0.3 / 18.2 + 0.15, 1e-9);
}

TEST_F(Verdicts, WrongAnswerFormsWriteTheirTexts)
{
    // The separator stays even when parts are empty: a missing article leaves " Tür", two missing
    // forms leave ", ".
    const struct {
        WrongAnswer wrong;
        const char* correct;
        const char* given;
    } cases[] = {
        {articleWrongAnswer("die"_cp437, "Tür"_cp437, "der"_cp437), "die Tür", "der Tür"},
        {articleWrongAnswer("die"_cp437, "Tür"_cp437, ""_cp437), "die Tür", " Tür"},
        {plainWrongAnswer("Häuser"_cp437, "Hauser"_cp437), "Häuser", "Hauser"},
        {comparisonWrongAnswer("besser"_cp437, "am besten"_cp437, "guter"_cp437, "am gutesten"_cp437),
         "besser, am besten", "guter, am gutesten"},
        {comparisonWrongAnswer("besser"_cp437, "am besten"_cp437, ""_cp437, ""_cp437), "besser, am besten", ", "},
    };
    for (const auto& c : cases) {
        FakePlatform fresh;
        fresh.terminal.press(Key::character(' '));
        showWrongAnswer(fresh.console, c.wrong);
        // The screen as it stood at the key wait, with both answers on it.
        const Screen& s = fresh.terminal.atKeys.at(0);
        EXPECT_TRUE(textAt(s, 16, 5, std::string("Das richtige Ergebnis lautet:   ") + c.correct + " "));
        EXPECT_TRUE(textAt(s, 18, 5, std::string("Du hattest als Antwort:         ") + c.given + " "));
        // The label is 32 characters wide from column 5, so the answer starts at column 37. Only
        // the correct answer is bright.
        EXPECT_EQ(s.at(16, 37).attribute.foreground(), 15);
        EXPECT_EQ(s.at(16, 36).attribute.foreground(), 7);
        EXPECT_EQ(s.at(18, 37).attribute.foreground(), 7);
        EXPECT_TRUE(textAt(s, 21, 37, "- Taste -"));
    }
}

TEST_F(Verdicts, KeysTypedDuringTheSweepEndTheKeyWaitAtOnce)
{
    p.terminal.press(Key::character('x'));
    showWrongAnswer(p.console, plainWrongAnswer("a"_cp437, "b"_cp437));
    EXPECT_TRUE(p.terminal.scriptEmpty());
    // The sweep still plays in full, about 3.58 s; the waiting key shortens only the wait after
    // it.
    EXPECT_NEAR(p.clock.now, 217 * 0.3 / 18.2 + 0.3, 1e-9);
}

}  // namespace
}  // namespace grammatikus
