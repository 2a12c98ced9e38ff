#pragma once

#include <string>

namespace grammatikus {

// One row of a box drawn in CP437: the left end, count times the fill, the
// right end. Frames, task boxes and the report's box are all made of them.
inline std::string boxLine(char left, int count, char fill, char right)
{
    std::string line(1, left);
    line.append(static_cast<std::size_t>(count), fill);
    line += right;
    return line;
}

}  // namespace grammatikus
