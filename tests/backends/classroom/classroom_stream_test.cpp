/*
 * Checks the escape sequences through which the trainer reports tones, printed reports, tasks,
 * verdicts and the pupil's place to the page around the terminal. Some tests call the functions
 * that build a sequence, others let the speaker, printer and observer write into a pipe and read
 * the bytes back. Either way parse() takes off the frame and decodes the base64, so that the
 * expectations can be written as plain payloads: JSON, or the bare text for a report. The pipe
 * tests split the stream at BEL, which works because base64 cannot contain that byte.
 */
#include "backends/classroom/classroom_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "backends/classroom/classroom_backends.h"
#include "printing/report.h"

#include <string>
#include <string_view>
#include <vector>

namespace grammatikus::classroom {
namespace {

// The inverse, to read back what the sequences carry.
std::string fromBase64(std::string_view text)
{
    // A character's position in this string is its six-bit value, so find() does the decoding.
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding marks the end. Bits still waiting are filler and are dropped.
        if (c == '=') break;
        const auto value = alphabet.find(c);
        EXPECT_NE(value, std::string_view::npos) << "not base64: " << c;
        // For "Zg==": Z is 25 and g is 32, so the buffer holds 25 * 64 + 32 = 1632 with 12 bits
        // waiting. Shifting by the 4 bits left over gives 102, the letter f. No more than 12 bits
        // wait at a time, so older ones may run out at the top of the unsigned buffer.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// One sequence taken apart; the payload is already decoded from base64.
struct Parsed {
    std::string kind;
    std::string payload;
};

// Splits ESC ] 7437 ; KIND ; BASE64 BEL, failing on any other form.
Parsed parse(const std::string& bytes)
{
    const std::string introducer = "\x1b]7437;";
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(bytes.rfind(introducer, 0), 0u) << bytes;
    EXPECT_EQ(bytes.back(), '\x07') << bytes;
    // Leaves out the introducer in front and the one BEL at the end.
    const std::string body = bytes.substr(introducer.size(), bytes.size() - introducer.size() - 1);
    // The first semicolon ends the kind. Base64 has none, so the rest is the payload in one piece.
    const auto semicolon = body.find(';');
    EXPECT_NE(semicolon, std::string::npos) << bytes;
    return {body.substr(0, semicolon), fromBase64(body.substr(semicolon + 1))};
}

// Built field by field: g++ 12 warns that a string in a nested brace list
// may be used uninitialized.
RunReport runOf(long number, long exercise, const std::string& name, long choice)
{
    RunReport run;
    run.number = number;
    run.exercise = exercise;
    run.name = name;
    run.choice = choice;
    return run;
}

TEST(ClassroomStream, Base64AsTheStandardGivesIt)
{
    // The lengths run through both amounts of padding and none. The last case needs its length
    // given, as a plain literal would end at the zero byte, and its bits 111111 111111 111000
    // 000000 give the values 63, 63, 56 and 0, or //4A.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(base64(bytes), expected) << bytes;
}

TEST(ClassroomStream, SequencesCarryTheirPayloadAndNothingThatEndsThem)
{
    // What a pupil types goes into outcomes and the report: characters that
    // would end an escape sequence, and markup, arrive as they were.
    const std::string typed = "der\x07\x1b\\]0;x\x9c <img src=x onerror=alert(1)> \"Ä\\";
    // The empty string after the run is the form; the expected JSON then has no "form" key at all.
    // The numbers are tasks, right, wrong, late and percent.
    const OutcomeReport outcome{
        "Artikel bestimmen", "Tür", "die", typed, Verdict::Wrong, runOf(3, 1, "Artikel bestimmen", 0), "",
        {2, 1, 1, 0, 50}};
    // The title with its blank as the first task of a run shows it, and the
    // tense beside it.
    const OutcomeReport conjugated{
        " Gegenwart (Präsens)", "spielen, Gegenwart, Ihr",     "spielt",    "spielst",
        Verdict::Wrong,         runOf(1, 2, "Konjugation", 1), "Gegenwart", {1, 1, 0, 0, 100}};
    // Milliseconds are rounded to three places: 16.483516 becomes 16.484 and 5.4945 becomes 5.495.
    // Some expected texts use R"j( because they contain a bracket followed by a quote, which would
    // end a plain raw string. The \x9c stands in an ordinary literal between raw ones, which would
    // not read it as a byte.
    const struct {
        std::string bytes;
        std::string kind;
        std::string payload;
    } cases[] = {
        {toneSequence(780, 16.483516), "tone", R"({"hz":780,"ms":16.484})"},
        {toneSequence(350.5, 5.4945), "tone", R"({"hz":350.5,"ms":5.495})"},
        {reportSequence("Name: " + typed + "\r\n"), "report", "Name: " + typed + "\r\n"},
        {outcomeSequence(outcome), "outcome",
         R"({"exercise":"Artikel bestimmen","task":"Tür","expected":"die","given":"der\u0007\u001b\\]0;x)"
         "\x9c"
         R"( <img src=x onerror=alert(1)> \"Ä\\","verdict":"wrong",)"
         R"("run":{"number":3,"exercise":1,"name":"Artikel bestimmen","choice":0},)"
         R"("score":{"tasks":2,"right":1,"wrong":1,"late":0,"percent":50}})"},
        {outcomeSequence(conjugated), "outcome",
         R"j({"exercise":" Gegenwart (Präsens)","task":"spielen, Gegenwart, Ihr","expected":"spielt",)j"
         R"("given":"spielst","verdict":"wrong","run":{"number":1,"exercise":2,"name":"Konjugation","choice":1},)"
         R"("form":"Gegenwart","score":{"tasks":1,"right":1,"wrong":0,"late":0,"percent":100}})"},
        {resultsSequence({"Gegensätze", {10, 7, 2, 1, 70}, runOf(4, 5, "Gegensätze", 0)}), "results",
         R"({"exercise":"Gegensätze","tasks":10,"right":7,"wrong":2,"late":1,"percent":70,)"
         R"("run":{"number":4,"exercise":5,"name":"Gegensätze","choice":0}})"},
        {verdictSequence({Verdict::Wrong, {"die Tür"}, {2, 1, 1, 0, 50}}), "verdict",
         R"({"verdict":"wrong","corrections":["die Tür"],"score":{"tasks":2,"right":1,"wrong":1,"late":0,"percent":50}})"},
        {verdictSequence({Verdict::Right, {"Ihr spielt", typed}, {1, 1, 0, 0, 100}}), "verdict",
         R"({"verdict":"right","corrections":["Ihr spielt","der\u0007\u001b\\]0;x)"
         "\x9c"
         R"( <img src=x onerror=alert(1)> \"Ä\\"],"score":{"tasks":1,"right":1,"wrong":0,"late":0,"percent":100}})"},
        {verdictSequence({Verdict::Late, {}, {3, 1, 1, 1, 33}}), "verdict",
         R"({"verdict":"late","corrections":[],"score":{"tasks":3,"right":1,"wrong":1,"late":1,"percent":33}})"},
        {runVerdictSequence({10, 7, 2, 1, 70}), "verdict",
         R"({"verdict":"results","corrections":[],"score":{"tasks":10,"right":7,"wrong":2,"late":1,"percent":70}})"},
        {lookupSequence("Löffel\"", runOf(2, 1, "Artikel bestimmen", 0), {"der"}), "lookup",
         R"({"word":"Löffel\"","run":{"number":2,"exercise":1,"name":"Artikel bestimmen","choice":0},"answers":["der"]})"},
        {lookupSequence("Hund", runOf(3, 3, "Einzahl/Mehrzahl", 2), {"Hund", "Hunde"}), "lookup",
         R"({"word":"Hund","run":{"number":3,"exercise":3,"name":"Einzahl/Mehrzahl","choice":2},"answers":["Hund","Hunde"]})"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.bytes);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.payload, c.payload) << c.kind;
        // Only the frame holds ESC and BEL.
        EXPECT_EQ(c.bytes.find('\x1b', 1), std::string::npos) << c.kind;
        // The first BEL found has to be the last byte. A BEL typed by the pupil would otherwise
        // end the sequence early and spill the rest onto the screen.
        EXPECT_EQ(c.bytes.find('\x07'), c.bytes.size() - 1) << c.kind;
    }
}

