/*
 * Brackets a timed task: one function prepares it, the other picks the screen after the answer,
 * using the stopwatch the first one restarted.
 */
#include "exercises/timed_task.h"

#include "evaluation/time_limit.h"

namespace grammatikus {

std::size_t beginTimedTask(Trainer& trainer, const Exercise& exercise)
{
    trainer.console.seedRandomFromTime();
    const std::size_t entry = drawEntry(trainer, exercise);
    // Restarted after the draw, so that drawing costs the pupil no time.
    trainer.stopwatch.restart();
    trainer.score.tasks += 1;
    return entry;
}

void judgeTimedAnswer(Trainer& trainer, bool right, const WrongAnswer& wrong)
{
    // Time is tested first, so a right answer given late still shows the time screen.
    if (isTimeExceeded(trainer)) {
        showTimeExceeded(trainer);
    } else if (right) {
        showRightAnswer(trainer);
    } else {
        showWrongAnswer(trainer, wrong);
    }
}

}  // namespace grammatikus
