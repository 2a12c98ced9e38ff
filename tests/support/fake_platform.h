#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "console/console.h"
#include "platform/waiter.h"
#include "printing/printer.h"
#include "platform/random.h"
#include "sound/speaker.h"
#include "console/terminal.h"

namespace grammatikus {

// Texts in failure messages as the pupil would read them.
inline void PrintTo(const Cp437Text& text, std::ostream* out)
{
    *out << '"' << text.toUtf8() << '"';
}

}  // namespace grammatikus

namespace grammatikus::testing {

// Thrown when the program waits for a key the script does not have: the
// test fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted()
        : std::runtime_error("the program waits for a key, but the script has none left")
    {
    }
};

// Virtual time: it moves only when the program sleeps or waits for a key.
class FakeClock : public Clock {
public:
    double steadySeconds() override { return now; }
    void sleepMilliseconds(double ms) override { now += ms / 1000.0; }
    double secondsSinceMidnight() override { return 36000.0 + now; }
    std::string dateText() override { return date; }

    double now = 0;
    std::string date = "05-24-1992";
};

// Keys, each typed a given number of seconds after the program started to
// wait for it (the previous key is read first).
class FakeTerminal : public Terminal {
public:
    explicit FakeTerminal(FakeClock& clock)
        : clock_(clock)
    {
    }

    void present(const Screen& screen, bool cursorVisible) override;
    std::optional<Key> readKey(int timeoutMs) override;

    // Keys: UTF-8 text, '\n' is Enter and '\b' Backspace.
    void type(std::string_view text, double afterSeconds = 0);
    void press(Key key, double afterSeconds = 0);
    bool scriptEmpty() const { return script_.empty(); }
    std::size_t keysLeft() const { return script_.size(); }
    // Keys scripted so far: the index that the next typed key will have in atKeys.
    std::size_t queued() const { return pushed_; }
    // Called on every read, for samples taken deep inside a run.
    std::function<void()> onRead;
    // Called when the script has run dry, to type more keys; a long run is
    // scripted as it goes instead of all at once.
    std::function<void()> refill;

    Screen shown;  // what the pupil sees now
    bool cursorShown = false;
    bool recordFrames = false;  // keep every presented screen in `frames`
    std::vector<Screen> frames;
    std::vector<bool> frameCursors;  // whether the cursor was shown with each frame
    std::vector<double> frameTimes;  // the clock when each frame was presented
    std::vector<Screen> atKeys;  // the screen at the moment each key was read
    bool recordAtKeys = true;

private:
    struct Scripted {
        Key key;
        double after;
    };
    FakeClock& clock_;
    std::deque<Scripted> script_;
    std::optional<double> dueAt_;
    std::size_t pushed_ = 0;
};

// Uniform values in turn, from a list; repeats the last one when it runs out.
class FakeRandom : public Random {
public:
    void seed(std::uint32_t value) override
    {
        ++seedCount;
        lastSeed = value;
    }
    float next() override;

    std::vector<float> values{0.0f};
    std::size_t seedCount = 0;
    std::uint32_t lastSeed = 0;

private:
    std::size_t next_ = 0;
};

struct Tone {
    double hertz;
    double ticks;
    double at;
};

class RecordingSpeaker : public Speaker {
public:
    explicit RecordingSpeaker(FakeClock& clock)
        : clock_(clock)
    {
    }
    void start(double hertz, double ticks) override;

    bool record = true;
    std::function<void()> onTone;  // called as each tone starts
    std::vector<Tone> tones;
    std::size_t count = 0;

private:
    FakeClock& clock_;
};

class CapturingPrinter : public Printer {
public:
    std::optional<std::string> print(const Cp437Text& job) override;

    std::vector<Cp437Text> jobs;  // printed
    std::vector<Cp437Text> handed;  // every job handed over, printed or not
    std::optional<std::string> failWith;  // the reason, while it cannot print
    std::function<void()> onPrint;  // called as each job is handed over
};

// Everything a test needs to run the trainer headless.
struct FakePlatform {
    // The waits of the word-list loader are real ones.
    Waiter waiter;
    FakeClock clock;
    FakeTerminal terminal{clock};
    FakeRandom random;
    RecordingSpeaker speaker{clock};
    CapturingPrinter printer;
    Console console{terminal, clock, random, speaker};
};

// The screen as the pupil reads it: rows of Unicode text (UTF-8).
std::string row(const Screen& screen, int row);
std::string rowRange(const Screen& screen, int row, int fromColumn, int toColumn);
// A glyph written count times, for expected rows: repeat("═", 78).
std::string repeat(std::string_view glyph, int count);
inline constexpr std::string_view nbsp = "\u00A0";  // how code 255 shows

// Whether the screen shows `expected` (UTF-8) from row, column on.
::testing::AssertionResult textAt(const Screen& screen, int row, int column, std::string_view expected);
// The whole screen, one row per line, for failure messages.
std::string dump(const Screen& screen);

}  // namespace grammatikus::testing
