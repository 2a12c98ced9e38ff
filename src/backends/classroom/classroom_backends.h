#pragma once

#include <optional>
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
    // A terminal that takes no more ends the program, as a lost terminal.
    void write(std::string_view bytes);

private:
    int fd_;
};

// The tone goes to the page, which plays it; the time it takes stays on the
// console's timeline, as with a sound device.
class StreamSpeaker final : public Speaker {
public:
    explicit StreamSpeaker(StreamWriter& out)
        : out_(out)
    {
    }
    void start(double hertz, double ticks) override;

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

// Each judged answer and each run's results, for the teacher's view.
class StreamObserver final : public RunObserver {
public:
    explicit StreamObserver(StreamWriter& out)
        : out_(out)
    {
    }
    void answered(const Cp437Text& exercise, const JudgedAnswer& answer, bool late) override;
    void finished(const Cp437Text& exercise, const ScoreBoard& score) override;

private:
    StreamWriter& out_;
};

}  // namespace grammatikus::classroom
