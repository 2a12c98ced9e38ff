#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "printing/printer.h"
#include "score/run_observer.h"
#include "sound/speaker.h"

namespace grammatikus::classroom {

// Under the classroom server the trainer's tones, its report and what it
// judged go to the pupil's page in the terminal stream. The setting names
// where the report is printed.
enum class Setting { Off, PageReport, ServerReport };

// GRAMMATIKUS_KLASSE: "seite" or "server"; anything else, or nothing, is off.
Setting settingFrom(const char* value);

// Writes whole sequences to the terminal's descriptor, between the screen
// writer's updates (which are written whole too), so the two never mix.
class StreamWriter {
public:
    explicit StreamWriter(int fd)
        : fd_(fd)
    {
    }
    // Kept for the next write or flush, which carries everything queued in
    // one piece: the server handles each piece of output as one message.
    void queue(std::string_view bytes) { queued_ += bytes; }
    // A terminal that takes no more ends the program, as a lost terminal.
    void write(std::string_view bytes);
    void flush() { write({}); }

private:
    int fd_;
    std::string queued_;
};

// The page queues what it is sent and plays each tone where the one before
// it ended; the trainer sends its tones up to this far ahead.
inline constexpr double streamLeadSeconds = 0.25;

// The tones go to the page, which plays them, in batches: one message per
// tone was most of the server's work for a class. The time they take stays
// on the console's timeline, as with a sound device.
class StreamSpeaker final : public Speaker {
public:
    explicit StreamSpeaker(StreamWriter& out)
        : out_(out)
    {
    }
    void start(double hertz, double ticks) override;
    double leadSeconds() const override { return streamLeadSeconds; }
    void rest(double seconds) override;
    void flush() override { out_.flush(); }

private:
    StreamWriter& out_;
};

// The report goes to the page, which opens the browser's print dialog; for
// the program that is a report printed.
class StreamPrinter final : public Printer {
public:
    explicit StreamPrinter(StreamWriter& out)
        : out_(out)
    {
    }
    std::optional<std::string> print(const Cp437Text& job) override;

private:
    StreamWriter& out_;
};

// Each judged answer and each run's results, for the teacher's view; each
// task's verdict and each run's figures for the pupil's page; each task's
// word for the server.
class StreamObserver final : public RunObserver {
public:
    explicit StreamObserver(StreamWriter& out)
        : out_(out)
    {
    }
    void taskSet(const WatchedRun& run, const Cp437Text& word, std::span<const Cp437Text> answers) override;
    void answered(const WatchedRun& run, std::string_view form, const JudgedAnswer& answer, bool late) override;
    void taskJudged(const WatchedRun& run, grammatikus::Verdict verdict, bool late,
                    std::span<const Cp437Text> corrections) override;
    void finished(const WatchedRun& run) override;
    void reached(Whereabouts where, const RunIdentity* run, int choice) override;

private:
    StreamWriter& out_;
    // What was last written, so that staying in one place writes nothing.
    std::string lastWhere_;
};

}  // namespace grammatikus::classroom
