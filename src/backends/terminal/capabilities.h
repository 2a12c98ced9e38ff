#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    bool autoMargin = false;       // a character in the last column moves the cursor on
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

    // Moves by n cells (index n, 1 to 79) and to a row or column (from 0).
    std::array<std::string, columns> leftBy;
    std::array<std::string, columns> rightBy;
    std::array<std::string, rows> upBy;
    std::array<std::string, rows> downBy;
    std::array<std::string, columns> toColumn;
    std::array<std::string, rows> toRow;
    // Row * columns + column, from 0; never empty.
    std::vector<std::string> cursorTo;

    const std::string& moveTo(int row, int column) const
    {
        return cursorTo[static_cast<std::size_t>(row * columns + column)];
    }
};

// The capabilities of a terminal type from the terminfo database; none where
// the type is unknown or cannot place the cursor.
std::optional<Capabilities> capabilitiesOf(const char* terminalType);

}  // namespace grammatikus
