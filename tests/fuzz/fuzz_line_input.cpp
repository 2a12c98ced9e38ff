// Lines typed key by key into the console, over a screen full of other
// cells: what comes back must be what the keys leave by the line rules, and
// what the pupil sees must be the echo over the untouched screen, also
// after Backspace and after the screen scrolled.
//
// Input: row, column and colour of the prompt, then one key a byte:
// LF or CR Enter, BS or DEL Backspace, 1 x a control key x, 2 x an extended
// key x, 3 x the character x, other codes below 32 control keys, the rest
// characters.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "text/cp437.h"
#include "plain_rules.h"

namespace {

using grammatikus::Cell;
using grammatikus::Key;
using grammatikus::Screen;
using grammatikus::plain::check;
using grammatikus::plain::checkEqual;

constexpr std::size_t longestLine = 255;
const std::string prompt = "> ";

// The input names keys by their PC scan codes; the ones the program knows
// by name are these, every other code is some other key.
struct ScanCode {
    std::uint8_t code;
    grammatikus::KeyName name;
};
constexpr ScanCode namedScanCodes[] = {
    {72, grammatikus::KeyName::Up},      {80, grammatikus::KeyName::Down},    {75, grammatikus::KeyName::Left},
    {77, grammatikus::KeyName::Right},   {63, grammatikus::KeyName::F5},      {64, grammatikus::KeyName::F6},
    {65, grammatikus::KeyName::F7},      {66, grammatikus::KeyName::F8},      {88, grammatikus::KeyName::ShiftF5},
    {89, grammatikus::KeyName::ShiftF6}, {90, grammatikus::KeyName::ShiftF7},
};

Key keyOfScanCode(std::uint8_t code)
{
    for (const ScanCode& named : namedScanCodes) {
        if (named.code == code) return Key::named(named.name);
    }
    return Key::named(grammatikus::KeyName::Other);
}

// Function keys that type German letters in a line input.
std::optional<std::uint8_t> umlautOf(Key key)
{
    using grammatikus::cp437Code;
    using grammatikus::KeyName;
    const struct {
        KeyName name;
        std::uint8_t letter;
    } keys[] = {{KeyName::F5, cp437Code(U'ä')},      {KeyName::F6, cp437Code(U'ö')},
                {KeyName::F7, cp437Code(U'ü')},      {KeyName::F8, cp437Code(U'ß')},
                {KeyName::ShiftF5, cp437Code(U'Ä')}, {KeyName::ShiftF6, cp437Code(U'Ö')},
                {KeyName::ShiftF7, cp437Code(U'Ü')}};
    for (const auto& k : keys) {
        if (key.is(k.name)) return k.letter;
    }
    return std::nullopt;
}

// More keys than fill the longest line twice show nothing new, only slowly.
constexpr std::size_t mostKeys = 2 * longestLine + 64;

std::vector<Key> keysOf(std::string_view bytes)
{
    std::vector<Key> keys;
    for (std::size_t i = 0; i < bytes.size() && keys.size() < mostKeys; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        const bool prefixed = b >= 1 && b <= 3;
        if (prefixed && i + 1 == bytes.size()) break;
        const auto next = prefixed ? static_cast<std::uint8_t>(bytes[++i]) : 0;
        if (b == '\n' || b == '\r') {
            keys.push_back(Key::named(grammatikus::KeyName::Enter));
        } else if (b == '\b' || b == 0x7F) {
            keys.push_back(Key::named(grammatikus::KeyName::Backspace));
        } else if (b == 1) {
            keys.push_back(Key::control(next));
        } else if (b == 2) {
            keys.push_back(keyOfScanCode(next));
        } else if (b == 3) {
            keys.push_back(Key::character(next));
        } else if (b < 32) {
            keys.push_back(Key::control(b));
        } else {
            keys.push_back(Key::character(b));
        }
    }
    return keys;
}

struct Position {
    int row;  // may lie above the screen once it scrolled
    int column;
};

// One line being typed, as the keys leave it.
struct TypedLine {
    Screen baseline;  // the screen when the line began, prompt written
    long start = 0;  // cell index (from 0, row by row) of the first character
    std::string text;
    int scrolls = 0;  // how far the screen has scrolled since the line began
    Position cursor{};

