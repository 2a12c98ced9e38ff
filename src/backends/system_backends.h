#pragma once

#include <random>

#include "platform/clock.h"
#include "platform/waiter.h"
#include "platform/random.h"
#include "sound/speaker.h"
#include "sound/timeline.h"

namespace grammatikus {

class SystemClock : public Clock {
public:
    explicit SystemClock(Waiter& waiter)
        : waiter_(waiter)
    {
    }
    double steadySeconds() override;
    // Returns early with TerminationRequest when a termination signal comes.
    void sleepMilliseconds(double ms) override;
    double secondsSinceMidnight() override;
    std::string dateText() override;

private:
    Waiter& waiter_;
};

class SystemRandom : public Random {
public:
    void seed(std::uint32_t value) override { engine_.seed(value); }
    float next() override;

private:
    std::mt19937 engine_{};
};

// No sound, but the time a tone would take, so the screens keep their pace.
class SilentSpeaker : public Speaker {
public:
    explicit SilentSpeaker(Clock& clock)
        : clock_(clock)
    {
    }
    void tone(double hertz, double ticks) override;

private:
    Clock& clock_;
    Timeline timeline_;
};


}  // namespace grammatikus
