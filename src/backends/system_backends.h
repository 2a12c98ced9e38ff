#pragma once

#include <random>

#include "platform/clock.h"
#include "platform/waiter.h"
#include "platform/random.h"
#include "sound/speaker.h"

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

// No sound; the console keeps a tone's time all the same.
class SilentSpeaker : public Speaker {
public:
    void start(double /*hertz*/, double /*ticks*/) override { }
};

}  // namespace grammatikus
