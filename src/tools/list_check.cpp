#include "tools/list_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string_view>

#include "wordlists/list_codes.h"
#include "wordlists/word_list_loader.h"

namespace grammatikus {

namespace {

// The first length centredColumn can no longer centre.
constexpr std::size_t kTooLongToCentre = 79;
// Long lists of numbers help nobody; the first few show where to look.
constexpr std::size_t kNumbersShown = 10;
constexpr std::size_t kItemsPerRow = 6;

// The whole file behind the loader's open descriptor; empty for a pipe,
// which cannot be read a second time.
std::string rawBytes(int fd, bool& regular)
{
    struct stat info { };
    regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::string bytes;
    if (!regular) return bytes;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return bytes;
}

// Lines as an editor counts them: ended by LF, by CR LF or by a CR alone.
void scanLines(std::string_view bytes, ListCheck& check)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<unsigned char>(bytes[i]);
        if (code == listcode::lineFeed) {
            if ((i == 0 || static_cast<unsigned char>(bytes[i - 1]) != listcode::carriageReturn) &&
                check.encoding == ListEncoding::Cp437) {
                check.joinedLines.push_back(line);
            }
            ++line;
        } else if (code == listcode::carriageReturn) {
            if (i + 1 == bytes.size() || static_cast<unsigned char>(bytes[i + 1]) != listcode::lineFeed) ++line;
        } else if (code < listcode::blank) {
            check.controls.push_back({line, code});
        }
    }
}

std::string numbers(const std::vector<std::size_t>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < kNumbersShown; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    if (values.size() > kNumbersShown) text += ", …";
    return text;
}

std::string controlName(unsigned code)
{
    switch (code) {
    case 0: return "Zeichen 0 (wird übergangen)";
    case listcode::tab: return "Tabulator (steht als ○ auf dem Bildschirm)";
    case listcode::endMark: return "Zeichen 26 (hier endet die Liste für das Programm)";
    default: return "Steuerzeichen " + std::to_string(code);
    }
}

std::string itemCount(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " Eintrag" : " Einträge");
}

std::string shownItem(const Cp437Text& item)
{
    return item.empty() ? "(leer)" : item.toUtf8();
}

}  // namespace

ListCheck checkList(const ExerciseRow& exercise, const std::string& directory, Waiter& waiter)
{
    ListCheck check;
    check.exercise = &exercise;
    check.fileName = exercise.wordList.fileName;
    WordList list;
    try {
        loadWordList(list, exercise.wordList, directory, waiter);
    } catch (const WordListError& error) {
        check.fileName = error.fileName();
        check.loadError = error.cause();
        check.notFound = error.notFound();
        return check;
    }
    check.fileName = list.fileName;
    check.encoding = list.encoding;
    check.items = list.items;
    check.entries = list.count() / exercise.entrySize;
    check.itemsOfNoEntry = list.count() - check.entries * exercise.entrySize;
    for (std::size_t n = 1; n <= list.count(); ++n) {
        if (list.item(n).empty()) check.emptyItems.push_back(n);
    }
    if (exercise.centredPlace > 0) {
        for (std::size_t e = 1; e <= check.entries; ++e) {
            const std::size_t n = (e - 1) * exercise.entrySize + exercise.centredPlace;
            if (list.item(n).size() >= kTooLongToCentre) check.tooLongToCentre.push_back(n);
        }
    }

    const std::string bytes = rawBytes(list.file.descriptor(), check.regularFile);
    if (!check.regularFile) return check;
    scanLines(bytes, check);
    // The items past the limit, counted by the same rules without one.
    WordList whole;
    try {
        loadWordList(whole, {list.fileName.c_str(), std::numeric_limits<std::size_t>::max()}, directory, waiter);
        check.itemsPastLimit = whole.count() - list.count();
    } catch (const WordListError& error) {
        // Only what is never read stops here, so the list still works.
        check.pastLimitProblem = error.cause();
    }
    return check;
}

