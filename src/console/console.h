#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "text/cp437.h"
#include "console/key.h"
#include "platform/random.h"
#include "screen/screen.h"
#include "sound/speaker.h"
#include "console/terminal.h"
#include "sound/timeline.h"

namespace grammatikus {

// The services every screen uses, in their own words.
// The model is flushed to the terminal before anything that blocks, so the
// pupil always sees the current screen.
class Console {
public:
    static constexpr std::size_t longestLine = 255;

    Console(Terminal& terminal, Clock& clock, Random& random, Speaker& speaker);

    void clearScreen();
    void textMode();
    void locate(int row, int column);
    void setColour(int foreground, int background);
    void print(const Cp437Text& text);
    void printLine(const Cp437Text& text = {});
    void printNumber(float value);
    void printNumberLine(float value);
    void spaces(int count);
    void tab(int column);

    Cp437Text inputText(const Cp437Text& prompt);
    float inputNumber(const Cp437Text& prompt);

    std::optional<Key> pollKey();
    Key waitKey();

    void tone(double hertz, double ticks);
    void sleepMilliseconds(double ms);

    double steadySeconds();
    std::string dateText();
    void seedRandomFromTime();
    float random() { return random_.next(); }

    void flush();
    const Screen& screen() const { return screen_; }
    // The screen to draw on directly (frames); shown with the next flush.
    Screen& draw()
    {
        dirty_ = true;
        return screen_;
    }

private:
    template <typename Accept> auto askUntilAccepted(const Cp437Text& prompt, Accept accept);
    std::string readLine();
    Key nextKey();
    void present(bool cursorVisible);
    void waitOnTimeline(double seconds);
    void catchUpWithSound();

    Terminal& terminal_;
    Clock& clock_;
    Random& random_;
    Speaker& speaker_;
    Screen screen_;
    Timeline timeline_;
    // Tones (and rests) are queued on a speaker with a lead and the
    // timeline runs ahead of the clock.
    bool runningAhead_ = false;
    bool dirty_ = true;
    bool cursorShown_ = false;
};

// The screens' pauses: one step is a millisecond.
inline void pause(Console& console, int steps)
{
    console.sleepMilliseconds(steps);
}

}  // namespace grammatikus
