/*
 * Picks the speaker at compile time: GRAMMATIKUS_HAVE_ALSA decides both which header is included
 * and which class is built.
 */
#include "backends/speaker_factory.h"

#include "backends/system_backends.h"
#ifdef GRAMMATIKUS_HAVE_ALSA
#include "backends/alsa_speaker.h"
#endif

namespace grammatikus {

std::unique_ptr<Speaker> makeSpeaker()
{
#ifdef GRAMMATIKUS_HAVE_ALSA
    return std::make_unique<AlsaSpeaker>();
#else
    return std::make_unique<SilentSpeaker>();
#endif
}

}  // namespace grammatikus
