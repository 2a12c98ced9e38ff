/*
 * Checks how a task's time is measured and how an overrun is shown, on a fake clock that the tests
 * move by hand. The stopwatch is restarted, the clock advanced and the time read. showTimeExceeded
 * reads the running stopwatch itself, after its alarm, so the alarm's own length is part of the
 * time it reports.
 */
#include <gtest/gtest.h>

#include "evaluation/time_limit.h"
#include "fake_platform.h"

namespace grammatikus {
namespace {

using testing::FakePlatform;
using testing::textAt;

TEST(TaskStopwatch, RoundsHalfUpAndWritesHoursMinutesSeconds)
{
    // Rounding comes before the split into hours, minutes and seconds, so 3599.5 becomes 3600 and
    // carries over into 01:00:00.
    const struct {
        double seconds;
        long long whole;
        const char* text;
    } cases[] = {
        {0, 0, "00:00:00"},         {10.4, 10, "00:00:10"},     {10.5, 11, "00:00:11"}, {65, 65, "00:01:05"},
        {3599.5, 3600, "01:00:00"}, {86399, 86399, "23:59:59"}, {0.49, 0, "00:00:00"},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        p.clock.now = 5000;  // the stopwatch counts from its restart, not from 0
        TaskStopwatch watch(p.console);
        watch.restart();
        p.clock.now += c.seconds;
        EXPECT_EQ(watch.elapsedSeconds(), c.whole) << c.seconds;
        EXPECT_EQ(watch.elapsedText(), c.text) << c.seconds;
    }
}

TEST(TimeExceeded, AlarmTimesAndTheAllowance)
{
    // A number that is not negative has a blank where the minus would stand: two blanks before 20,
    // but one before -5.
    const struct {
        float allowed;
        const char* line;
    } cases[] = {{20, "Erlaubt waren  20  Sekunden"},
                 {1000, "Erlaubt waren  1000  Sekunden"},
                 {-5, "Erlaubt waren -5  Sekunden"},
                 {7.5f, "Erlaubt waren  7.5  Sekunden"}};
    for (const auto& c : cases) {
        FakePlatform p;
        TaskStopwatch stopwatch(p.console);
        stopwatch.restart();
        p.clock.now += 65;
        p.terminal.press(Key::character(' '));  // typed during the alarm
        showTimeExceeded(p.console, stopwatch, c.allowed);
        const Screen& s = p.terminal.atKeys.at(0);
        EXPECT_TRUE(textAt(s, 12, 25, "║░░░░░ZEITÜBERSCHREITUNG !░░░░░║"));
        EXPECT_TRUE(s.at(12, 31).attribute.blink());
        // 65 s, and the 2.07 s of the alarm before the reading.
        EXPECT_TRUE(textAt(s, 18, 22, "Du hast  00:01:07  Sekunden gebraucht"));
        EXPECT_TRUE(textAt(s, 20, 22, c.line));
        EXPECT_TRUE(textAt(s, 23, 34, "- Taste -"));
        ASSERT_EQ(p.speaker.tones.size(), 50u);
        for (const auto& tone : p.speaker.tones) {
            EXPECT_DOUBLE_EQ(tone.hertz, 170);
            EXPECT_DOUBLE_EQ(tone.ticks, 0.3);
        }
        // From one tone to the next it takes 0.3 ticks at 18.2 ticks a second plus a pause of 25
        // ms, about 0.0415 s. Fifty of these make the 2.07 s above, and 67.07 rounds to 67.
        EXPECT_NEAR(p.speaker.tones[1].at - p.speaker.tones[0].at, 0.3 / 18.2 + 0.025, 1e-9);
        EXPECT_TRUE(p.terminal.scriptEmpty());
    }
}

}  // namespace
}  // namespace grammatikus
