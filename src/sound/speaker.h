#pragma once

namespace grammatikus {

// One clock tick of the old PC timer, the unit of tone durations.
inline constexpr double ticksPerSecond = 18.2;

class Speaker {
public:
    virtual ~Speaker() = default;
    // Starts a tone of the given length and returns at once: the caller
    // keeps the time on its own timeline, so a speaker never sleeps.
    virtual void start(double hertz, double ticks) = 0;
};

}  // namespace grammatikus
