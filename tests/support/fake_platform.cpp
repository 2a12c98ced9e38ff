/*
 * Lets a program run in a test without real keys, sound, chance or paper, and turns screens into
 * text for comparison. Scripted keys pass through press() into a queue that readKey() empties,
 * moving the shared clock forward as it waits. Frames and tones are stamped from that same clock,
 * so a test can place them on one time line.
 */
#include "fake_platform.h"

#include <algorithm>

#include "text/cp437.h"

namespace grammatikus::testing {

void FakeTerminal::present(const Screen& screen, bool cursorVisible)
{
    shown = screen;
    cursorShown = cursorVisible;
    if (recordFrames) {
        frames.push_back(screen);
        frameCursors.push_back(cursorVisible);
        frameTimes.push_back(clock_.now);
    }
}

std::optional<Key> FakeTerminal::readKey(int timeoutMs)
{
    if (onRead) onRead();
    if (script_.empty() && refill) refill();
    if (script_.empty()) throw ScriptExhausted();
    // Set on the first wait for a key and kept across timeouts. With a key due after 4.0 s and a
    // timeout of 500 ms, the calls leave the clock at 0.5, 1.0 and so on, until the one whose
    // limit is 4.0 returns the key.
    if (!dueAt_) dueAt_ = clock_.now + script_.front().after;
    const double limit = timeoutMs < 0 ? *dueAt_ : clock_.now + timeoutMs / 1000.0;
    if (*dueAt_ > limit) {
        clock_.now = limit;
        return std::nullopt;
    }
    // The program may have slept past the due moment between two reads, and the clock must not go
    // back.
    clock_.now = std::max(clock_.now, *dueAt_);
    const Key key = script_.front().key;
    script_.pop_front();
    dueAt_.reset();
    if (recordAtKeys) atKeys.push_back(shown);
    return key;
}

void FakeTerminal::type(std::string_view text, double afterSeconds)
{
    bool first = true;
    const Cp437Text typed = Cp437Text::fromUtf8(text);
    for (char c : typed.bytes()) {
        const auto code = static_cast<std::uint8_t>(c);
        Key key = Key::character(code);
        if (c == '\n') key = Key::named(KeyName::Enter);
        if (c == '\b') key = Key::named(KeyName::Backspace);
        // The delay belongs to the first key; the others are due as soon as they are waited for.
        press(key, first ? afterSeconds : 0);
        first = false;
    }
}

void FakeTerminal::press(Key key, double afterSeconds)
{
    script_.push_back({key, afterSeconds});
    ++pushed_;
}

float FakeRandom::next()
{
    const float value = values[std::min(next_, values.size() - 1)];
    if (next_ < values.size()) ++next_;
    return value;
}

void RecordingSpeaker::start(double hertz, double ticks)
{
    ++count;
    if (onTone) onTone();
    if (record) tones.push_back({hertz, ticks, clock_.now});
}

std::optional<std::string> CapturingPrinter::print(const Cp437Text& job)
{
    handed.push_back(job);
    if (onPrint) onPrint();
    // A refused job stays in handed but does not reach jobs.
    if (failWith) return failWith;
    jobs.push_back(job);
    return std::nullopt;
}

std::string rowRange(const Screen& screen, int row, int fromColumn, int toColumn)
{
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column)
        appendUtf8(text, cp437ToUnicode(screen.at(row, column).code));
    return text;
}

std::string row(const Screen& screen, int r)
{
    return rowRange(screen, r, 1, Screen::columns);
}

::testing::AssertionResult textAt(const Screen& screen, int r, int column, std::string_view expected)
{
    int cells = 0;
    // Counts characters by skipping UTF-8 continuation bytes: "Tür" has 4 bytes but fills 3 cells.
    for (unsigned char c : expected) cells += (c & 0xC0) != 0x80 ? 1 : 0;
    const std::string shown = rowRange(screen, r, column, column + cells - 1);
    if (column + cells - 1 <= Screen::columns && shown == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << r << " from column " << column << " shows \"" << shown
                                         << "\", expected \"" << expected << "\"\n"
                                         << dump(screen);
}

std::string repeat(std::string_view glyph, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += glyph;
    return text;
}

std::string dump(const Screen& screen)
{
    std::string text;
    for (int r = 1; r <= Screen::rows; ++r) text += row(screen, r) + "\n";
    return text;
}

}  // namespace grammatikus::testing
