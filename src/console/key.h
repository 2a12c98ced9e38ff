#pragma once

#include <cstdint>

namespace grammatikus {

// The keys the program knows by name. A terminal has more (F1, Home, ...);
// each of those is Other: it answers a "- Taste -" wait and types nothing.
enum class KeyName : std::uint8_t {
    Enter,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    F5,
    F6,
    F7,
    F8,
    ShiftF5,
    ShiftF6,
    ShiftF7,
    Other,
};

// One key press. Character keys carry the CP437 code of what was typed;
// control keys (Escape, Ctrl+letter) their ASCII code; every other key is
// named, and the back end maps its own codes to the names.
struct Key {
    enum class Kind : std::uint8_t { Character, Control, Named };

    Kind kind = Kind::Control;
    std::uint8_t code = 0;

    static constexpr std::uint8_t escape = 27;

    static constexpr Key character(std::uint8_t c) { return {Kind::Character, c}; }
    static constexpr Key control(std::uint8_t c) { return {Kind::Control, c}; }
    static constexpr Key named(KeyName name) { return {Kind::Named, static_cast<std::uint8_t>(name)}; }

    constexpr bool is(KeyName name) const { return kind == Kind::Named && code == static_cast<std::uint8_t>(name); }
    constexpr bool operator==(const Key&) const = default;
};

}  // namespace grammatikus