TEST(ClassroomStream, LongTextIsCutAtACharacterToFitTheCaps)
{
    std::string word;
    // 40000 bytes in all, so that a cap counted in bytes and one counted in characters give
    // different results.
    for (int i = 0; i < 20000; ++i) word += "ä";  // two bytes each
    const Parsed outcome = parse(
        outcomeSequence({"Kniffel", word, word, "x", Verdict::Late, runOf(1, 6, "Kniffel", 0), word, {1, 0, 0, 1, 0}}));
    std::string field = "\"";
    // The cap counts characters: the expected field has kFieldCap letters and so twice as many
    // bytes, besides the quotes. Task, expected answer and form are each cut this way, while the
    // short "x" stays whole.
    for (std::size_t i = 0; i < kFieldCap; ++i) field += "ä";
    field += "\"";
    EXPECT_EQ(outcome.payload, R"({"exercise":"Kniffel","task":)" + field + R"(,"expected":)" + field +
                                   R"(,"given":"x","verdict":"late","run":{"number":1,"exercise":6,"name":"Kniffel",)"
                                   R"("choice":0},"form":)" +
                                   field + R"(,"score":{"tasks":1,"right":0,"wrong":0,"late":1,"percent":0}})");

    // An entry's every item an answer, each as long as can be: the lookup
    // still fits whole, each answer cut at its own cap.
    const std::string lookup = lookupSequence(word, runOf(1, 2, "Konjugation", 1), std::vector<std::string>(32, word));
    // Cutting the fields alone is not enough: the finished sequence, with its frame and the growth
    // through base64, has to stay within the cap.
    EXPECT_LE(lookup.size(), kSequenceCap);
    std::string answer = "\"";
    for (std::size_t i = 0; i < kAnswerCap; ++i) answer += "ä";
    answer += "\"";
    // Starts with one answer and adds 31 more, each with its comma, to match the 32 passed in.
    // Answers are cut at kAnswerCap, the word asked for at kFieldCap.
    std::string answers = answer;
    for (int i = 1; i < 32; ++i) answers += "," + answer;
    EXPECT_EQ(parse(lookup).payload,
              R"({"word":)" + field +
                  R"(,"run":{"number":1,"exercise":2,"name":"Konjugation","choice":1},"answers":[)" + answers + "]}");

    // A report is one long text without fields, so it is cut to whatever fits into a sequence.
    const std::string report = reportSequence(word);
    EXPECT_LE(report.size(), kSequenceCap);
    const Parsed parsed = parse(report);
    // Guards against cutting too much. Base64 turns 3 bytes into 4, so a full sequence carries
    // about three quarters of its size as payload, well above half.
    EXPECT_GT(parsed.payload.size(), kSequenceCap / 2);
    EXPECT_EQ(parsed.payload.size() % 2, 0u) << "half a character at the cut";
    // What is kept must be the beginning of the text, unchanged.
    EXPECT_EQ(word.rfind(parsed.payload, 0), 0u);
}

