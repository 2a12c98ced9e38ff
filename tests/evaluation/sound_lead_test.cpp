#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "evaluation/time_limit.h"
#include "evaluation/verdicts.h"
#include "fake_platform.h"

namespace grammatikus {
namespace {

using testing::FakeClock;
using testing::FakePlatform;
using testing::FakeRandom;
using testing::FakeTerminal;

// A speaker that queues, as the classroom page's does: what it is given
// counts as sent only when it is flushed.
class QueueingSpeaker final : public Speaker {
public:
    explicit QueueingSpeaker(FakeClock& clock)
        : clock_(clock)
    {
    }
    void start(double hertz, double ticks) override { queued_.push_back({hertz, ticks / ticksPerSecond, 0}); }
    double leadSeconds() const override { return lead; }
    void rest(double seconds) override { queued_.push_back({0.0, seconds, 0}); }
    void flush() override
    {
        if (queued_.empty()) return;
        for (Sent& item : queued_) item.at = clock_.now;
        sent.insert(sent.end(), queued_.begin(), queued_.end());
        queued_.clear();
        ++batches;
    }

    struct Sent {
        double hertz;  // 0: a rest
        double seconds;
        double at;  // when its batch was flushed
    };
    static constexpr double lead = 0.25;
    std::vector<Sent> sent;
    int batches = 0;

private:
    FakeClock& clock_;
    std::vector<Sent> queued_;
};

struct LeadPlatform {
    FakeClock clock;
    FakeTerminal terminal{clock};
    FakeRandom random;
    QueueingSpeaker speaker{clock};
    Console console{terminal, clock, random, speaker};
};

// The tones as the page plays them: each where the one before ended, or
// when it arrives if that is later.
struct Played {
    double hertz;
    double start;
};
std::vector<Played> playedOnThePage(const std::vector<QueueingSpeaker::Sent>& sent)
{
    std::vector<Played> played;
    double end = -1e9;
    for (const auto& item : sent) {
        const double start = std::max(item.at, end);
        EXPECT_LE(start - item.at, QueueingSpeaker::lead + 1e-9) << "sent further ahead than the lead";
        if (item.hertz > 0) played.push_back({item.hertz, start});
        end = start + item.seconds;
    }
    return played;
}

// Sequences of tones, each followed by what the pupil sees next.
struct Sequence {
    const char* name;
    std::function<void(Console&)> play;
    int mostBatches;
};

void afterwards(Console& console)
{
    console.clearScreen();
    console.printLine("weiter"_cp437);
    console.waitKey();
}

const Sequence sequences[] = {
    // Drawn between its tones: each tone goes with its screen.
    {"right answer",
     [](Console& c) {
         showRightAnswer(c);
         afterwards(c);
     },
     23},
    // 3.6 s of tones: batches of 0.2 s.
    {"wrong answer",
     [](Console& c) {
         showWrongBanner(c);
         afterwards(c);
     },
     19},
    // A pause after each tone: the pauses go in the batches too.
    {"time exceeded",
     [](Console& c) {
         TaskStopwatch stopwatch(c);
         stopwatch.restart();
         showTimeExceeded(c, stopwatch, 1);
         afterwards(c);
     },
     11},
};

TEST(SoundLead, APageGetsTheTonesInBatchesAndPlaysThemWhenTheProgramWould)
{
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        FakePlatform plain;
        LeadPlatform led;
        for (FakeTerminal* terminal : {&plain.terminal, &led.terminal}) {
            terminal->recordFrames = true;
            terminal->type("  ");
        }
        sequence.play(plain.console);
        sequence.play(led.console);

        // The program's own timing is unchanged: every screen and every key
        // read come at the same moment.
        EXPECT_EQ(led.terminal.frameTimes, plain.terminal.frameTimes);
        EXPECT_DOUBLE_EQ(led.clock.now, plain.clock.now);

        const auto played = playedOnThePage(led.speaker.sent);
        ASSERT_EQ(played.size(), plain.speaker.tones.size());
        for (std::size_t i = 0; i < played.size(); ++i) {
            EXPECT_DOUBLE_EQ(played[i].hertz, plain.speaker.tones[i].hertz) << "tone " << i;
            EXPECT_NEAR(played[i].start, plain.speaker.tones[i].at, 1e-9) << "tone " << i;
        }
        EXPECT_LE(led.speaker.batches, sequence.mostBatches);
    }
}

// Whatever reads the clock or shows something waits for the sound first,
// so a task's time and a screen never run ahead of the tones.
TEST(SoundLead, TheClockAndTheScreenWaitForTheToneSent)
{
    const struct {
        const char* name;
        std::function<void(Console&)> after;
    } cases[] = {
        {"clock", [](Console& c) { c.steadySeconds(); }},
        {"flush", [](Console& c) { c.flush(); }},
        {"screen",
         [](Console& c) {
             c.print("x"_cp437);
             c.pollKey();
         }},
        {"key", [](Console& c) { c.pollKey(); }},
        {"date", [](Console& c) { c.dateText(); }},
        {"seed", [](Console& c) { c.seedRandomFromTime(); }},
    };
    for (const auto& c : cases) {
        LeadPlatform p;
        p.terminal.type(" ");
        p.console.tone(440, 1.82);  // 0.1 s, within the lead
        EXPECT_EQ(p.speaker.batches, 0) << c.name << ": sent before it had to be";
        EXPECT_DOUBLE_EQ(p.clock.now, 0.0) << c.name;
        c.after(p.console);
        EXPECT_EQ(p.speaker.batches, 1) << c.name;
        EXPECT_NEAR(p.clock.now, 0.1, 1e-12) << c.name;
    }
}

}  // namespace
}  // namespace grammatikus
