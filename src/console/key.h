#pragma once

#include <cstdint>

namespace grammatikus {

// One key press. Character keys carry the CP437 code of what was typed;
// control keys (Enter, Backspace, Escape, Ctrl+letter) their ASCII code;
// extended keys (arrows, function keys) a code of the back end's choosing.
struct Key {
    enum class Kind : std::uint8_t { Character, Control, Extended };

    Kind kind = Kind::Control;
    std::uint8_t code = 0;

    static constexpr std::uint8_t enter = 13;
    static constexpr std::uint8_t backspace = 8;
    static constexpr std::uint8_t escape = 27;

    static constexpr Key character(std::uint8_t c) { return {Kind::Character, c}; }
    static constexpr Key control(std::uint8_t c) { return {Kind::Control, c}; }
    static constexpr Key extended(std::uint8_t c) { return {Kind::Extended, c}; }

    constexpr bool operator==(const Key&) const = default;
};

}  // namespace grammatikus
