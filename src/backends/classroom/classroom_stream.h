#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grammatikus::classroom {

// The private escape sequences in which a trainer under the classroom
// server sends what is not screen: tones, the report, each outcome, each
// verdict for the page, each task's word. Their
// form is described in web/protocol.md; these functions only build bytes.

// A whole sequence is never longer than this, introducer to BEL.
inline constexpr std::size_t kSequenceCap = 16384;
// Every text field is cut to this many characters: an item may be any length.
inline constexpr std::size_t kFieldCap = 200;

// RFC 4648 base64 with padding.
std::string base64(std::string_view bytes);

// ESC ] 7437 ; kind ; base64(payload) BEL. A payload too long for the cap is
// cut at a character boundary first.
std::string sequence(std::string_view kind, std::string_view utf8Payload);

// A JSON string literal of the text, cut to `maxCharacters` characters.
// UTF-8 stays UTF-8; quotes, backslashes and control characters are escaped.
std::string jsonString(std::string_view utf8, std::size_t maxCharacters = kFieldCap);

std::string toneSequence(double hertz, double milliseconds);
std::string reportSequence(std::string_view reportUtf8);

enum class Verdict { Right, Wrong, Late };

// The run an outcome or results belong to, by what stays the same over it.
struct RunReport {
    long number = 0;
    long exercise = 0;
    std::string name;  // UTF-8
    long choice = 0;
};

// A run's figures as the trainer counts them.
struct Figures {
    long tasks = 0;
    long right = 0;
    long wrong = 0;
    long late = 0;
    long percent = 0;
};

struct OutcomeReport {
    std::string exercise;  // the title shown; all UTF-8
    std::string task;
    std::string expected;
    std::string given;
    Verdict verdict = Verdict::Right;
    RunReport run;
    std::string form;  // empty: left out
    Figures score;
};
std::string outcomeSequence(const OutcomeReport& outcome);

struct ResultsReport {
    std::string exercise;
    Figures figures;
    RunReport run;
};
std::string resultsSequence(const ResultsReport& results);

// For the pupil's page, after a task is judged: no more than the verdict
// screen and the status line are about to show.
struct VerdictReport {
    Verdict verdict = Verdict::Right;
    std::vector<std::string> corrections;  // UTF-8, as the screen shows them
    Figures score;
};
std::string verdictSequence(const VerdictReport& verdict);
// For the pupil's page, when the results screen is shown.
std::string runVerdictSequence(const Figures& figures);

// The word a task is about and the items the pupil may type, for the server
// alone: the word can be the answer. Each answer is cut to kAnswerCap
// characters, so that an entry's 32 items fit the sequence's cap.
inline constexpr std::size_t kAnswerCap = 100;
std::string lookupSequence(std::string_view wordUtf8, const RunReport& run,
                           const std::vector<std::string>& answersUtf8);

// Where the pupil is now, for the server alone (the teacher's view counts
// only the time inside a task as time without an answer): one of "menu",
// "settings", "task", "verdict", "results", "print", and the run, which the
// menu has none of.
std::string whereSequence(std::string_view at, const RunReport* run);

}  // namespace grammatikus::classroom
