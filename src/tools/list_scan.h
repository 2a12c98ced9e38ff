#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_decoder.h"
#include "wordlists/list_encoding.h"

namespace grammatikus {

// Which lines an editor wrote in UTF-8 into a CP437 list: those with at
// least one multi-byte sequence and no byte that breaks one.
class Utf8Lines {
public:
    // Told every step of the file's decoder; the line, if one just ended as UTF-8.
    std::optional<std::size_t> take(const TextDecoder::Step& step);
    // The last line, at the end of the file or the end mark.
    std::optional<std::size_t> finish(TextDecoder& decoder);

private:
    std::optional<std::size_t> endLine(std::size_t line);

    bool multiByte_ = false;
    bool invalid_ = false;
};

// The lines of `bytes` (CP437 list) up to the end mark that are UTF-8 by the
// rule above.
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
    // In lines as an editor counts them, up to the end mark: the loader
    // reads nothing after it.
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
