#pragma once

#include <memory>

#include "sound/speaker.h"

namespace grammatikus {

// The speaker of this build: tones through ALSA when the program was built
// with it, otherwise silence.
std::unique_ptr<Speaker> makeSpeaker();

}  // namespace grammatikus
