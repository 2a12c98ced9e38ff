#include "console/console.h"

#include <algorithm>
#include <array>
#include <vector>

#include "text/line_input_rules.h"
#include "text/number_format.h"

namespace grammatikus {

namespace {

// Keyboards without German letters type them on function keys, in a line
// input only.
struct UmlautKey {
    KeyName key;
    std::uint8_t letter;
};
constexpr std::array<UmlautKey, 7> umlautKeys{{
    {KeyName::F5, cp437Code(U'ä')},
    {KeyName::F6, cp437Code(U'ö')},
    {KeyName::F7, cp437Code(U'ü')},
    {KeyName::F8, cp437Code(U'ß')},
    {KeyName::ShiftF5, cp437Code(U'Ä')},
    {KeyName::ShiftF6, cp437Code(U'Ö')},
    {KeyName::ShiftF7, cp437Code(U'Ü')},
}};

Key typedKey(Key key)
{
    for (const UmlautKey& umlaut : umlautKeys) {
        if (key.is(umlaut.key)) return Key::character(umlaut.letter);
    }
    return key;
}

}  // namespace

Console::Console(Terminal& terminal, Clock& clock, Random& random, Speaker& speaker)
    : terminal_(terminal)
    , clock_(clock)
    , random_(random)
    , speaker_(speaker)
{
}

void Console::clearScreen()
{
    screen_.clear();
    dirty_ = true;
}

// The screen is always the 80 x 25 colour text screen; nothing to switch.
void Console::textMode() { }

void Console::locate(int row, int column)
{
    screen_.locate(row, column);
    dirty_ = true;
}

void Console::setColour(int foreground, int background)
{
    screen_.setColours(foreground, background);
}

void Console::print(const Cp437Text& text)
{
    screen_.write(text);
    dirty_ = true;
}

void Console::printLine(const Cp437Text& text)
{
    screen_.write(text);
    screen_.lineEnd();
    dirty_ = true;
}

void Console::printNumber(float value)
{
    print(Cp437Text::fromBytes(formatNumber(value)));
}

void Console::printNumberLine(float value)
{
    printLine(Cp437Text::fromBytes(formatNumber(value)));
}

void Console::spaces(int count)
{
    for (int i = 0; i < count; ++i) screen_.put(' ');
    dirty_ = true;
}

void Console::tab(int column)
{
    column = std::clamp(column, 1, Screen::columns);
    if (screen_.cursorColumn() > column) screen_.lineEnd();
    while (screen_.cursorColumn() < column) screen_.put(' ');
    dirty_ = true;
}

// Asks until the typed line is accepted; a rejected line gets the message
// on the row below it and the prompt again on the row below that.
template <typename Accept> auto Console::askUntilAccepted(const Cp437Text& prompt, Accept accept)
{
    for (;;) {
        print(prompt);
        if (auto accepted = accept(readLine())) return *accepted;
        printLine("Korrigieren Sie die Eingabe"_cp437);
    }
}

Cp437Text Console::inputText(const Cp437Text& prompt)
{
    return Cp437Text::fromBytes(askUntilAccepted(prompt, [](const std::string& line) { return acceptTextLine(line); }));
}

float Console::inputNumber(const Cp437Text& prompt)
{
    return askUntilAccepted(prompt, [](const std::string& line) { return acceptNumberLine(line); });
}

std::string Console::readLine()
{
    // Where each typed character went and what it covered, so that Backspace
    // can give the screen back exactly as it was.
    struct Echo {
        int row;
        int column;
        Cell covered;
        std::uint32_t scrolls;
    };
    std::string line;
    std::vector<Echo> echoes;
    for (;;) {
        present(true);
        const Key key = typedKey(nextKey());
        if (key.kind == Key::Kind::Character) {
            if (line.size() >= longestLine) continue;
            if (screen_.cursorColumn() > Screen::columns) screen_.lineEnd();
            const int row = screen_.cursorRow();
            const int column = screen_.cursorColumn();
            echoes.push_back({row, column, screen_.at(row, column), screen_.scrollCount()});
            screen_.put(key.code);
            line.push_back(static_cast<char>(key.code));
            dirty_ = true;
        } else if (key.is(KeyName::Backspace)) {
            if (line.empty()) continue;
            const Echo echo = echoes.back();
            echoes.pop_back();
            line.pop_back();
            const auto scrolled = static_cast<int>(screen_.scrollCount() - echo.scrolls);
            const int row = echo.row - scrolled;
            if (row >= 1) {
                screen_.set(row, echo.column, echo.covered);
                screen_.locate(row, echo.column);
            } else {
                screen_.locate(1, 1);
            }
            dirty_ = true;
        } else if (key.is(KeyName::Enter)) {
            screen_.lineEnd();
            dirty_ = true;
            return line;
        }
        // Every other key (Ctrl+C, Escape, arrows) is not typed.
    }
}

std::optional<Key> Console::pollKey()
{
    present(false);
    catchUpWithSound();
    return terminal_.readKey(0);
}

Key Console::waitKey()
{
    present(false);
    return nextKey();
}

Key Console::nextKey()
{
    catchUpWithSound();
    // No time-out: the wait sleeps until a key comes, never waking for nothing.
    for (;;) {
        if (auto key = terminal_.readKey(-1)) return *key;
    }
}

void Console::tone(double hertz, double ticks)
{
    present(false);
    // One timeline for tones and pauses: a pause after a tone starts where
    // the tone ends, and a run of tones keeps its pace.
    const double seconds = timeline_.step(clock_.steadySeconds(), ticks / ticksPerSecond);
    speaker_.start(hertz, ticks);
    waitOnTimeline(seconds);
}

void Console::sleepMilliseconds(double ms)
{
    present(false);
    const double seconds = timeline_.step(clock_.steadySeconds(), ms / 1000.0);
    if (runningAhead_) {
        // The pause between queued tones goes with them.
        speaker_.rest(ms / 1000.0);
        waitOnTimeline(seconds);
        return;
    }
    clock_.sleepMilliseconds(seconds * 1000.0);
}

// Waits while the timeline ends `seconds` from now: to its end, or with a
// speaker that queues, only once it is more than the lead ahead, and then
// down to a fifth of the lead, so that the next batch is on its way while
// this one plays.
void Console::waitOnTimeline(double seconds)
{
    const double lead = speaker_.leadSeconds();
    if (lead <= 0.0) {
        clock_.sleepMilliseconds(seconds * 1000.0);
        return;
    }
    runningAhead_ = true;
    if (seconds <= lead) return;
    speaker_.flush();
    clock_.sleepMilliseconds((seconds - lead / 5.0) * 1000.0);
}

// Before anything the pupil could tell from the timing (a screen, a key, the
// clock), the queued sound is handed on and the console waits for its end:
// the program's time stays as without a lead.
void Console::catchUpWithSound()
{
    if (!runningAhead_) return;
    runningAhead_ = false;
    speaker_.flush();
    const double left = timeline_.end() - clock_.steadySeconds();
    if (left > 0.0) clock_.sleepMilliseconds(left * 1000.0);
}

double Console::steadySeconds()
{
    catchUpWithSound();
    return clock_.steadySeconds();
}

std::string Console::dateText()
{
    catchUpWithSound();
    return clock_.dateText();
}

void Console::seedRandomFromTime()
{
    catchUpWithSound();
    // Milliseconds, so that tasks started within one second still differ.
    random_.seed(static_cast<std::uint32_t>(clock_.secondsSinceMidnight() * 1000.0));
}

void Console::flush()
{
    present(false);
    // What the caller does next (printing) may block.
    catchUpWithSound();
}

void Console::present(bool cursorVisible)
{
    if (!dirty_ && cursorVisible == cursorShown_) return;
    catchUpWithSound();
    terminal_.present(screen_, cursorVisible);
    dirty_ = false;
    cursorShown_ = cursorVisible;
}

}  // namespace grammatikus
