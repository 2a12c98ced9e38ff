#pragma once

#include "console/console.h"
#include "console/task_stopwatch.h"

namespace grammatikus {

// True when the allowance is less than the whole seconds taken.
bool isTimeExceeded(float secondsPerTask, const TaskStopwatch& stopwatch);
// The alarm screen with the time taken and the time allowed; waits for a key.
void showTimeExceeded(Console& console, const TaskStopwatch& stopwatch, float secondsPerTask);

}  // namespace grammatikus
