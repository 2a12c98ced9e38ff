// A word list through the very reader the loader uses: the descriptor read in
// the chunks a pipe or a slow disk hands out, interrupted, failing, and then
// cut into items. What comes out is held against the plain reading of the
// rules, not only against itself.
//
// Input: one byte N, then N bytes that script the read calls, then the file.
// A script byte gives one call: 0-15 EINTR, 16-23 EAGAIN, 24 EIO, 25 EISDIR,
// 26-249 a chunk of (byte - 25) bytes, 250-255 as much as asked for. Calls
// past the script hand out as much as asked for.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"
#include "plain_rules.h"
#include "wordlists/descriptor_source.h"
#include "wordlists/item_reader.h"
#include "wordlists/list_encoding.h"
#include "wordlists/word_list_file.h"

namespace {

using grammatikus::plain::check;
using grammatikus::plain::checkEqual;

struct ScriptedFile {
    ScriptedFile(std::string_view script, std::string_view bytes)
        : script(script)
        , bytes(bytes)
    {
    }
    std::string_view script;
    std::string_view bytes;
    std::size_t calls = 0;
    std::size_t handedOut = 0;
    bool endReported = false;
    bool readAfterEnd = false;
    std::optional<int> failedWith;
};

ScriptedFile* current = nullptr;

ssize_t scriptedRead(int, void* buffer, std::size_t count)
{
    ScriptedFile& f = *current;
    check(count > 0);
    if (f.endReported) f.readAfterEnd = true;
    std::size_t chunk = count;
    if (f.calls < f.script.size()) {
        const auto step = static_cast<unsigned char>(f.script[f.calls]);
        ++f.calls;
        if (step < 24 || step == 24 || step == 25) {
            errno = step < 16 ? EINTR : step < 24 ? EAGAIN : step == 24 ? EIO : EISDIR;
            if (step >= 24) f.failedWith = errno;
            return -1;
        }
        if (step < 250) chunk = step - 25u;
    } else {
        ++f.calls;
    }
    const std::size_t n = std::min({chunk, count, f.bytes.size() - f.handedOut});
    if (n == 0) f.endReported = true;
    std::memcpy(buffer, f.bytes.data() + f.handedOut, n);
    f.handedOut += n;
    return static_cast<ssize_t>(n);
}

// What a list should give: taken as UTF-8 (converted to CP437, or refused
// at a line) or byte for byte.
struct PlainDecoding {
    bool utf8 = false;
    std::optional<std::size_t> refusedAtLine;
    std::string cp437;  // the text the item rules then cut
};

// UTF-8 is decided on the bytes the reader gets to see, that is up to the end
// mark: a byte order mark, or valid UTF-8 with a character beyond ASCII.
PlainDecoding plainDecoding(std::string_view file)
{
    const std::string_view seen = file.substr(0, std::min(file.find('\x1a'), file.size()));
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(seen[i]); };
    PlainDecoding d;
    const bool byteOrderMark = seen.substr(0, 3) == std::string_view("\xEF\xBB\xBF", 3);
    bool valid = true;
    bool beyondAscii = false;
    std::optional<std::size_t> brokenLine;
    std::optional<std::size_t> unmappableLine;
    std::size_t line = 1;
    unsigned char previous = 0;  // code 0 is no character and does not count
    for (std::size_t i = byteOrderMark ? 3 : 0; i < seen.size() && valid;) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            if (lead == '\n') {
                if (previous != '\r') d.cp437 += '\r';
                ++line;
            } else if (lead == '\r') {
                std::size_t next = i + 1;
                while (next < seen.size() && byteAt(next) == 0) ++next;
                if (next == seen.size() || byteAt(next) != '\n') ++line;
            }
            if (lead != 0) previous = lead;
            d.cp437 += static_cast<char>(lead);
            ++i;
            continue;
        }
        previous = lead;
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        bool ok = lead >= 0xC2 && lead <= 0xF4 && i + length <= seen.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            ok = (byteAt(i + k) & 0xC0) == 0x80;
            value = (value << 6) | (byteAt(i + k) & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        ok = ok && value >= least && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        if (!ok) {
            valid = false;
            brokenLine = line;
            break;
        }
        beyondAscii = true;
        // A glyph whose code would end a line or the list is refused too.
        const auto code = grammatikus::unicodeToCp437(value);
        if (code && *code != '\n' && *code != '\r' && *code != '\x1a') {
            d.cp437 += static_cast<char>(*code);
        } else if (!unmappableLine) {
            unmappableLine = line;
        }
        i += length;
    }
    d.utf8 = byteOrderMark || (valid && beyondAscii);
    if (d.utf8) d.refusedAtLine = brokenLine ? brokenLine : unmappableLine;
    if (!d.utf8) d.cp437 = std::string(file);
    return d;
}

