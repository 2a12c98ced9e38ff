#pragma once

#include <limits>

namespace grammatikus {

// The steps of a sequence of tones and pauses, each measured from where
// the one before was meant to end: every wake-up comes a little late, and
// a sequence timed from each wake-up would drift by as much each step. A
// step after a longer gap (a key wait) starts from now.
class Timeline {
public:
    static constexpr double catchUpSeconds = 0.010;

    // Starts a step of `seconds` at `now` (seconds on a steady clock);
    // returns the seconds from `now` to its end, 0 when that has passed.
    double step(double now, double seconds)
    {
        const double start = now - end_ <= catchUpSeconds ? end_ : now;
        end_ = start + seconds;
        return end_ > now ? end_ - now : 0.0;
    }
    // Where the last step is meant to end.
    double end() const { return end_; }

private:
    double end_ = -std::numeric_limits<double>::infinity();
};

}  // namespace grammatikus
