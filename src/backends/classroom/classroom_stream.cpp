/*
 * Builds, as plain strings, the escape sequences that carry tones, reports, verdicts and the
 * pupil's place. The builders in the second half write a JSON object by hand, except for the
 * report, which goes as plain text, and all of them hand it to sequence() for the cut, the base64
 * and the frame. Text is cut on two levels: each field by characters in jsonString(), the whole
 * payload by bytes in sequence(), both through cutLength(). Nothing is kept between calls, so they
 * may come in any order.
 */
#include "backends/classroom/classroom_stream.h"

#include <array>
#include <charconv>
#include <cmath>

#include "text/text_decoder.h"

namespace grammatikus::classroom {

namespace {

constexpr std::string_view kIntroducer = "\x1b]7437;";
constexpr char kBell = '\x07';

// The length of the longest prefix that ends between two characters and
// holds at most `maxCharacters` of them and `maxBytes` bytes, so that a cut
// never leaves half a character. Bytes that are no UTF-8 count as one
// character each, as the page shows each of them.
std::size_t cutLength(std::string_view utf8, std::size_t maxCharacters, std::size_t maxBytes)
{
    Utf8Decoder decoder;
    std::size_t characters = 0;
    std::size_t boundary = 0;
    // False once a character ending at `end` no longer fits.
    const auto ends = [&](std::size_t end) {
        // With maxBytes 2, "aé" gives 1: the é would end at byte 3, so the boundary stays behind
        // the a.
        if (characters == maxCharacters || end > maxBytes) return false;
        ++characters;
        boundary = end;
        return true;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Asked before take() moves the decoder on: if this byte breaks a pending sequence, the
        // bytes before it end at i and are counted apart from it.
        const bool pending = decoder.midSequence();
        const Utf8Decoder::Step step = decoder.take(static_cast<unsigned char>(utf8[i]));
        // The bytes of the sequence this one broke.
        if (step.broken && pending && !ends(i)) return boundary;
        if (!decoder.midSequence() && !ends(i + 1)) return boundary;
    }
    // Text that stops inside a sequence: the leftover bytes count as one character, if they still
    // fit.
    if (decoder.midSequence()) ends(utf8.size());
    return boundary;
}

// npos stands for no limit on the other measure.
std::string_view cutToBytes(std::string_view utf8, std::size_t maxBytes)
{
    return utf8.substr(0, cutLength(utf8, std::string_view::npos, maxBytes));
}

std::string_view cutToCharacters(std::string_view utf8, std::size_t maxCharacters)
{
    return utf8.substr(0, cutLength(utf8, maxCharacters, std::string_view::npos));
}

// Numbers as JSON wants them: no locale, no exponent for the values a tone
// or a count has, and at most three decimals.
std::string jsonNumber(double value)
{
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(value)) return "0";
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 3);
    std::string text(digits.data(), result.ptr);
    // 16.480 -> 16.48, 880.000 -> 880
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point has stopped the loop above, so 880.000 loses only its decimals and does not become
    // 88.
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative value such as -0.0001 is rounded to -0.000 and stripped to -0.
    if (text == "-0") text = "0";
    return text;
}

std::string verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Right: return "right";
    case Verdict::Wrong: return "wrong";
    case Verdict::Late: return "late";
    }
    return "wrong";  // not reached: every verdict is named above
}

std::string number(long value)
{
    return std::to_string(value);
}

std::string runObject(const RunReport& run)
{
    return "{\"number\":" + number(run.number) + ",\"exercise\":" + number(run.exercise) +
           ",\"name\":" + jsonString(run.name) + ",\"choice\":" + number(run.choice) + "}";
}

// The figures' members, without braces: the results have them at the top.
std::string figureMembers(const Figures& figures)
{
    return "\"tasks\":" + number(figures.tasks) + ",\"right\":" + number(figures.right) +
           ",\"wrong\":" + number(figures.wrong) + ",\"late\":" + number(figures.late) +
           ",\"percent\":" + number(figures.percent);
}

}  // namespace

std::string base64(std::string_view bytes)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes takes four characters: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out += alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)];
        out += alphabet[b2 & 0x3F];
    }
    // One or two bytes are left over. The missing bits are zero and '=' fills the group to four:
    // "M" becomes "TQ==", "Ma" becomes "TWE=".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = rest == 2 ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out += rest == 2 ? alphabet[(b1 & 0x0F) << 2] : '=';
        out += '=';
    }
    return out;
}

