#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace grammatikus {

// What a terminal type can do, as the screen writer needs it: every string
// already expanded for the parameters it is used with, padding left out (no
// terminal the program meets needs it). An empty string: the type has none.
struct Capabilities {
    // How the 16 PC colours are shown: not at all (bold for bright, reverse
    // for a coloured background), eight of them (bright as bold), or all.
    enum class Colours : std::uint8_t { None, Eight, Sixteen };

    static constexpr int rows = 25;
    static constexpr int columns = 80;

    Colours colours = Colours::None;
    bool backColourErase = false;  // an erase fills with the current background
    bool autoMargin = false;  // a character in the last column moves the cursor on
    bool lastColumnWaits = false;  // ...but only with the next character

    std::string clearScreen;  // also homes the cursor
    std::string eraseToLineEnd;
    std::string resetAttributes;
    std::string bold;
    std::string blink;
    std::string reverse;
    std::string hideCursor;
    std::string showCursor;
    std::string enterAlternateScreen;
    std::string leaveAlternateScreen;
    std::string keypadOn;  // the keys send what terminfo says they send
    std::string keypadOff;

    std::string home;
    std::string carriageReturn;
    std::string left;  // one step each
    std::string right;
    std::string up;
    std::string down;

    // By PC colour number; the eight-colour types use the first eight.
    std::array<std::string, 16> foreground;
    std::array<std::string, 8> background;

    // Moves by n cells and to a row or column (from 0), the cursor to a
    // cell; empty where the type has no such move (moveTo it always has).
    // Filled in when asked: a table of every cell would cost start-up time.
    std::string leftBy(int n) const { return expand(parmLeft, n); }
    std::string rightBy(int n) const { return expand(parmRight, n); }
    std::string upBy(int n) const { return expand(parmUp, n); }
    std::string downBy(int n) const { return expand(parmDown, n); }
    std::string toColumn(int column) const { return expand(columnAddress, column); }
    std::string toRow(int row) const { return expand(rowAddress, row); }
    std::string moveTo(int row, int column) const { return expand(cursorAddress, row, column); }

    // The terminfo forms of those.
    std::string parmLeft;
    std::string parmRight;
    std::string parmUp;
    std::string parmDown;
    std::string columnAddress;
    std::string rowAddress;
    std::string cursorAddress;

    // A terminfo string with up to two numeric parameters filled in, padding
    // ($<5>) left out.
    static std::string expand(const std::string& format, int first = 0, int second = 0);
};

// The capabilities of a terminal type from the terminfo database; none where
// the type is unknown or cannot place the cursor.
std::optional<Capabilities> capabilitiesOf(const char* terminalType);

}  // namespace grammatikus
