/*
 * Carries the program's tones, print jobs and progress to the classroom page as byte sequences on
 * a single descriptor. The speaker, printer and observer each build a sequence and pass it to a
 * StreamWriter; sharing one keeps their output in order. Tones are only queued and leave with the
 * next write, ahead of its own bytes.
 */
#include "backends/classroom/classroom_backends.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "backends/classroom/classroom_stream.h"
#include "platform/termination.h"
#include "platform/write_all.h"
#include "printing/report.h"

namespace grammatikus::classroom {

// Only the two exact spellings switch the classroom on: unset, empty or "Seite" with a capital all
// give Off.
Setting settingFrom(const char* value)
{
    if (value == nullptr) return Setting::Off;
    if (std::strcmp(value, "seite") == 0) return Setting::PageReport;
    if (std::strcmp(value, "server") == 0) return Setting::ServerReport;
    return Setting::Off;
}

void StreamWriter::write(std::string_view bytes)
{
    // Queued "AB" and a written "C" leave as "ABC" in one call. The view then points into queued_,
    // which must stay untouched until writeAll returns.
    if (!queued_.empty()) {
        queued_ += bytes;
        bytes = queued_;
    }
    // The server reads as the page takes it; a moment's wait is fine.
    if (!writeAll(fd_, bytes)) throw TerminalLost{};
    // Reached only after success; when TerminalLost is thrown the queue keeps its bytes.
    queued_.clear();
}

void StreamSpeaker::start(double hertz, double ticks)
{
    // Ticks become milliseconds: ticksPerSecond ticks make 1000.
    out_.queue(toneSequence(hertz, ticks * 1000.0 / ticksPerSecond));
}

// A tone of 0 Hz is silence on the page.
void StreamSpeaker::rest(double seconds)
{
    // A rest of 0.025 seconds is sent as 25 ms.
    out_.queue(toneSequence(0.0, seconds * 1000.0));
}

std::optional<std::string> StreamPrinter::print(const Cp437Text& job)
{
    // Written at once rather than queued. Failure shows as TerminalLost, never as a returned text.
    out_.write(reportSequence(paperText(job)));
    return std::nullopt;
}

namespace {

// Halves round away from zero, so 66.5 percent is reported as 67.
long whole(float value)
{
    return std::lround(value);
}

RunReport runReport(const WatchedRun& run)
{
    return {run.identity.number, run.identity.exercise, std::string(run.identity.name), run.choice};
}

Figures figures(const ScoreBoard& score)
{
    return {whole(score.tasks), whole(score.right), whole(score.wrong), whole(score.timeErrors),
            whole(score.percentRight)};
}

std::string_view whereName(Whereabouts where)
{
    switch (where) {
    case Whereabouts::Menu: return "menu";
    case Whereabouts::Settings: return "settings";
    case Whereabouts::Task: return "task";
    case Whereabouts::Verdict: return "verdict";
    case Whereabouts::Results: return "results";
    case Whereabouts::Print: return "print";
    }
    return "menu";  // not reached: every place is named above
}

}  // namespace

void StreamObserver::taskSet(const WatchedRun& run, const Cp437Text& word, std::span<const Cp437Text> answers)
{
    std::vector<std::string> answersUtf8;
    for (const Cp437Text& answer : answers) answersUtf8.push_back(answer.toUtf8());
    out_.write(lookupSequence(word.toUtf8(), runReport(run), answersUtf8));
}

void StreamObserver::answered(const WatchedRun& run, std::string_view form, const JudgedAnswer& answer, bool late)
{
    // Lateness outranks correctness: a right answer given too late counts as Late.
    const Verdict verdict = late ? Verdict::Late : answer.right ? Verdict::Right : Verdict::Wrong;
    out_.write(
        outcomeSequence({run.title.toUtf8(), answer.task.toUtf8(), answer.expected.toUtf8(), answer.given.toUtf8(),
                         verdict, runReport(run), std::string(form), figures(run.score)}));
}

void StreamObserver::taskJudged(const WatchedRun& run, grammatikus::Verdict verdict, bool late,
                                std::span<const Cp437Text> corrections)
{
    VerdictReport report;
    // The unqualified Verdict is the stream's own, the qualified one the exercise's. Anything on
    // time that is not Right becomes Wrong.
    report.verdict = late ? Verdict::Late : verdict == grammatikus::Verdict::Right ? Verdict::Right : Verdict::Wrong;
    for (const Cp437Text& correction : corrections) report.corrections.push_back(correction.toUtf8());
    report.score = figures(run.score);
    out_.write(verdictSequence(report));
}

// The teacher's results and the page's figures in one piece.
void StreamObserver::finished(const WatchedRun& run)
{
    // Queued first so that the write below sends it in front of the run verdict.
    out_.queue(resultsSequence({run.title.toUtf8(), figures(run.score), runReport(run)}));
    out_.write(runVerdictSequence(figures(run.score)));
}

// Written only when the place or its run changes: a menu drawn again is
// still the same place.
void StreamObserver::reached(Whereabouts where, const RunIdentity* run, int choice)
{
    std::optional<RunReport> report;
    if (run != nullptr) report = RunReport{run->number, run->exercise, std::string(run->name), choice};
    std::string bytes = whereSequence(whereName(where), report ? &*report : nullptr);
    // The comparison covers the whole sequence, run number and choice included, so the same place
    // in a new run is sent again.
    if (bytes == lastWhere_) return;
    out_.write(bytes);
    // Remembered only after the write; a place that failed to go out is not taken as sent.
    lastWhere_ = std::move(bytes);
}

}  // namespace grammatikus::classroom