int readyDescriptor()
{
    // The reader waits for its descriptor before every read; /dev/null is
    // always ready and never read.
    static const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    check(fd >= 0);
    return fd;
}

struct Outcome {
    std::optional<grammatikus::DecodedItems> decoded;
    std::string cause;
};

Outcome readThroughDescriptor(ScriptedFile& file, std::size_t limit)
{
    current = &file;
    const std::string name = "fuzz.txt";
    // Made once: its signal descriptor outlives every input.
    static grammatikus::Waiter waiter;
    grammatikus::DescriptorSource source(readyDescriptor(), name, waiter, &scriptedRead);
    Outcome outcome;
    try {
        outcome.decoded = grammatikus::readListItems(source, limit, name);
    } catch (const grammatikus::WordListError& error) {
        check(error.fileName() == name);
        outcome.cause = error.cause();
    }
    current = nullptr;
    return outcome;
}

std::vector<std::string> firstOf(const std::vector<std::string>& items, std::size_t limit)
{
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(limit, items.size()))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t scriptLength = std::min<std::size_t>(static_cast<unsigned char>(input[0]), size - 1);
    const std::string_view script = input.substr(1, scriptLength);
    const std::string_view bytes = input.substr(1 + scriptLength);

    // The item rules alone, on bytes taken as they are.
    const std::vector<std::string> plainAll =
        grammatikus::plain::listItems(bytes, std::numeric_limits<std::size_t>::max());
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{150}}) {
        checkEqual(grammatikus::readItems(bytes, limit), firstOf(plainAll, limit), "items of the bytes as they are");
    }

    // The whole list through the descriptor, as the loader reads it.
    const PlainDecoding plain = plainDecoding(bytes);
    ScriptedFile file(script, bytes);
    const Outcome whole = readThroughDescriptor(file, std::numeric_limits<std::size_t>::max());
    check(!file.readAfterEnd);
    if (file.failedWith) {
        check(!whole.decoded);
        checkEqual(whole.cause, "Lesefehler: " + grammatikus::describeFileError(*file.failedWith), "read error");
        return 0;
    }
    if (plain.refusedAtLine) {
        check(!whole.decoded);
        const std::string line = "Zeile " + std::to_string(*plain.refusedAtLine) + ": ";
        checkEqual(whole.cause.substr(0, line.size()), line, "refused UTF-8 list");
        return 0;
    }
    // A list taken in full: without an end mark every byte is read, up to the end the read reports.
    if (bytes.find('\x1a') == std::string_view::npos) check(file.endReported && file.handedOut == bytes.size());
    if (!whole.decoded) checkEqual(whole.cause, std::string(), "list refused");
    check(whole.decoded->encoding == (plain.utf8 ? grammatikus::ListEncoding::Utf8 : grammatikus::ListEncoding::Cp437));
    checkEqual(whole.decoded->items,
               grammatikus::plain::listItems(plain.cp437, std::numeric_limits<std::size_t>::max()),
               "items through the descriptor");

    // A limit stops the reading early; a list of ASCII alone reads the same
    // either way, so its first items are known.
    const std::size_t limit = bytes.size() % 5;
    ScriptedFile again(script, bytes);
    const Outcome limited = readThroughDescriptor(again, limit);
    check(!again.readAfterEnd);
    if (again.failedWith) return 0;  // reached sooner or later than above: both are fine
    const bool ascii =
        std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii) {
        check(limited.decoded.has_value());
        checkEqual(limited.decoded->items, firstOf(plainAll, limit), "items up to a limit");
    } else if (limited.decoded) {
        check(limited.decoded->items.size() <= limit);
    }
    return 0;
}
