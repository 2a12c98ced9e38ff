#pragma once

#include <vector>

#include "console/screen.h"

namespace grammatikus::testing {

struct SessionFrame {
    Screen screen;
    bool cursorVisible = false;
};

// Every screen a scripted headless session presents, in order, from the
// title animation through all six exercises (menus, right and wrong
// verdicts, the time-exceeded alarm, results, printing) to the end.
std::vector<SessionFrame> programSessionFrames();

}  // namespace grammatikus::testing
