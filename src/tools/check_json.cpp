/*
 * Writes the checks of a folder as JSON by joining strings, with no state kept between calls.
 * checksAsJson puts one object per list and one for the meanings into a single line. The messages
 * are made from the checks while writing, by findingsOf and meaningsFindingsOf. Text that comes
 * from a check or a row goes through jsonString, which alone does the escaping; a new text field
 * must take the same way.
 */
#include "tools/check_json.h"

#include <cstdio>
#include <vector>

namespace grammatikus {

namespace {

// A number list: [1,2,3].
std::string jsonNumbers(const std::vector<std::size_t>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(values[i]);
    }
    out += ']';
    return out;
}

// An item as its characters: the upper half by the code page, the lower half
// as the codes themselves, so that a tab is a tab and not the glyph the
// screen shows for it, and a program that writes the item back gets the
// same bytes.
std::string itemText(const Cp437Text& item)
{
    std::string out;
    for (const char c : item.bytes()) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code < 0x80) {
            out.push_back(c);
        } else {
            appendUtf8(out, cp437ToUnicode(code));
        }
    }
    return out;
}

std::string listJson(const ListCheck& check)
{
    // The check holds only a pointer to the row, so the row must still exist when the JSON is
    // written.
    const ExerciseRow& exercise = *check.exercise;
    std::vector<std::size_t> answers;
    // Places inside an entry count from 1, as isAnswer takes them.
    for (std::size_t place = 1; place <= exercise.entrySize; ++place) {
        if (exercise.isAnswer(place)) answers.push_back(place);
    }
    std::string out = "{\"file\":" + jsonString(check.fileName);
    out += ",\"title\":" + jsonString(exercise.title);
    out += ",\"entrySize\":" + std::to_string(exercise.entrySize);
    out += ",\"itemLimit\":" + std::to_string(exercise.wordList.itemLimit);
    out += ",\"answerPlaces\":" + jsonNumbers(answers);
    out += std::string(",\"found\":") + (check.notFound ? "false" : "true");
    out += std::string(",\"encoding\":") + (check.encoding == ListEncoding::Utf8 ? "\"utf-8\"" : "\"cp437\"");
    out += ",\"entries\":" + std::to_string(check.entries);
    out += std::string(",\"usable\":") + (check.notUsable() ? "false" : "true");
    out += ",\"items\":[";
    for (std::size_t i = 0; i < check.items.size(); ++i) {
        if (i > 0) out += ',';
        out += jsonString(itemText(check.items[i]));
    }
    // Runs parallel to the items, but is empty when the scan for lines failed after the items had
    // been read; a reader must not count on equal lengths.
    out += "],\"itemLines\":" + jsonNumbers(check.itemLines);
    out += ",\"messages\":[";
    bool first = true;
    for (const Finding& finding : findingsOf(check)) {
        out += first ? "" : ",";
        first = false;
        out += std::string("{\"severity\":") +
               (finding.severity == Finding::Severity::Refusal ? "\"refuse\"" : "\"warn\"");
        out += ",\"text\":" + jsonString(finding.text);
        // Either list may be empty: a message about the whole file points to no line and no item.
        out += ",\"lines\":" + jsonNumbers(finding.places.lines);
        out += ",\"items\":" + jsonNumbers(finding.places.items) + "}";
    }
    return out + "]}";
}

std::string jsonStrings(const std::vector<std::string>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? "," : "") + jsonString(values[i]);
    return out + "]";
}

// The words without a row and the rows no list asks in full, not only the
// first few the report names: an editor offers each one.
std::string meaningsJson(const MeaningsCheck& check)
{
    if (!check.present) return "null";
    std::string out = std::string("{\"usable\":") + (check.notUsable() ? "false" : "true");
    out += ",\"languages\":" + jsonStrings(check.languages);
    out += ",\"rows\":" + std::to_string(check.rows);
    out += ",\"withoutRow\":" + jsonStrings(check.withoutRow);
    out += ",\"notAsked\":" + jsonStrings(check.notAsked);
    out += ",\"messages\":[";
    bool first = true;
    for (const MeaningsFinding& finding : meaningsFindingsOf(check)) {
        out += first ? "" : ",";
        first = false;
        out += std::string("{\"severity\":") +
               (finding.severity == Finding::Severity::Refusal ? "\"refuse\"" : "\"warn\"");
        out += ",\"text\":" + jsonString(finding.text);
        out += ",\"lines\":" + jsonNumbers(finding.lines);
        // Column 0 means that the message has no column, and goes out as null so that nobody takes
        // it for a real one.
        out += ",\"column\":" + (finding.column == 0 ? std::string("null") : std::to_string(finding.column)) + "}";
    }
    return out + "]}";
}

}  // namespace

std::string jsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        // A plain char may be signed; without the cast, bytes from 0x80 up would be negative
        // there, pass the test against 0x20 and be escaped as control codes.
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20 || code == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            out += escaped;
        } else {
            // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
            out += c;
        }
    }
    return out + "\"";
}

std::string checksAsJson(std::span<const ListCheck> checks, const MeaningsCheck& meanings)
{
    bool usable = true;
    std::string lists;
    for (const ListCheck& check : checks) {
        // listJson gives at least its braces, so a text that is not empty means that a list came
        // before.
        if (!lists.empty()) lists += ',';
        lists += listJson(check);
        // One list that is not usable settles it for the folder; with no lists at all the value
        // stays true.
        usable = usable && !check.notUsable();
    }
    return std::string("{\"usable\":") + (usable ? "true" : "false") + ",\"lists\":[" + lists +
           "],\"meanings\":" + meaningsJson(meanings) + "}\n";
}

}  // namespace grammatikus
