#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wordlists/list_encoding.h"

namespace grammatikus {

// Lines as an editor counts them: ended by LF, by CR LF or by a CR alone.
// Told one byte after another, it says whether a line is UTF-8 (at least
// one valid multi-byte sequence and no byte that breaks one), and keeps the
// characters it decodes so that a UTF-8 list can check them.
class Utf8LineReader {
public:
    // Returns true when the byte ended a line.
    bool take(unsigned char byte);
    // Ends the last line, which may have no line end.
    void finish();

    std::size_t line() const { return line_; }
    // Of the line the last line end closed.
    bool lastLineWasUtf8() const { return lastLineUtf8_; }
    // A character completed by the last byte, if any.
    std::optional<char32_t> completed() const { return completed_; }
    // The last byte broke a sequence (or was one that starts none).
    bool brokeSequence() const { return broke_; }

private:
    void lead(unsigned char byte);
    void endLine();

    std::size_t line_ = 1;
    unsigned char previous_ = 0;
    int needed_ = 0;
    unsigned char lowest_ = 0x80;
    unsigned char highest_ = 0xBF;
    char32_t value_ = 0;
    bool multiByte_ = false;
    bool invalid_ = false;
    bool lastLineUtf8_ = false;
    std::optional<char32_t> completed_;
    bool broke_ = false;
};

// The lines of `bytes` (CP437 list) that are UTF-8 by the rule above.
std::vector<std::size_t> utf8LinesOf(std::string_view bytes);

// A list of several: the first few, for a message, and how many in all.
struct FirstFew {
    static constexpr std::size_t kept = 10;
    std::vector<std::size_t> first;
    std::size_t total = 0;

    void add(std::size_t value)
    {
        if (first.size() < kept) first.push_back(value);
        ++total;
    }
};

struct LineControl {
    std::size_t line;
    unsigned code;
};

// What one pass over the whole file finds, holding no more of it than the
// item being read: a list may be large, and only counts and places are kept.
struct ListScan {
    // In lines as an editor counts them.
    std::vector<LineControl> controls;  // the first FirstFew::kept
    std::size_t controlCount = 0;
    FirstFew joinedLines;  // CP437 lists: a line feed alone, which the next line joins
    FirstFew utf8Lines;  // CP437 lists: lines in UTF-8
    std::string pastLimitProblem;  // UTF-8 lists: what the loader would refuse past the limit
    // Items by the same rules as the loader's, without its limit.
    std::size_t items = 0;
    std::vector<std::size_t> itemLines;  // the line each read item starts on, up to the limit
    // The lines the read items start on, with how many items start there (the
    // items past the limit that share such a line counted too).
    std::vector<std::pair<std::size_t, std::size_t>> itemsPerLine;
};

// Reads the regular file behind `fd` from its start, in chunks. `encoding` is
// how the loader read it. A read error throws WordListError naming the file.
ListScan scanList(int fd, ListEncoding encoding, std::size_t itemLimit, const std::string& fileName);

}  // namespace grammatikus
