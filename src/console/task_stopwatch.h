#pragma once

#include <string>

#include "console/console.h"

namespace grammatikus {

// Time since the start of a task, on the console's steady clock, so that a
// change of the time of day cannot shorten or stretch a task.
class TaskStopwatch {
public:
    explicit TaskStopwatch(Console& console)
        : console_(console)
    {
    }

    void restart() { start_ = console_.steadySeconds(); }
    // Seconds as the clock measured them.
    double elapsed() const { return console_.steadySeconds() - start_; }
    // Whole seconds, a half second counting as a full one.
    long long elapsedSeconds() const;
    // "hh:mm:ss" of the same rounded time.
    std::string elapsedText() const;

private:
    Console& console_;
    double start_ = 0;
};

}  // namespace grammatikus
