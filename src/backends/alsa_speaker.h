#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "sound/speaker.h"

namespace grammatikus {

// PC-speaker tones through ALSA's default PCM. A tone is handed to a writer
// thread and the call returns: the console keeps the time, so a device that
// takes samples at once cannot shorten a tone and one that blocks cannot
// stretch it. The device is opened on that thread, so start-up never waits
// for it; when it does not open, or fails later, tones are silent.
class AlsaSpeaker : public Speaker {
public:
    AlsaSpeaker();
    ~AlsaSpeaker() override;
    AlsaSpeaker(const AlsaSpeaker&) = delete;
    AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

    void start(double hertz, double ticks) override;

    // Waits at most `limit` for the device to open or fail; true when tones
    // are heard. The program never needs this; tests and benchmarks do.
    bool waitForDevice(std::chrono::milliseconds limit);

    // The writer's state, shared with its thread.
    struct Feed;

private:
    std::shared_ptr<Feed> feed_;
    std::thread writer_;
};

}  // namespace grammatikus
