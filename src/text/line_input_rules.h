#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grammatikus {

// A typed line read as exactly one item: the accepted text, or nothing when
// the line must be typed again (more than blanks after the item).
std::optional<std::string> acceptTextLine(std::string_view line);

// As above, and the item must be a number; an empty item gives 0.
std::optional<float> acceptNumberLine(std::string_view line);

}  // namespace grammatikus
