#pragma once

#include <span>
#include <string_view>

#include "console/console.h"

namespace grammatikus {

// A text of a menu screen at its place; UTF-8 as written in the sources.
struct MenuText {
    int row;
    int column;
    std::string_view text;
};

// Every menu looks alike: a cleared screen, two shaded frames, the title
// inside the upper one, the heading blinking on the lower one's top line,
// then the menu lines.
void drawMenuScreen(Console& console, const MenuText& title, const MenuText& heading, std::span<const MenuText> lines);

// The number typed at a menu's prompt, on row 20.
float askMenuChoice(Console& console);

// A menu number as one of the whole numbers 1 to highest, else 0: 1.5 is
// no choice at all, so title, list and task always follow one number.
int wholeMenuChoice(float typed, int highest);

}  // namespace grammatikus
