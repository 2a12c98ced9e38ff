/*
 * Lets a tone pass in silence, sleeping for the seconds timeline_ returns.
 */
#include "backends/system_backends.h"

namespace grammatikus {

void SilentSpeaker::tone(double /*hertz*/, double ticks)
{
    clock_.sleepMilliseconds(timeline_.step(clock_.steadySeconds(), ticks / ticksPerSecond) * 1000.0);
}

}  // namespace grammatikus
