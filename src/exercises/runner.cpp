#include "exercises/runner.h"

#include <vector>

#include "evaluation/time_limit.h"
#include "evaluation/verdicts.h"
#include "exercises/exercise_screen.h"

namespace grammatikus {

namespace {

void showVerdict(Console& console, const ExerciseRun& run, const Outcome& outcome, bool late)
{
    if (late) {
        // An answer given too late is not judged.
        showTimeExceeded(console, run.stopwatch, run.settings.secondsPerTask);
    } else if (outcome.verdict == Verdict::Right) {
        showRightAnswer(console);
    } else if (outcome.shown) {
        showWrongAnswer(console, *outcome.shown);
    } else {
        showWrongBanner(console);
    }
}

// What the pupil is shown as corrected: the wrong-answer screen's correct
// answer, or what the task corrected on its own screen.
std::vector<Cp437Text> corrections(const Outcome& outcome, bool late)
{
    if (late) return {};
    std::vector<Cp437Text> shown = outcome.corrected;
    if (outcome.verdict == Verdict::Wrong && outcome.shown) shown.push_back(outcome.shown->correct);
    return shown;
}

}  // namespace

void startTask(Console& console, ExerciseRun& run)
{
    const Exercise& exercise = run.exercise;
    console.clearScreen();
    drawExerciseScreen(console, run.score);
    // One seed a task; the exercise's own menu draws from it too.
    console.seedRandomFromTime();
    if (exercise.prepare != nullptr) exercise.prepare(console, run.state, run.watch);
    const Entry entry = drawEntry(console, run.list, exercise);
    run.stopwatch.restart();
    if (exercise.counting == Counting::BeforeTask) run.score.count();
    // The exercise's menu took the screen: it is drawn again, and now
    // counts this task.
    if (exercise.prepare != nullptr) drawExerciseScreen(console, run.score);
    if (run.watch.observer != nullptr) {
        std::vector<Cp437Text> answers;
        for (std::size_t place = 1; place <= exercise.entrySize; ++place)
            if (exercise.isAnswer(place)) answers.push_back(entry.item(place));
        run.watch.observer->taskSet({run.watch.identity, run.state.choice, run.state.title, run.score},
                                    entry.item(exercise.lookupPlace), answers);
    }
    run.watch.reached(Whereabouts::Task, run.state.choice);

    const Outcome outcome = exercise.task(console, entry, run.state);

    if (exercise.counting == Counting::AfterTask) run.score.count();
    const bool late = exercise.timed && isTimeExceeded(run.settings.secondsPerTask, run.stopwatch);
    run.score.record(outcome.verdict, late);
    if (run.watch.observer != nullptr) {
        const WatchedRun watched{run.watch.identity, run.state.choice, run.state.title, run.score};
        for (const JudgedAnswer& answer : outcome.answers)
            run.watch.observer->answered(watched, outcome.form, answer, late);
        run.watch.observer->taskJudged(watched, outcome.verdict, late, corrections(outcome, late));
    }
    run.watch.reached(Whereabouts::Verdict, run.state.choice);
    showVerdict(console, run, outcome, late);
}

void runTasks(Console& console, ExerciseRun& run)
{
    // Counted in a double, so that counting on past the 2^24 steps of a
    // single-precision number still ends the run.
    for (double task = 1; task <= static_cast<double>(run.settings.taskCount); task += 1) startTask(console, run);
}

}  // namespace grammatikus