// A field holds at most so many characters as a page counts them; bytes that
// are no UTF-8 are one character each there, and must not slip past the cap.
TEST(ClassroomStream, AFieldIsCutAfterItsCharactersAsThePageCountsThem)
{
    // The text, the number of characters allowed and the part that must remain.
    struct Case {
        std::string_view text;
        std::size_t characters;
        std::string_view kept;
    };
    // A broken sequence counts by what can be read of it: each stray \x80 is one character, as is
    // a \xC3 without its second byte, while \xE2\x82, the start of a three-byte character, is one
    // character together. A limit of 2 therefore keeps all of "a\xE2\x82" and a limit of 1 only
    // the a. The "b" is a literal of its own because it would otherwise be read as part of the hex
    // escape.
    const Case cases[] = {
        {"Tür", 2, "Tü"},
        {"€uro", 1, "€"},
        {"\x80\x80\x80\x80", 2, "\x80\x80"},
        {"ä\xC3"
         "b",
         2, "ä\xC3"},
        {"a\xE2\x82", 2, "a\xE2\x82"},
        {"a\xE2\x82", 1, "a"},
    };
    for (const Case& c : cases) {
        std::string quoted = "\"";
        quoted.append(c.kept);
        quoted.push_back('"');
        EXPECT_EQ(jsonString(c.text, c.characters), quoted) << c.text << " " << c.characters;
    }
}

