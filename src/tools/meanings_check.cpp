/*
 * Checks the tab-separated table of word meanings against the words the exercise lists ask for,
 * and reports the result in German. askedWordsOf gathers those words from the loaded lists, and
 * checkMeanings reads the table and records what it finds as plain data. meaningsFindingsOf turns
 * that record into messages, which meaningsReportText prints with a verdict. Checking stops early
 * where the rest could not be judged, as with an unreadable file, a byte order mark, bytes that
 * are no UTF-8 or a wrong first cell. The messages follow the same order, so a new early stop
 * belongs in both functions.
 */
#include "tools/meanings_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "text/text_decoder.h"

namespace grammatikus {

namespace {

// Thousands of words in a dozen languages fit many times over; a larger
// file is no table of meanings.
constexpr off_t kLargestMeanings = 1 << 20;
// Caps both the rows checkMeanings keeps as examples and the words wordList prints. Rows without a
// word are capped by FirstFew::kept instead.
constexpr std::size_t kShown = 10;

// True for empty text as well, so callers that need at least one character test the size too. The
// cast to unsigned char matters because the <cctype> functions are undefined for negative values,
// which bytes from 0x80 on can be as plain char.
bool allOf(std::string_view text, int (*test)(int))
{
    return std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// Returns at least one part, since empty text gives one empty part; callers use parts[0] and
// cells[0] on that ground. Empty parts are kept, so "a\t\tb" gives three cells and column numbers
// stay true. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The whole file, unless it is none to read: a FIFO or a device is not
// waited for, since the trainer never reads this file.
std::string readWhole(const std::string& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("Nicht lesbar: ") + std::strerror(errno);
        return {};
    }
    std::string bytes;
    struct stat info { };
    // Asked of the open descriptor, not the path, so type and size belong to the very file that is
    // read, even if the name is replaced meanwhile. A file of exactly kLargestMeanings bytes is
    // still read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "Keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät): nur eine gewöhnliche Datei lässt sich "
                "prüfen";
    } else if (info.st_size > kLargestMeanings) {
        error = "Die Datei ist " + std::to_string(info.st_size) + " Byte groß; Bedeutungen haben höchstens " +
                std::to_string(kLargestMeanings) + " Byte";
    } else {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                bytes.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                error = std::string("Nicht lesbar: ") + std::strerror(errno);
                break;
            }
        }
    }
    ::close(fd);
    // After a read error this may hold the part read so far, so the caller must look at error
    // before using it.
    return bytes;
}

// The first line holding bytes that are no UTF-8, or 0.
std::size_t firstLineNotUtf8(std::string_view bytes)
{
    Utf8Decoder decoder;
    std::size_t line = 1;
    for (const char c : bytes) {
        // Tested before the line is counted on: a line feed that cuts a sequence short is reported
        // on the line it ends, not the next.
        if (decoder.take(static_cast<unsigned char>(c)).broken) return line;
        if (c == '\n') ++line;
    }
    // A sequence still open at the end of the bytes counts against the last line.
    return decoder.finish() ? line : 0;
}

// Twelve words give the first ten, then " und 2 weitere".
std::string wordList(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size() && i < kShown; ++i) text += (i > 0 ? ", " : "") + words[i];
    if (words.size() > kShown) text += " und " + std::to_string(words.size() - kShown) + " weitere";
    return text;
}

