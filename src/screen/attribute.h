/*
 * Packs text colours into one byte and pairs that byte with a character code to make a screen
 * cell. Colour numbers enter through fromColours, which clamps before it packs, and the accessors
 * take the fields apart again. A default cell is a blank in colour 7 on 0.
 */
#pragma once

#include <cstdint>

namespace grammatikus {

// The PC text attribute byte: foreground 0-15 in bits 0-3, background 0-7 in
// bits 4-6, blink in bit 7.
class Attribute {
public:
    constexpr Attribute() = default;
    // foreground 16-31 means foreground - 16, blinking; out-of-range values clamp.
    static constexpr Attribute fromColours(int foreground, int background)
    {
        foreground = foreground < 0 ? 0 : (foreground > 31 ? 31 : foreground);
        background = background < 0 ? 0 : (background > 7 ? 7 : background);
        // Colours 31 and 1 give 15 | 0x10 | 0x80 = 0x9F: foreground 15, background 1, blinking.
        auto v = static_cast<std::uint8_t>((foreground & 15) | (background << 4) | (foreground >= 16 ? 0x80 : 0));
        return Attribute(v);
    }
    constexpr int foreground() const { return value_ & 15; }
    constexpr int background() const { return (value_ >> 4) & 7; }
    constexpr bool blink() const { return (value_ & 0x80) != 0; }
    constexpr std::uint8_t value() const { return value_; }
    constexpr Attribute withoutBlink() const { return Attribute(static_cast<std::uint8_t>(value_ & 0x7f)); }
    constexpr bool operator==(const Attribute&) const = default;

private:
    constexpr explicit Attribute(std::uint8_t v)
        : value_(v)
    {
    }
    std::uint8_t value_ = 7;
};

struct Cell {
    std::uint8_t code = 32;
    Attribute attribute{};
    constexpr bool operator==(const Cell&) const = default;
};

// The build stops here if a new field or padding makes a cell larger than its code and attribute.
static_assert(sizeof(Attribute) == 1);
static_assert(sizeof(Cell) == 2);

}  // namespace grammatikus
