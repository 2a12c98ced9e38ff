/*
 * Takes intervals from the monotonic clock and time of day and date from the local wall clock, and
 * leaves sleeping to the waiter.
 */
#include <chrono>
#include <cmath>
#include <ctime>

#include "backends/system_backends.h"

namespace grammatikus {

double SystemClock::steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepMilliseconds(double ms)
{
    // Written as a negation so that NaN also ends here; even without a wait, termination is
    // checked.
    if (!(ms > 0.0)) {
        waiter_.checkTermination();
        return;
    }
    // A resize is redrawn on the way; the deadline stays.
    waiter_.sleepUntil(WaitClock::now() +
                       std::chrono::duration_cast<WaitClock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

double SystemClock::secondsSinceMidnight()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Local 01:02:03.5 gives 3600 + 120 + 3 + 0.5 = 3723.5.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

std::string SystemClock::dateText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

}  // namespace grammatikus