std::string reportText(const ListCheck& check)
{
    const ExerciseRow& exercise = *check.exercise;
    std::string out = check.fileName + " – " + std::string(exercise.title) + "\n";
    const auto problem = [&out](const std::string& text) { out += "  FEHLER: " + text + "\n"; };
    const auto note = [&out](const std::string& text) { out += "  Hinweis: " + text + "\n"; };

    if (!check.loaded()) {
        problem(check.loadError + ".");
        out += "  => nicht brauchbar\n";
        return out;
    }
    if (check.entries > 0) {
        out += "  Gruppe  Einträge\n";
        for (std::size_t e = 0; e < check.entries; ++e) {
            const std::string number = std::to_string(e + 1);
            out += "  " + std::string(number.size() < 6 ? 6 - number.size() : 0, ' ') + number + "  ";
            for (std::size_t place = 0; place < exercise.entrySize; ++place) {
                // A verb's 25 forms read best a tense to a line.
                if (place > 0) out += place % kItemsPerRow == 0 ? "\n          " : " | ";
                out += shownItem(check.items[e * exercise.entrySize + place]);
            }
            out += "\n";
        }
    }
    out += "  " + itemCount(check.items.size()) + " gelesen (höchstens " + std::to_string(exercise.wordList.itemLimit) +
           "), " + std::to_string(check.entries) +
           (check.entries == 1 ? " vollständige Gruppe" : " vollständige Gruppen") + " zu je " +
           std::to_string(exercise.entrySize) + " Einträgen.\n";

    if (check.entries == 0) {
        problem("Keine vollständige Gruppe: die Übung kann nicht beginnen (eine Gruppe braucht " +
                std::to_string(exercise.entrySize) + " Einträge).");
    }
    if (check.itemsOfNoEntry > 0) {
        std::string rest;
        for (std::size_t n = check.items.size() - check.itemsOfNoEntry + 1; n <= check.items.size(); ++n) {
            rest += (rest.empty() ? "" : " | ") + shownItem(check.items[n - 1]);
        }
        note(itemCount(check.itemsOfNoEntry) + " am Ende ohne vollständige Gruppe, nie gefragt: " + rest + ".");
    }
    if (check.itemsPastLimit > 0) {
        note(itemCount(check.itemsPastLimit) + " nach dem " + std::to_string(exercise.wordList.itemLimit) +
             ". in der Datei, nie gelesen.");
    }
    if (!check.pastLimitProblem.empty()) note("Hinter den gelesenen Einträgen: " + check.pastLimitProblem);
    if (!check.emptyItems.empty()) note("Leere Einträge: Nr. " + numbers(check.emptyItems) + ".");
    if (!check.tooLongToCentre.empty()) {
        note("Zu lang für den Bildschirm (79 Zeichen oder mehr, nicht mehr mittig): Eintrag Nr. " +
             numbers(check.tooLongToCentre) + ".");
    }
    if (check.encoding == ListEncoding::Utf8) {
        note("Die Datei ist UTF-8, nicht CP437. Das Programm wandelt sie beim Laden um; "
             "--umwandeln schreibt sie als CP437.");
    }
    for (std::size_t i = 0; i < check.controls.size() && i < kNumbersShown; ++i) {
        note("Zeile " + std::to_string(check.controls[i].line) + ": " + controlName(check.controls[i].code) + ".");
    }
    if (check.controls.size() > kNumbersShown) {
        note("… und " + std::to_string(check.controls.size() - kNumbersShown) + " weitere Steuerzeichen.");
    }
    if (!check.joinedLines.empty()) {
        note("Zeilenende nur LF statt CR LF (Zeile " + numbers(check.joinedLines) +
             "): das Programm liest jede dieser Zeilen mit der nächsten als eine. --umwandeln setzt CR LF.");
    }
    if (!check.regularFile) note("Keine gewöhnliche Datei: nur die gelesenen Einträge sind geprüft.");
    out += check.blocksExercise() ? "  => nicht brauchbar\n" : "  => brauchbar\n";
    return out;
}

}  // namespace grammatikus
