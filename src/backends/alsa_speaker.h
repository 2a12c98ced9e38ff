#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "sound/speaker.h"
#include "sound/timeline.h"

namespace grammatikus {

// PC-speaker tones through ALSA's default PCM. Each tone lasts its time on
// the Clock, with or without a device: the samples go to a writer thread,
// so a device that takes them at once cannot shorten a tone and one that
// blocks cannot stretch it. The device is opened on that thread, so start-up
// never waits for it; when it does not open, or fails later, tones go on
// silently with the same timing.
class AlsaSpeaker : public Speaker {
public:
    explicit AlsaSpeaker(Clock& clock);
    ~AlsaSpeaker() override;
    AlsaSpeaker(const AlsaSpeaker&) = delete;
    AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

    void tone(double hertz, double ticks) override;

    // Waits at most `limit` for the device to open or fail; true when tones
    // are heard. The program never needs this; tests and benchmarks do.
    bool waitForDevice(std::chrono::milliseconds limit);

    // The writer's state, shared with its thread.
    struct Feed;

private:
    Clock& clock_;
    std::shared_ptr<Feed> feed_;
    std::thread writer_;
    // A run of tones keeps its pace: each starts where the one before ended.
    Timeline timeline_;
};

}  // namespace grammatikus
