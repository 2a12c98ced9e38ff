/*
 * Abstract source of random floats, which repeats no fixed algorithm to its callers.
 */
#pragma once

#include <cstdint>

namespace grammatikus {

class Random {
public:
    virtual ~Random() = default;
    virtual void seed(std::uint32_t value) = 0;
    // Uniform in [0, 1).
    virtual float next() = 0;
};

}  // namespace grammatikus
