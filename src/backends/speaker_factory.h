#pragma once

#include <memory>

#include "platform/clock.h"
#include "sound/speaker.h"

namespace grammatikus {

// The speaker of this build: tones through ALSA when the program was built
// with it, otherwise silence with the same timing.
std::unique_ptr<Speaker> makeSpeaker(Clock& clock);

}  // namespace grammatikus
