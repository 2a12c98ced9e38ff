/*
 * Chooses the speaker at compile time: ALSA when GRAMMATIKUS_HAVE_ALSA is defined, otherwise the
 * silent one, on the same clock.
 */
#include "console/backends/speaker_factory.h"

#include "console/backends/system_backends.h"
#ifdef GRAMMATIKUS_HAVE_ALSA
#include "console/backends/alsa_speaker.h"
#endif

namespace grammatikus {

std::unique_ptr<Speaker> makeSpeaker(Clock& clock)
{
#ifdef GRAMMATIKUS_HAVE_ALSA
    return std::make_unique<AlsaSpeaker>(clock);
#else
    return std::make_unique<SilentSpeaker>(clock);
#endif
}

}  // namespace grammatikus