// What the speaker, the printer and the observer write to the terminal.
TEST(ClassroomStream, TheBackEndsWriteWhatTheyWereGiven)
{
    // One thread writes everything before it reads, so all the output has to fit into the pipe's
    // buffer.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    StreamWriter out(fds[1]);
    StreamSpeaker speaker(out);
    StreamPrinter printer(out);
    StreamObserver observer(out);
    // 0.3 / 18.2 seconds are 16.484 milliseconds, the figure expected in the tone's payload.
    speaker.start(780, 0.3);  // 0.3 ticks of 18.2 a second
    const Cp437Text report = "Name: Jörg\r\nKlasse: 5a\r\n"_cp437;
    EXPECT_EQ(printer.print(report), std::nullopt) << "a report sent to the page counts as printed";
    // The run as it stands after each of two tasks, and at its end; typed
    // glyphs whose codes are control codes' travel as their glyphs.
    const RunIdentity identity{2, 3, "Einzahl/Mehrzahl"};
    const Cp437Text title = " Vermischte Übung (Plural)"_cp437;
    ScoreBoard score;
    // The task is counted when it is set and its result recorded before answered() is called, so
    // the outcome already contains the new score: one task, one wrong.
    score.count();
    const Cp437Text answers[] = {"Tür"_cp437, "Türen"_cp437};
    // Setting a task sends the lookup with its word and answers. The second task below is not
    // announced this way, so just one lookup is expected.
    observer.taskSet({identity, 3, title, score}, "Tür"_cp437, answers);
    score.record(grammatikus::Verdict::Wrong, false);
    // In CP437 the two glyphs have the codes 1 and 10. Passed on as bytes they would be a control
    // character and a line feed.
    observer.answered({identity, 3, title, score}, "Einzahl - Mehrzahl",
                      {"Tür"_cp437, "Türen"_cp437, "T☺◙re"_cp437, false}, false);
    const Cp437Text corrected[] = {"Türen"_cp437};
    observer.taskJudged({identity, 3, title, score}, grammatikus::Verdict::Wrong, false, corrected);
    score.count();
    // The flag for a late answer outweighs the verdict: the score gains one late and no right
    // answer, though the answer itself was correct.
    score.record(grammatikus::Verdict::Right, true);
    observer.answered({identity, 3, title, score}, "Mehrzahl - Einzahl",
                      {"Türen"_cp437, "Tür"_cp437, "Tür"_cp437, true}, true);
    observer.taskJudged({identity, 3, title, score}, grammatikus::Verdict::Right, true, {});
    score.count();
    score.record(grammatikus::Verdict::Right, false);
    // Produces two sequences, the results and a verdict of the kind "results", which close the
    // list of kinds below.
    observer.finished({identity, 3, title, score});
    ::close(fds[1]);
    std::string bytes;
    char buffer[4096];
    // The loop ends when read() returns 0, which happens only once the writing end is closed. It
    // would wait forever if the close came after it.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);

    std::vector<Parsed> got;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\x07', start);
        // Must stop the test: npos + 1 is 0, so without a BEL the loop would start over from the
        // beginning without end.
        ASSERT_NE(end, std::string::npos) << bytes;
        got.push_back(parse(bytes.substr(start, end + 1 - start)));
        start = end + 1;
    }
    std::vector<std::string> kinds;
    for (const Parsed& parsed : got) kinds.push_back(parsed.kind);
    // Checks the number and order of the sequences first, because the lines below reach into the
    // list by index.
    ASSERT_EQ(kinds, (std::vector<std::string>{"tone", "report", "lookup", "outcome", "verdict", "outcome", "verdict",
                                               "results", "verdict"}));
    EXPECT_EQ(got[0].payload, R"({"hz":780,"ms":16.484})");
    EXPECT_EQ(got[1].payload, "Name: Jörg\r\nKlasse: 5a\r\n");
    // The page gets the same text that paperText makes of the report.
    EXPECT_EQ(got[1].payload, paperText(report));
    const std::string run = R"("run":{"number":2,"exercise":3,"name":"Einzahl/Mehrzahl","choice":3})";
    EXPECT_EQ(got[2].payload, R"({"word":"Tür",)" + run + R"(,"answers":["Tür","Türen"]})");
    EXPECT_EQ(got[3].payload, R"j({"exercise":" Vermischte Übung (Plural)","task":"Tür","expected":"Türen",)j"
                              R"("given":"T☺◙re","verdict":"wrong",)" +
                                  run +
                                  R"(,"form":"Einzahl - Mehrzahl",)"
                                  R"("score":{"tasks":1,"right":0,"wrong":1,"late":0,"percent":0}})");
    EXPECT_EQ(got[4].payload, R"({"verdict":"wrong","corrections":["Türen"],)"
                              R"("score":{"tasks":1,"right":0,"wrong":1,"late":0,"percent":0}})");
    EXPECT_EQ(got[5].payload, R"j({"exercise":" Vermischte Übung (Plural)","task":"Türen","expected":"Tür",)j"
                              R"("given":"Tür","verdict":"late",)" +
                                  run +
                                  R"(,"form":"Mehrzahl - Einzahl",)"
                                  R"("score":{"tasks":2,"right":0,"wrong":1,"late":1,"percent":0}})");
    // A late answer is not judged: nothing is corrected.
    EXPECT_EQ(got[6].payload, R"({"verdict":"late","corrections":[],)"
                              R"("score":{"tasks":2,"right":0,"wrong":1,"late":1,"percent":0}})");
    // One right answer out of three gives 33 percent; the fraction is dropped.
    EXPECT_EQ(got[7].payload, R"j({"exercise":" Vermischte Übung (Plural)","tasks":3,"right":1,"wrong":1,"late":1,)j"
                              R"("percent":33,)" +
                                  run + "}");
    EXPECT_EQ(got[8].payload, R"({"verdict":"results","corrections":[],)"
                              R"("score":{"tasks":3,"right":1,"wrong":1,"late":1,"percent":33}})");
}

