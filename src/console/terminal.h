#pragma once

#include <optional>

#include "console/key.h"
#include "screen/screen.h"

namespace grammatikus {

// Where the screen model is shown and keys come from.
class Terminal {
public:
    virtual ~Terminal() = default;
    // Shows the screen; the cursor is shown only while a line is typed.
    virtual void present(const Screen& screen, bool cursorVisible) = 0;
    // Waits at most timeoutMs for a key (negative: until one comes); never spins.
    virtual std::optional<Key> readKey(int timeoutMs) = 0;
};

}  // namespace grammatikus