std::string sequence(std::string_view kind, std::string_view utf8Payload)
{
    const std::size_t frame = kIntroducer.size() + kind.size() + 2;  // ';' and BEL
    // Whole base64 groups only, hence the division before the multiplication. For "tone" the frame
    // is 7 + 4 + 2 = 13, which leaves 16371 / 4 * 3 = 12276 bytes; they encode to 16368, 16381
    // with the frame.
    const std::size_t payloadBytes = (kSequenceCap - frame) / 4 * 3;
    std::string out(kIntroducer);
    out += kind;
    out += ';';
    // The cut knows nothing of JSON and would take the closing braces off an object, so whoever
    // builds one has to keep it within the cap by its fields.
    out += base64(cutToBytes(utf8Payload, payloadBytes));
    out += kBell;
    return out;
}

std::string jsonString(std::string_view utf8, std::size_t maxCharacters)
{
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string out = "\"";
    // The cut comes before the escaping, so no escape is split, but the literal can be longer than
    // maxCharacters: a control character grows to six.
    for (const char c : cutToCharacters(utf8, maxCharacters)) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20 || code == 0x7F) {
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string toneSequence(double hertz, double milliseconds)
{
    return sequence("tone", "{\"hz\":" + jsonNumber(hertz) + ",\"ms\":" + jsonNumber(milliseconds) + "}");
}

// The text is not wrapped in JSON and has no field cap, so a long report is shortened only by the
// byte cut in sequence() and loses its end.
std::string reportSequence(std::string_view reportUtf8)
{
    return sequence("report", reportUtf8);
}

std::string outcomeSequence(const OutcomeReport& outcome)
{
    // The verdict's name is put between quotes without jsonString(), as it is one of three fixed
    // words with nothing to escape.
    std::string json = "{\"exercise\":" + jsonString(outcome.exercise) + ",\"task\":" + jsonString(outcome.task) +
                       ",\"expected\":" + jsonString(outcome.expected) + ",\"given\":" + jsonString(outcome.given) +
                       ",\"verdict\":\"" + verdictName(outcome.verdict) + "\",\"run\":" + runObject(outcome.run);
    if (!outcome.form.empty()) json += ",\"form\":" + jsonString(outcome.form);
    // The second brace closes the whole object, so further members have to be added before this
    // line.
    json += ",\"score\":{" + figureMembers(outcome.score) + "}}";
    return sequence("outcome", json);
}

std::string resultsSequence(const ResultsReport& results)
{
    return sequence("results", "{\"exercise\":" + jsonString(results.exercise) + "," + figureMembers(results.figures) +
                                   ",\"run\":" + runObject(results.run) + "}");
}

std::string verdictSequence(const VerdictReport& verdict)
{
    std::string corrections;
    for (const std::string& correction : verdict.corrections) {
        // Testing the text built so far is enough to place the commas: even an empty correction
        // adds its two quotes. No corrections give an empty array.
        if (!corrections.empty()) corrections += ',';
        corrections += jsonString(correction);
    }
    return sequence("verdict", "{\"verdict\":\"" + verdictName(verdict.verdict) + "\",\"corrections\":[" + corrections +
                                   "],\"score\":{" + figureMembers(verdict.score) + "}}");
}

// Goes out under the same kind and with the same members as a task's verdict; the word "results",
// which verdictName() never gives, tells the two apart.
std::string runVerdictSequence(const Figures& figures)
{
    return sequence("verdict",
                    "{\"verdict\":\"results\",\"corrections\":[],\"score\":{" + figureMembers(figures) + "}}");
}

std::string lookupSequence(std::string_view wordUtf8, const RunReport& run, const std::vector<std::string>& answersUtf8)
{
    std::string answers;
    for (const std::string& answer : answersUtf8) {
        if (!answers.empty()) answers += ',';
        answers += jsonString(answer, kAnswerCap);
    }
    return sequence("lookup", "{\"word\":" + jsonString(wordUtf8) + ",\"run\":" + runObject(run) + ",\"answers\":[" +
                                  answers + "]}");
}

std::string whereSequence(std::string_view at, const RunReport* run)
{
    std::string json = "{\"at\":" + jsonString(at);
    // Without a run the member is left out altogether, not sent as null.
    if (run != nullptr) json += ",\"run\":" + runObject(*run);
    return sequence("where", json + "}");
}

}  // namespace grammatikus::classroom
