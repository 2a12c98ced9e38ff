#pragma once

#include <array>
#include <stdexcept>
#include <string>

#include "backends/terminal/capabilities.h"

namespace grammatikus::testing {

// The terminal types the program is checked on, with the colours each is
// drawn in: the PC's sixteen where the type has 16 or more, eight (bright as
// bold) where it has eight, none where it has none.
struct TerminalType {
    const char* name;
    Capabilities::Colours colours;
    bool canHideCursor;
};

inline constexpr std::array<TerminalType, 6> terminalTypes{{
    {"xterm-256color", Capabilities::Colours::Sixteen, true},
    {"tmux-256color", Capabilities::Colours::Sixteen, true},
    {"screen", Capabilities::Colours::Eight, true},
    {"linux", Capabilities::Colours::Eight, true},
    {"vt220", Capabilities::Colours::None, true},
    {"vt100", Capabilities::Colours::None, false},
}};

inline Capabilities capabilitiesFor(const TerminalType& type)
{
    auto caps = capabilitiesOf(type.name);
    if (!caps) throw std::runtime_error(std::string("terminal type not installed: ") + type.name);
    return *caps;
}

}  // namespace grammatikus::testing
