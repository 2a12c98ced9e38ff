#pragma once

namespace grammatikus {

// One clock tick of the old PC timer, the unit of tone durations.
inline constexpr double ticksPerSecond = 18.2;

class Speaker {
public:
    virtual ~Speaker() = default;
    // Plays a tone and returns when it has ended.
    virtual void tone(double hertz, double ticks) = 0;
};

}  // namespace grammatikus