    Position at(std::size_t index) const
    {
        const long cell = start + static_cast<long>(index);
        return {static_cast<int>(cell / Screen::columns) + 1 - scrolls, static_cast<int>(cell % Screen::columns) + 1};
    }

    void begin(const Screen& screen)
    {
        baseline = screen;
        const int row = screen.cursorRow();
        const int column = screen.cursorColumn();
        // Right after the 80th column the next character goes to the next row.
        start = column > Screen::columns ? static_cast<long>(row) * Screen::columns
                                         : static_cast<long>(row - 1) * Screen::columns + (column - 1);
        text.clear();
        scrolls = 0;
        cursor = {row, column};
    }

    void type(std::uint8_t code)
    {
        if (text.size() >= longestLine) return;
        Position p = at(text.size());
        if (p.row > Screen::rows) {
            scrolls += p.row - Screen::rows;
            p.row = Screen::rows;
        }
        text.push_back(static_cast<char>(code));
        cursor = {p.row, p.column + 1};
    }

    void backspace()
    {
        if (text.empty()) return;
        text.pop_back();
        cursor = at(text.size());
    }

    // The baseline, scrolled as far as the typing did, with the text on it:
    // on the whole screen, or on the rows the longest line can reach.
    void checkShown(const Screen& shown, bool whole = true) const
    {
        const Cell blank{32, baseline.attribute().withoutBlink()};
        const int firstRow = whole ? 1 : std::max(1, at(0).row - 1);
        const int lastRow = whole ? Screen::rows : std::min(Screen::rows, at(longestLine).row + 1);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = 1; column <= Screen::columns; ++column) {
                const int from = row + scrolls;
                Cell expected = from <= Screen::rows ? baseline.at(from, column) : blank;
                const long cell = static_cast<long>(from - 1) * Screen::columns + (column - 1);
                if (cell >= start && cell < start + static_cast<long>(text.size())) {
                    expected = Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(cell - start)]),
                                    baseline.attribute()};
                }
                check(shown.at(row, column) == expected);
            }
        }
    }
};

std::string rowText(const Screen& screen, int row, int from, int to)
{
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(screen.at(row, column).code);
    return text;
}

struct ScriptEnd { };

// Keys from the fuzz input; before each key is read it holds the shown
// screen against the line as typed so far.
class ScriptedTerminal final : public grammatikus::Terminal {
public:
    explicit ScriptedTerminal(std::vector<Key> keys)
        : keys_(std::move(keys))
    {
    }

    void present(const Screen& screen, bool cursorVisible) override
    {
        shown_ = screen;
        cursorVisible_ = cursorVisible;
    }

    std::optional<Key> readKey(int timeoutMs) override
    {
        check(timeoutMs < 0);  // a line input never polls
        check(cursorVisible_);
        if (!lineBegun_) {
            if (lines_ > 0) {
                // A rejected line: the message on the row below, then the prompt.
                const int row = shown_.cursorRow();
                check(shown_.cursorColumn() == static_cast<int>(prompt.size()) + 1 && row >= 2);
                checkEqual(rowText(shown_, row - 1, 1, 27), std::string("Korrigieren Sie die Eingabe"), "message");
                checkEqual(rowText(shown_, row, 1, 2), prompt, "prompt asked again");
            }
            line_.begin(shown_);
            lineBegun_ = true;
            keysSinceWholeCheck_ = 0;
        }
        // The line's rows after what can give cells back, now and then and
        // at the end the whole screen; after a typed character its own
        // cell, as a stray one would still show later.
        if (wholeCheckDue_) {
            line_.checkShown(shown_, keysSinceWholeCheck_++ % 32 == 0);
        } else {
            const Position p = line_.at(line_.text.size() - 1);
            check(shown_.at(p.row, p.column) ==
                  Cell{static_cast<std::uint8_t>(line_.text.back()), line_.baseline.attribute()});
        }
        wholeCheckDue_ = true;
        check(shown_.cursorRow() == line_.cursor.row && shown_.cursorColumn() == line_.cursor.column);
        if (next_ == keys_.size()) throw ScriptEnd{};
        const Key key = keys_[next_++];
        Key typed = key;
        if (const auto letter = umlautOf(key)) typed = Key::character(*letter);
        if (typed.kind == Key::Kind::Character) {
            wholeCheckDue_ = line_.text.size() >= longestLine;
            line_.type(typed.code);
        } else if (typed.is(grammatikus::KeyName::Backspace)) {
            line_.backspace();
        } else if (typed.is(grammatikus::KeyName::Enter)) {
            ++lines_;
            lineBegun_ = false;
            accepted_ = grammatikus::plain::acceptedLine(line_.text);
        }
        return key;
    }

