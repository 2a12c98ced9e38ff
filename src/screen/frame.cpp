/*
 * Builds single frame rows as text and stacks them into whole frames on a screen. Other code can
 * print the rows itself, as the results screen does with its box.
 */
#include "screen/frame.h"

namespace grammatikus {

Cp437Text frameRow(const FrameStyle& style, FrameRow row, int width, std::uint8_t fill)
{
    const auto ends = [&]() -> std::pair<std::uint8_t, std::uint8_t> {
        switch (row) {
        case FrameRow::Top: return {style.topLeft, style.topRight};
        case FrameRow::Inside: return {style.vertical, style.vertical};
        case FrameRow::Divider: return {style.dividerLeft, style.dividerRight};
        case FrameRow::Bottom: return {style.bottomLeft, style.bottomRight};
        }
        return {style.vertical, style.vertical};  // not reached: every row is named above
    }();
    const std::uint8_t middle = row == FrameRow::Inside ? fill : style.horizontal;
    Cp437Text text = Cp437Text::repeated(ends.first, 1);
    // The edges come on top of the width: 72 gives a row of 74 cells.
    text += Cp437Text::repeated(middle, width);
    text += ends.second;
    return text;
}

void drawFrame(Screen& screen, int top, int left, int width, int insideRows, const FrameStyle& style, std::uint8_t fill)
{
    const auto line = [&](int row, FrameRow kind) {
        screen.locate(row, left);
        screen.write(frameRow(style, kind, width, fill));
        screen.lineEnd();
    };
    line(top, FrameRow::Top);
    for (int row = top + 1; row <= top + insideRows; ++row) line(row, FrameRow::Inside);
    // With top 5 and 10 inside rows, the fill takes rows 6 to 15 and this edge row 16. On row 25
    // its line end scrolls the screen.
    line(top + insideRows + 1, FrameRow::Bottom);
}

}  // namespace grammatikus