// Where the pupil is, written only when the place or its run changes: the
// menu drawn again after a number that names nothing writes nothing more.
TEST(ClassroomStream, WhereThePupilIsIsWrittenWhenItChanges)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    StreamWriter out(fds[1]);
    StreamObserver observer(out);
    const RunIdentity first{1, 2, "Konjugation"};
    const RunIdentity second{2, 2, "Konjugation"};
    // Ten calls follow and eight sequences are expected: the second Menu and the second Settings
    // repeat the state before them and must write nothing.
    observer.reached(Whereabouts::Menu, nullptr, 0);
    observer.reached(Whereabouts::Menu, nullptr, 0);
    observer.reached(Whereabouts::Settings, &first, 0);
    observer.reached(Whereabouts::Settings, &first, 0);
    // Place and choice change together here, from 0 to 1; the expected run object carries the new
    // choice.
    observer.reached(Whereabouts::Task, &first, 1);
    observer.reached(Whereabouts::Verdict, &first, 1);
    observer.reached(Whereabouts::Results, &first, 1);
    observer.reached(Whereabouts::Print, &first, 1);
    observer.reached(Whereabouts::Menu, nullptr, 0);
    // The same exercise under a new run number, which has to be reported although name and choice
    // are those of the first Settings.
    observer.reached(Whereabouts::Settings, &second, 0);
    ::close(fds[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);

    std::vector<std::string> payloads;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\x07', start);
        ASSERT_NE(end, std::string::npos) << bytes;
        const Parsed parsed = parse(bytes.substr(start, end + 1 - start));
        EXPECT_EQ(parsed.kind, "where");
        payloads.push_back(parsed.payload);
        start = end + 1;
    }
    // Closes two braces, that of the run and that of the whole object. The menu is reached with a
    // null run, so its payload is written out without this part.
    const auto run = [](int number, int choice) {
        return R"(,"run":{"number":)" + std::to_string(number) + R"(,"exercise":2,"name":"Konjugation","choice":)" +
               std::to_string(choice) + "}}";
    };
    EXPECT_EQ(payloads, (std::vector<std::string>{
                            R"({"at":"menu"})",
                            R"({"at":"settings")" + run(1, 0),
                            R"({"at":"task")" + run(1, 1),
                            R"({"at":"verdict")" + run(1, 1),
                            R"({"at":"results")" + run(1, 1),
                            R"({"at":"print")" + run(1, 1),
                            R"({"at":"menu"})",
                            R"({"at":"settings")" + run(2, 0),
                        }));
}

