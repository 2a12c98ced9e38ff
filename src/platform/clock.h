#pragma once

#include <string>

namespace grammatikus {

class Clock {
public:
    virtual ~Clock() = default;
    // A steadily running clock, unaffected by changes of the time of day.
    virtual double steadySeconds() = 0;
    virtual void sleepMilliseconds(double ms) = 0;
    virtual double secondsSinceMidnight() = 0;
    // "MM-DD-YYYY".
    virtual std::string dateText() = 0;
};

}  // namespace grammatikus
