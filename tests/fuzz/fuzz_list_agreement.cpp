// The same bytes as one exercise's list, read by the trainer's loader, by the
// checker and by --umwandeln: the three must give one answer. The checker
// reports what the loader read, up to the exercise's limit and past it; the
// converter, which judges the whole file, agrees with the loader read without
// a limit, and what it writes is a list the loader reads as the checker
// promised.
//
// Input: one byte that picks the exercise, then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exercises/exercise_row.h"
#include "plain_rules.h"
#include "platform/waiter.h"
#include "tools/list_check.h"
#include "tools/list_conversion.h"
#include "wordlists/list_encoding.h"
#include "wordlists/word_list_loader.h"

namespace {

namespace fs = std::filesystem;
using grammatikus::plain::check;
using grammatikus::plain::checkEqual;

struct Loaded {
    std::optional<grammatikus::ListEncoding> encoding;  // none when refused
    std::vector<std::string> items;
    std::string cause;
};

grammatikus::Waiter& waiter()
{
    // Made once: its signal descriptor outlives every input.
    static grammatikus::Waiter made;
    return made;
}

const fs::path& folder()
{
    // Never destroyed, so that it is still there when the exit handler
    // below removes it: libFuzzer ends its fixed runs through exit.
    static const fs::path* made = [] {
        std::string pattern = (fs::temp_directory_path() / "grammatikus-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder(), ignored);
        });
        return new fs::path(pattern);
    }();
    return *made;
}

Loaded load(const std::string& fileName, std::size_t limit)
{
    grammatikus::WordList list;
    Loaded loaded;
    try {
        grammatikus::loadWordList(list, {fileName.c_str(), limit}, folder().string(), waiter());
    } catch (const grammatikus::WordListError& error) {
        loaded.cause = error.cause();
        return loaded;
    }
    loaded.encoding = list.encoding;
    for (const grammatikus::Cp437Text& item : list.items) loaded.items.push_back(item.bytes());
    return loaded;
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// From the end mark on, or nothing.
std::string_view fromEndMark(std::string_view bytes)
{
    const std::size_t at = bytes.find('\x1a');
    return at == std::string_view::npos ? std::string_view() : bytes.substr(at);
}

std::vector<std::string> itemsOf(const grammatikus::ListCheck& listCheck)
{
    std::vector<std::string> items;
    for (const grammatikus::Cp437Text& item : listCheck.items) items.push_back(item.bytes());
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const auto rows = grammatikus::exerciseRows();
    const grammatikus::ExerciseRow& exercise = rows[data[0] % rows.size()];
    const std::string name = exercise.wordList.fileName;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
    {
        std::ofstream out(folder() / name, std::ios::binary);
        out << bytes;
        check(out.good());
    }

    // The checker reports what the loader read.
    const Loaded limited = load(name, exercise.wordList.itemLimit);
    const Loaded whole = load(name, std::numeric_limits<std::size_t>::max());
    const grammatikus::ListCheck listCheck = grammatikus::checkList(exercise, folder().string(), waiter());
    checkEqual(listCheck.loadError, limited.cause, "the checker's load error");
    if (!limited.encoding) return 0;
    check(listCheck.encoding == *limited.encoding);
    checkEqual(itemsOf(listCheck), limited.items, "the checker's items");
    // Past the limit: a UTF-8 list notes where the loader, read on, would
    // refuse the list or take it otherwise; in a list read as CP437 (plain
    // ASCII up to the limit) UTF-8 after it is lines to mend.
    using grammatikus::ListEncoding;
    if (whole.encoding == limited.encoding) {
        checkEqual(listCheck.pastLimitProblem, std::string(), "a problem past the limit");
        check(listCheck.itemsPastLimit == whole.items.size() - limited.items.size());
    } else if (limited.encoding == ListEncoding::Cp437) {
        check(listCheck.utf8Lines.total > 0);
    } else if (!whole.encoding) {
        checkEqual(listCheck.pastLimitProblem, whole.cause, "what stops the reading past the limit");
    } else {
        check(!listCheck.pastLimitProblem.empty());
    }

    // The converter judges the whole file, as the loader without a limit.
    const grammatikus::ConversionOutcome outcome = grammatikus::convertList(folder().string(), name);
    const std::string after = contents(folder() / name);
    if (!outcome.converted) {
        checkEqual(after, bytes, "a list left as it was");
        check(!fs::exists(folder() / (name + ".bak")));
        if (!whole.encoding) {
            checkEqual(outcome.refusal, whole.cause + " Die Datei bleibt, wie sie ist.", "refusal");
        } else if (!outcome.refusal.empty()) {
            // A list the loader reads is refused only for a line it would
            // read otherwise once rewritten, or for a character without a
            // CP437 code in a UTF-8 line of a CP437 list.
            const bool readAsUtf8 = outcome.refusal.find("wie UTF-8 aus") != std::string::npos;
            const bool character = outcome.refusal.find("Das Zeichen") != std::string::npos;
            check(readAsUtf8 || (whole.encoding == ListEncoding::Cp437 && character));
        }
        // Nothing to convert: the checker names nothing that conversion mends.
        if (outcome.refusal.empty()) {
            check(whole.encoding == ListEncoding::Cp437);
            check(listCheck.utf8Lines.total == 0 && listCheck.joinedLines.total == 0);
            // Taken as UTF-8 up to the limit only: the file as a whole is not.
            if (listCheck.encoding == ListEncoding::Utf8) check(!listCheck.pastLimitProblem.empty());
        }
        return 0;
    }
    check(whole.encoding.has_value());
    checkEqual(contents(folder() / outcome.backupName), bytes, "the backup");
    checkEqual(std::string(fromEndMark(after)), std::string(fromEndMark(bytes)), "the bytes from the end mark on");
    check((outcome.keptFromLine > 0) == (fromEndMark(bytes).size() > 1));
    const Loaded converted = load(name, std::numeric_limits<std::size_t>::max());
    check(converted.encoding == ListEncoding::Cp437);
    // A UTF-8 list reads the same; in a CP437 list lines were mended.
    if (whole.encoding == ListEncoding::Utf8) checkEqual(converted.items, whole.items, "converted items");
    // Without a line feed alone, mending characters leaves every item where it was.
    if (whole.encoding == ListEncoding::Cp437 && listCheck.encoding == ListEncoding::Cp437 &&
        listCheck.joinedLines.total == 0) {
        check(converted.items.size() == whole.items.size());
    }
    const grammatikus::ListCheck again = grammatikus::checkList(exercise, folder().string(), waiter());
    check(again.utf8Lines.total == 0 && again.joinedLines.total == 0);
    const grammatikus::ConversionOutcome twice = grammatikus::convertList(folder().string(), name);
    check(!twice.converted && twice.refusal.empty());
    return 0;
}