std::string wordCount(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Gives each word once, in the order first asked. A list that did not load contributes no words
// and clears complete, which keeps checkMeanings from calling a word unasked when that list may
// ask it.
AskedWords askedWordsOf(const std::vector<ListCheck>& lists)
{
    AskedWords asked;
    for (const ListCheck& list : lists) {
        if (!list.loaded()) {
            asked.complete = false;
            continue;
        }
        const ExerciseRow& exercise = *list.exercise;
        for (std::size_t e = 0; e < list.entries; ++e) {
            // Items lie flat, entry after entry, and lookupPlace counts from 1. With entrySize 3
            // and lookupPlace 2, entry 1 takes items[1 * 3 + 2 - 1], that is items[4]. The items
            // must therefore hold entries times entrySize elements.
            std::string word = list.items[e * exercise.entrySize + exercise.lookupPlace - 1].toUtf8();
            if (std::find(asked.words.begin(), asked.words.end(), word) == asked.words.end())
                asked.words.push_back(std::move(word));
        }
    }
    return asked;
}

// Judges only the form of a tag, not whether the language exists. "pt-BR" passes: "pt" is the
// language, "BR" is no script but fits the region, and nothing is left over. "en-" fails, because
// its empty second part fits nowhere.
bool looksLikeLanguageTag(const std::string& tag)
{
    const std::vector<std::string_view> parts = split(tag, '-');
    std::size_t i = 0;
    // An optional part: it moves on only when the current part fits, and otherwise leaves it for
    // the next rule. The order of the calls is thus the order the parts must have.
    const auto next = [&](auto fits) {
        if (i < parts.size() && fits(parts[i])) ++i;
    };
    const auto letters = [](std::string_view part, std::size_t low, std::size_t high) {
        return part.size() >= low && part.size() <= high && allOf(part, std::isalpha);
    };
    if (!letters(parts[0], 2, 3)) return false;
    ++i;
    next([&](std::string_view p) { return letters(p, 4, 4); });  // script: Latn, Arab
    next([&](std::string_view p) { return letters(p, 2, 2) || (p.size() == 3 && allOf(p, std::isdigit)); });
    // Variants: five to eight letters or digits, or four starting with a digit.
    while (i < parts.size()) {
        const std::string_view p = parts[i];
        const bool alnum = allOf(p, std::isalnum);
        const bool variant = alnum && ((p.size() >= 5 && p.size() <= 8) ||
                                       (p.size() == 4 && std::isdigit(static_cast<unsigned char>(p[0]))));
        // Whatever script and region did not take must be a variant, so a second script such as in
        // "az-Latn-Latn" is turned down here.
        if (!variant) return false;
        ++i;
    }
    return true;
}

MeaningsCheck checkMeanings(const std::string& directory, const AskedWords& asked)
{
    MeaningsCheck check;
    const std::string path = directory + "/" + kMeaningsFileName;
    struct stat info { };
    // Only a missing name counts as no table. As lstat does not follow links, a link to nowhere is
    // present, and opening it then reports the error.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return check;
    check.present = true;
    const std::string bytes = readWhole(path, check.readError);
    if (!check.readError.empty()) return check;
    // Looked for before the UTF-8 check, which a byte order mark would pass as a valid character;
    // it would then stick to the first cell and hide "wort".
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        check.byteOrderMark = true;
        return check;
    }
    check.notUtf8Line = firstLineNotUtf8(bytes);
    if (check.notUtf8Line != 0) return check;

    std::vector<std::string_view> lines = split(bytes, '\n');
    // An editor may end the lines with CR LF, and the file with a line end.
    for (std::string_view& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1);
    // The line end closing the file leaves one empty part after the split. An empty file leaves no
    // lines at all, hence the empty header below.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    const std::vector<std::string_view> header = lines.empty() ? std::vector<std::string_view>{}
                                                               : split(lines[0], '\t');
    if (header.empty() || header[0] != "wort") {
        check.headerProblem = "Die erste Zeile beginnt nicht mit „wort“ und einem Tabulator; sie nennt die Spalten: "
                              "„wort“, dann je Sprache ihr Kürzel (etwa en, tr, ar)";
        return check;
    }
    // No return here: the rows can still be checked against a header of one column.
    if (header.size() < 2) {
        check.headerProblem = "Die erste Zeile nennt keine Sprache: nach „wort“ steht je Sprache ein Tabulator und "
                              "ihr Kürzel (etwa en, tr, ar)";
    }
    std::vector<std::string> seen;
    for (std::size_t i = 1; i < header.size(); ++i) {
        const std::string tag(header[i]);
        check.languages.push_back(tag);
        if (!looksLikeLanguageTag(tag)) {
            // Columns count from 1 and the word is column 1, so header[1] is column 2. A malformed
            // tag is reported as malformed only, even when it is repeated.
            check.badTags.push_back({i + 1, tag});
        } else if (std::find(seen.begin(), seen.end(), lowered(tag)) != seen.end()) {
            check.repeatedTags.push_back({i + 1, tag});
        }
        // Kept in lower case, so "EN" after "en" counts as the same language.
        seen.push_back(lowered(tag));
    }

    std::map<std::string, std::size_t, std::less<>> rowLine;
    std::vector<std::string> rowWords;
    // n is the line number an editor shows. Empty lines are skipped but still counted, so later
    // numbers stay right.
    for (std::size_t n = 2; n <= lines.size(); ++n) {
        const std::string_view line = lines[n - 1];
        if (line.empty()) continue;
        const std::vector<std::string_view> cells = split(line, '\t');
        // A row with the wrong number of cells is not dropped: its word is still checked and
        // counts as having a row.
        if (cells.size() != header.size()) {
            if (check.wrongColumns.size() < kShown) check.wrongColumns.push_back({n, cells.size()});
            ++check.wrongColumnsTotal;
        }
        if (cells[0].empty()) {
            if (check.noWord.first.size() < FirstFew::kept) check.noWord.first.push_back(n);
            ++check.noWord.total;
            continue;
        }
        ++check.rows;
        const std::string word(cells[0]);
        // emplace leaves an existing entry alone, so at->second is the line where the word first
        // stood, also for a third occurrence.
        const auto [at, added] = rowLine.emplace(word, n);
        if (!added) {
            if (check.repeatedWords.size() < kShown) check.repeatedWords.push_back({n, at->second, word});
            continue;
        }
        rowWords.push_back(word);
    }
    for (const std::string& word : asked.words)
        if (!rowLine.contains(word)) check.withoutRow.push_back(word);
    // With a list missing, a word could be wrongly called unasked. The check above needs no such
    // guard, since a word known to be asked lacks its row either way.
    if (asked.complete) {
        for (const std::string& word : rowWords)
            if (std::find(asked.words.begin(), asked.words.end(), word) == asked.words.end())
                check.notAsked.push_back(word);
    }
    return check;
}

