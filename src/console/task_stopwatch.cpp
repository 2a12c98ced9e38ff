/*
 * Rounds the elapsed time to whole seconds first and builds the text from those.
 */
#include "console/task_stopwatch.h"

#include <cmath>

namespace grammatikus {

long long TaskStopwatch::elapsedSeconds() const
{
    // Half a second rounds up: 59.5 gives 60, shown as 00:01:00.
    return static_cast<long long>(std::floor(elapsed() + 0.5));
}

std::string TaskStopwatch::elapsedText() const
{
    const long long total = elapsedSeconds();
    const auto twoDigits = [](long long value) {
        std::string text = std::to_string(value);
        return text.size() < 2 ? "0" + text : text;
    };
    // Hours do not wrap at a day: 90000 gives 25:00:00.
    return twoDigits(total / 3600) + ":" + twoDigits(total / 60 % 60) + ":" + twoDigits(total % 60);
}

}  // namespace grammatikus
