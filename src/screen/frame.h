#pragma once

#include <cstdint>

#include "screen/screen.h"
#include "text/cp437.h"

namespace grammatikus {

// The glyphs of one kind of frame, by name.
struct FrameStyle {
    std::uint8_t topLeft;
    std::uint8_t topRight;
    std::uint8_t bottomLeft;
    std::uint8_t bottomRight;
    std::uint8_t horizontal;
    std::uint8_t vertical;
    std::uint8_t dividerLeft;
    std::uint8_t dividerRight;
};

inline constexpr FrameStyle singleLine{cp437Code(U'┌'), cp437Code(U'┐'), cp437Code(U'└'), cp437Code(U'┘'),
                                       cp437Code(U'─'), cp437Code(U'│'), cp437Code(U'├'), cp437Code(U'┤')};
inline constexpr FrameStyle doubleLine{cp437Code(U'╔'), cp437Code(U'╗'), cp437Code(U'╚'), cp437Code(U'╝'),
                                       cp437Code(U'═'), cp437Code(U'║'), cp437Code(U'╠'), cp437Code(U'╣')};

enum class FrameRow { Top, Inside, Divider, Bottom };

// One row of a frame: its left edge, `width` cells between the edges (the
// fill inside, the line on top, bottom and divider rows), its right edge.
Cp437Text frameRow(const FrameStyle& style, FrameRow row, int width, std::uint8_t fill);

// A whole frame whose top-left corner is at (top, left): the top row,
// insideRows rows of fill, the bottom row. Each row is placed with locate and
// written as a print line, so a frame 80 columns wide leaves no empty rows.
void drawFrame(Screen& screen, int top, int left, int width, int insideRows, const FrameStyle& style,
               std::uint8_t fill);

}  // namespace grammatikus
