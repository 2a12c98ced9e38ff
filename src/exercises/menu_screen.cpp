/*
 * Paints a menu screen, reads the number typed at it and narrows that to a valid choice. Drawing
 * comes first, since the prompt neither clears the screen nor sets a colour, and it hands back the
 * number unchecked.
 */
#include "exercises/menu_screen.h"

#include <cmath>

#include "screen/frame.h"

namespace grammatikus {

void drawMenuScreen(Console& console, const MenuText& title, const MenuText& heading, std::span<const MenuText> lines)
{
    console.clearScreen();
    console.textMode();
    console.setColour(7, 0);
    drawFrame(console.draw(), 1, 1, 78, 3, singleLine, glyph::mediumShade);
    drawFrame(console.draw(), 6, 1, 78, 15, singleLine, glyph::mediumShade);
    console.locate(title.row, title.column);
    console.printLine(Cp437Text::fromUtf8(title.text));
    console.locate(heading.row, heading.column);
    console.setColour(31, 0);
    console.printLine(Cp437Text::fromUtf8(heading.text));
    // Without this the menu lines and the later prompt would keep the heading's colour.
    console.setColour(7, 0);
    for (const MenuText& line : lines) {
        console.locate(line.row, line.column);
        console.printLine(Cp437Text::fromUtf8(line.text));
    }
}

float askMenuChoice(Console& console)
{
    console.locate(20, 5);
    return console.inputNumber(" Deine Wahl  "_cp437);
}

int wholeMenuChoice(float typed, int highest)
{
    // Tested before the cast, which is undefined for a float beyond int's range; NaN differs from
    // itself and so gives 0 too. With highest 3, 3 passes, while 2.5, 0 and 4 give 0.
    if (typed != std::floor(typed) || typed < 1 || typed > static_cast<float>(highest)) return 0;
    return static_cast<int>(typed);
}

}  // namespace grammatikus