// The tones wait for the console's hand-over and then travel in one piece,
// the pauses between them as tones of 0 Hz.
TEST(ClassroomStream, TonesWaitForTheHandOverAndGoTogether)
{
    // Non-blocking, so that reading an empty pipe returns -1 at once. That is how the test shows
    // that nothing has been written yet.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    StreamWriter out(fds[1]);
    StreamSpeaker speaker(out);
    EXPECT_GT(speaker.leadSeconds(), 0.0);
    speaker.start(170, 0.3);
    // A rest is given in seconds, a tone's length in ticks: 0.025 becomes 25 ms, while 0.1 ticks
    // become 5.495 ms.
    speaker.rest(0.025);
    speaker.start(250, 0.1);
    char buffer[4096];
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), -1) << "written before the hand-over";
    speaker.flush();
    // A single read has to bring all three sequences, in the order they were played.
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    const std::string bytes(buffer, static_cast<std::size_t>(n));
    std::vector<std::string> payloads;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\x07', start);
        ASSERT_NE(end, std::string::npos) << bytes;
        payloads.push_back(parse(bytes.substr(start, end + 1 - start)).payload);
        start = end + 1;
    }
    EXPECT_EQ(payloads, (std::vector<std::string>{R"({"hz":170,"ms":16.484})", R"({"hz":0,"ms":25})",
                                                  R"({"hz":250,"ms":5.495})"}));
    // The first hand-over must have emptied the queue, so a second one with no new tones writes
    // nothing.
    speaker.flush();
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), -1) << "sent twice";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ClassroomStream, OnlyTheServersTwoWordsTurnItOn)
{
    // A null pointer is accepted and means off, as does any other word tried here. Capitals count:
    // "Seite" does not switch it on, "seite" does.
    EXPECT_EQ(settingFrom(nullptr), Setting::Off);
    EXPECT_EQ(settingFrom(""), Setting::Off);
    EXPECT_EQ(settingFrom("1"), Setting::Off);
    EXPECT_EQ(settingFrom("Seite"), Setting::Off);
    EXPECT_EQ(settingFrom("seite"), Setting::PageReport);
    EXPECT_EQ(settingFrom("server"), Setting::ServerReport);
}

}  // namespace
}  // namespace grammatikus::classroom
