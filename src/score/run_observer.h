#pragma once

#include <span>
#include <string_view>

#include "score/judged_answer.h"
#include "score/score_board.h"
#include "text/cp437.h"

namespace grammatikus {

// What names a run to whoever watches it, the same on each of its tasks and
// on its results. The title on the screen is no name: it changes from a
// run's first task to the next, and a mixed run draws a new tense or
// direction for every task.
struct RunIdentity {
    int number = 0;  // each run of the session a new one, rising from 1
    int exercise = 0;  // its number in the main menu
    std::string_view name;  // the exercise's name in the main menu, UTF-8
};

// How a run stands when its watcher is told something.
struct WatchedRun {
    const RunIdentity& identity;
    int choice;  // made at the exercise's own menu for this run; 0: none (yet)
    const Cp437Text& title;  // as the results screen would show it now
    const ScoreBoard& score;  // with the task just judged counted
};

// Where the pupil is: only the time inside a task is time spent on an answer.
enum class Whereabouts {
    Menu,  // the main menu, between runs
    Settings,  // the run's questions before its tasks, and an exercise's own menu
    Task,  // a task shown, until its answer is judged
    Verdict,  // the screen after a task's answer
    Results,  // the run's results and the question whether to print them
    Print,  // the pupil's name for the report, and its printing
};

// Whoever watches a run from outside (the classroom's teacher) is told what
// the program judged; the program itself never depends on being watched.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A task is set, before it is drawn: the word it is about, by which its
    // meaning is looked up, and the items of the task the pupil may have to
    // type, so that no meaning shown beside the screen spells one. The word
    // can be the task's answer.
    virtual void taskSet(const WatchedRun& run, const Cp437Text& word, std::span<const Cp437Text> answers) = 0;
    // Each answer of a task once the task is judged; `form` is the tense or
    // direction the task was set in, empty for an exercise that has none.
    // An answer given too late counts as late.
    virtual void answered(const WatchedRun& run, std::string_view form, const JudgedAnswer& answer, bool late) = 0;
    // The task's verdict, after its answers and before its verdict screen:
    // the corrections the pupil is shown for it, as the screen shows them
    // (none for an answer given too late, which is not judged).
    virtual void taskJudged(const WatchedRun& run, Verdict verdict, bool late,
                            std::span<const Cp437Text> corrections) = 0;
    // The run's score as its results screen shows it.
    virtual void finished(const WatchedRun& run) = 0;
    // The pupil has come to another part of the program, before it is
    // drawn: the menu, with no run (`run` null), or a part of the run named.
    // Told again while the pupil stays there, as when a menu is drawn again.
    virtual void reached(Whereabouts where, const RunIdentity* run, int choice) = 0;
};

// Who watches a run, and what names the run to them.
struct RunWatch {
    RunObserver* observer = nullptr;  // none when nobody watches
    RunIdentity identity;

    void reached(Whereabouts where, int choice) const
    {
        if (observer != nullptr) observer->reached(where, &identity, choice);
    }
};

}  // namespace grammatikus