std::vector<MeaningsFinding> meaningsFindingsOf(const MeaningsCheck& check)
{
    std::vector<MeaningsFinding> found;
    if (!check.present) return found;
    // Column 0 means that no single column is concerned; real columns count from 1.
    const auto problem = [&found](std::string text, std::vector<std::size_t> lines = {}, std::size_t column = 0) {
        found.push_back({Finding::Severity::Refusal, std::move(text), std::move(lines), column});
    };
    const auto note = [&found](std::string text) {
        found.push_back({Finding::Severity::Note, std::move(text), {}, 0});
    };

    if (!check.readError.empty()) {
        problem(check.readError + ".");
        return found;
    }
    if (check.byteOrderMark) {
        problem("Die Datei beginnt mit einer Byte-Order-Markierung (BOM); im Editor ohne BOM als UTF-8 speichern.",
                {1});
        return found;
    }
    if (check.notUtf8Line != 0) {
        problem("Zeile " + std::to_string(check.notUtf8Line) +
                    " ist kein UTF-8; die Bedeutungen sind UTF-8 (im Editor als UTF-8 speichern, --umwandeln ändert "
                    "diese Datei nicht).",
                {check.notUtf8Line});
        return found;
    }
    if (!check.headerProblem.empty()) problem(check.headerProblem + ".", {1});
    for (const TagColumn& bad : check.badTags) {
        problem("Spalte „" + bad.tag + "“ der ersten Zeile ist kein Sprachkürzel (etwa en, tr, ar, kmr, pt-BR).", {1},
                bad.column);
    }
    for (const TagColumn& repeated : check.repeatedTags)
        problem("Die Sprache „" + repeated.tag + "“ steht zweimal in der ersten Zeile.", {1}, repeated.column);
    for (const RowColumns& row : check.wrongColumns) {
        // languages holds every header cell but the first, so adding 1 gives the header's width:
        // "wort", "en" and "tr" make 3.
        problem("Zeile " + std::to_string(row.line) + ": " + wordCount(row.columns, "Spalte", "Spalten") + " statt " +
                    std::to_string(check.languages.size() + 1) +
                    " wie in der ersten Zeile (fehlt ein Tabulator, oder ist einer zu viel?).",
                {row.line});
    }
    // With 14 such rows, ten have their own message above and this one speaks for the other 4,
    // without line numbers.
    if (check.wrongColumnsTotal > check.wrongColumns.size()) {
        problem("… und " + std::to_string(check.wrongColumnsTotal - check.wrongColumns.size()) +
                " weitere Zeilen mit anderer Spaltenzahl.");
    }
    // All rows without a word share one message, unlike the other row problems.
    if (check.noWord.total > 0) {
        std::string lines;
        for (const std::size_t line : check.noWord.first) lines += (lines.empty() ? "" : ", ") + std::to_string(line);
        if (check.noWord.total > check.noWord.first.size())
            lines += " und " + std::to_string(check.noWord.total - check.noWord.first.size()) + " weitere";
        problem((check.noWord.total == 1 ? "Zeile " : "Zeilen ") + lines + ": kein Wort in der ersten Spalte.",
                check.noWord.first, 1);
    }
    for (const RepeatedWord& repeated : check.repeatedWords) {
        problem("Zeile " + std::to_string(repeated.line) + ": „" + repeated.word + "“ steht schon in Zeile " +
                    std::to_string(repeated.firstLine) + "; jedes Wort hat eine Zeile.",
                {repeated.line}, 1);
    }
    if (!check.notAsked.empty()) {
        note(wordCount(check.notAsked.size(), "Wort mit Bedeutung, das", "Wörter mit Bedeutung, die") +
             " keine Liste fragt (nie gezeigt): " + wordList(check.notAsked) + ".");
    }
    if (!check.withoutRow.empty()) {
        note(wordCount(check.withoutRow.size(), "gefragtes Wort", "gefragte Wörter") +
             " ohne Zeile (die Klassenseite zeigt dort keine Bedeutung): " + wordList(check.withoutRow) + ".");
    }
    return found;
}

std::string meaningsReportText(const MeaningsCheck& check)
{
    if (!check.present) return {};
    std::string out = std::string(kMeaningsFileName) + " – Bedeutungen für die Klassenseite\n";
    // When one of these failed, no header was read, so there are no languages or rows to name.
    const bool readable = check.readError.empty() && !check.byteOrderMark && check.notUtf8Line == 0;
    if (readable && !check.languages.empty()) {
        std::string tags;
        for (const std::string& tag : check.languages) tags += (tags.empty() ? "" : ", ") + tag;
        out += "  Sprachen: " + tags + "; " + wordCount(check.rows, "Wort", "Wörter") + ".\n";
    }
    for (const MeaningsFinding& finding : meaningsFindingsOf(check))
        out += (finding.severity == Finding::Severity::Refusal ? "  FEHLER: " : "  Hinweis: ") + finding.text + "\n";
    // The verdict comes from the check itself, not from the messages printed above it.
    out += check.notUsable() ? "  => nicht brauchbar\n" : "  => brauchbar\n";
    return out;
}

}  // namespace grammatikus
