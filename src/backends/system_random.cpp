#include "backends/system_backends.h"

namespace grammatikus {

float SystemRandom::next()
{
    // 24 random bits give every float in [0, 1) on the same grid, never 1.
    return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace grammatikus