    std::size_t keysRead() const { return next_; }
    const TypedLine& line() const { return line_; }
    const std::optional<std::string>& lastAccepted() const { return accepted_; }

private:
    std::vector<Key> keys_;
    std::size_t next_ = 0;
    Screen shown_;
    bool cursorVisible_ = false;
    bool lineBegun_ = false;
    bool wholeCheckDue_ = true;
    std::size_t keysSinceWholeCheck_ = 0;
    int lines_ = 0;
    TypedLine line_;
    std::optional<std::string> accepted_;
};

// Nothing of these is part of a line input; a call is a fault.
class NoClock final : public grammatikus::Clock {
public:
    double steadySeconds() override { return 0; }
    void sleepMilliseconds(double) override { std::abort(); }
    double secondsSinceMidnight() override { return 0; }
    std::string dateText() override { return {}; }
};
class NoRandom final : public grammatikus::Random {
public:
    void seed(std::uint32_t) override { std::abort(); }
    float next() override { std::abort(); }
};
class NoSpeaker final : public grammatikus::Speaker {
public:
    void start(double, double) override { std::abort(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const int row = data[0] % Screen::rows + 1;
    const int column = data[1] % Screen::columns + 1;
    const int foreground = data[2] % 32;
    const int background = (data[2] / 32) % 8;

    ScriptedTerminal terminal(keysOf(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3)));
    NoClock clock;
    NoRandom random;
    NoSpeaker speaker;
    grammatikus::Console console(terminal, clock, random, speaker);

    // Every cell different from its neighbours, so that a cell given back
    // wrongly shows.
    for (int r = 1; r <= Screen::rows; ++r) {
        console.setColour(r % 16, r % 8);
        std::string cells;
        for (int c = 1; c <= Screen::columns; ++c) cells += static_cast<char>((r * Screen::columns + c) * 7 % 256);
        console.locate(r, 1);
        console.print(grammatikus::Cp437Text::fromBytes(cells));
    }
    console.setColour(foreground, background);
    console.locate(row, column);

    std::optional<grammatikus::Cp437Text> returned;
    try {
        returned = console.inputText(grammatikus::Cp437Text::fromBytes(prompt));
    } catch (const ScriptEnd&) {
        // The keys ran out before an accepted line: none of them was one.
        check(!terminal.lastAccepted());
        return 0;
    }
    check(terminal.lastAccepted().has_value());
    checkEqual(returned->bytes(), *terminal.lastAccepted(), "returned line");

    // The line stays on the screen, and the cursor starts the next row.
    const TypedLine& line = terminal.line();
    const Screen& screen = console.screen();
    check(screen.cursorColumn() == 1);
    if (line.cursor.row < Screen::rows) {
        line.checkShown(screen);
        check(screen.cursorRow() == line.cursor.row + 1);
    } else {
        TypedLine scrolled = line;
        ++scrolled.scrolls;
        scrolled.checkShown(screen);
        check(screen.cursorRow() == Screen::rows);
    }
    return 0;
}
