#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "backends/terminal/capabilities.h"
#include "screen/attribute.h"
#include "screen/screen.h"

namespace grammatikus {

// A look as the terminal draws it: colours by PC number, -1 for the
// terminal's own.
struct Pen {
    std::int8_t foreground = -1;
    std::int8_t background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    constexpr bool operator==(const Pen&) const = default;
};

// How a terminal with these colours shows an attribute byte.
constexpr Pen penOf(Attribute attribute, Capabilities::Colours colours)
{
    const int fg = attribute.foreground();
    const int bg = attribute.background();
    Pen pen;
    pen.blink = attribute.blink();
    switch (colours) {
    case Capabilities::Colours::None:
        pen.bold = fg >= 8;
        pen.reverse = bg != 0;
        break;
    case Capabilities::Colours::Eight:
        pen.foreground = static_cast<std::int8_t>(fg & 7);
        pen.bold = fg >= 8;
        pen.background = static_cast<std::int8_t>(bg);
        break;
    case Capabilities::Colours::Sixteen:
        pen.foreground = static_cast<std::int8_t>(fg);
        pen.background = static_cast<std::int8_t>(bg);
        break;
    }
    return pen;
}

struct ShownCell {
    char32_t glyph = U' ';
    Pen pen;
};

// Whether two cells look the same: a blank shows only what lies behind it.
bool looksSame(const ShownCell& a, const ShownCell& b);

// What the terminal shows, as far as the writer knows.
struct Display {
    // Not known at the start and after anything else was drawn (a notice,
    // a resize): the next update clears the screen first.
    bool known = false;
    std::array<ShownCell, Screen::rows * Screen::columns> cells{};
    // From 0; -1: not known. Column 80: the last column was written and the
    // terminal's next move is its own (a pending wrap).
    int row = -1;
    int column = -1;
    std::optional<Pen> pen;
    std::optional<bool> cursorVisible;
    // The screen the cells were last brought to: rows equal to it need no look.
    std::optional<Screen> written;
};

// The bytes that turn what `display` shows into `wanted`, with the cursor
// shown at the screen's cursor position or hidden; `display` is brought up to
// date. No I/O and nothing kept between calls: everything is in `display`.
std::string writeUpdate(Display& display, const Screen& wanted, bool cursorVisible, const Capabilities& caps);

// The bytes that show a notice instead of the screen (a window too small for
// it), wrapped to the window's width, grey on black; afterwards the display
// is not known any more.
std::string writeNotice(Display& display, const std::u32string& text, int width, int height, const Capabilities& caps);

}  // namespace grammatikus
