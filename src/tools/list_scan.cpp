#include "tools/list_scan.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "text/cp437.h"
#include "wordlists/descriptor_source.h"
#include "wordlists/item_reader.h"
#include "wordlists/list_codes.h"
#include "wordlists/word_list_file.h"

namespace grammatikus {

namespace {

constexpr char32_t kByteOrderMark = U'\uFEFF';

// In CP437 these codes end a line or the list, so a UTF-8 list cannot hold
// the characters they show.
bool endsSomething(unsigned code)
{
    return code == listcode::lineFeed || code == listcode::carriageReturn || code == listcode::endMark;
}

// Looks at every byte of the file once, as the item reading consumes it.
class LineFacts {
public:
    LineFacts(ListEncoding encoding, ListScan& scan)
        : utf8List_(encoding == ListEncoding::Utf8)
        , scan_(scan)
    {
    }

    void take(unsigned char byte)
    {
        const std::size_t line = reader_.line();
        if (byte < listcode::blank && byte != listcode::carriageReturn && byte != listcode::lineFeed) {
            if (scan_.controls.size() < FirstFew::kept) scan_.controls.push_back({line, byte});
            ++scan_.controlCount;
        }
        if (!utf8List_ && byte == listcode::lineFeed && previous_ != listcode::carriageReturn) {
            scan_.joinedLines.add(line);
        }
        previous_ = byte;
        const bool ended = reader_.take(byte);
        ++taken_;
        if (utf8List_) {
            noteRefusal(line);
        } else if (ended && reader_.lastLineWasUtf8()) {
            scan_.utf8Lines.add(line);
        }
    }

    void finish()
    {
        const std::size_t line = reader_.line();
        reader_.finish();
        if (utf8List_) {
            noteRefusal(line);
        } else if (reader_.lastLineWasUtf8()) {
            scan_.utf8Lines.add(line);
        }
    }

private:
    // The first thing the loader would have refused, had it read so far.
    void noteRefusal(std::size_t line)
    {
        if (!scan_.pastLimitProblem.empty()) return;
        if (reader_.brokeSequence()) {
            scan_.pastLimitProblem = "Zeile " + std::to_string(line) + ": Hier steht kein gültiges UTF-8.";
            return;
        }
        const auto character = reader_.completed();
        if (!character) return;
        // The byte order mark is the file's first character, three bytes long.
        if (*character == kByteOrderMark && taken_ == 3) return;
        const auto code = unicodeToCp437(*character);
        if (!code || endsSomething(*code)) scan_.pastLimitProblem = unconvertibleMessage({line, *character});
    }

    bool utf8List_;
    ListScan& scan_;
    Utf8LineReader reader_;
    unsigned char previous_ = 0;
    std::size_t taken_ = 0;
};

// The file from its start, a chunk at a time; every byte consumed is shown
// to the line facts.
class FileBytes final : public ByteSource {
public:
    FileBytes(int fd, const std::string& fileName, LineFacts& facts)
        : fd_(fd)
        , fileName_(fileName)
        , facts_(facts)
    {
    }

    int peek() override { return fill() ? buffer_[pos_] : listcode::end; }
    int get() override
    {
        if (!fill()) return listcode::end;
        const unsigned char byte = buffer_[pos_++];
        facts_.take(byte);
        return byte;
    }

    // The loader drops a UTF-8 list's byte order mark before it reads items.
    void skipByteOrderMark()
    {
        constexpr std::array<unsigned char, 3> mark{0xEF, 0xBB, 0xBF};
        if (!fill() || length_ < mark.size()) return;
        for (std::size_t i = 0; i < mark.size(); ++i) {
            if (buffer_[i] != mark[i]) return;
        }
        for (std::size_t i = 0; i < mark.size(); ++i) get();
    }

private:
    bool fill()
    {
        if (pos_ < length_) return true;
        if (ended_) return false;
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), offset_);
            if (n > 0) {
                offset_ += n;
                pos_ = 0;
                length_ = static_cast<std::size_t>(n);
                return true;
            }
            if (n == 0) {
                ended_ = true;
                return false;
            }
            if (errno == EINTR) continue;
            throw WordListError(fileName_, "Lesefehler: " + describeFileError(errno), false);
        }
    }

    int fd_;
    const std::string& fileName_;
    LineFacts& facts_;
    std::array<unsigned char, 65536> buffer_{};
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    off_t offset_ = 0;
    bool ended_ = false;
};

// A UTF-8 list's line feed alone ends a line for the loader, as CR LF does:
// it is handed on behind a carriage return. Code 0 between a carriage return
// and its line feed does not part them.
class Utf8LineEnds final : public ByteSource {
public:
    explicit Utf8LineEnds(ByteSource& inner)
        : inner_(inner)
    {
    }
    int peek() override
    {
        const int c = inner_.peek();
        return c == listcode::lineFeed && previous_ != listcode::carriageReturn ? listcode::carriageReturn : c;
    }
    int get() override
    {
        if (inner_.peek() == listcode::lineFeed && previous_ != listcode::carriageReturn) {
            previous_ = listcode::carriageReturn;
            return listcode::carriageReturn;
        }
        const int c = inner_.get();
        if (c != listcode::nul && c != listcode::end) previous_ = c;
        return c;
    }

private:
    ByteSource& inner_;
    int previous_ = listcode::end;
};

// Counts the lines of what the item rules consume, so each item knows where
// it starts.
class LineCounting final : public ByteSource {
public:
    explicit LineCounting(ByteSource& inner)
        : inner_(inner)
    {
    }
    int peek() override { return inner_.peek(); }
    int get() override
    {
        const int c = inner_.get();
        if (c == listcode::carriageReturn || (c == listcode::lineFeed && previous_ != listcode::carriageReturn)) {
            ++line_;
        }
        previous_ = c;
        return c;
    }
    std::size_t line() const { return line_; }

private:
    ByteSource& inner_;
    int previous_ = listcode::end;
    std::size_t line_ = 1;
};

}  // namespace

bool Utf8LineReader::take(unsigned char byte)
{
    completed_.reset();
    broke_ = false;
    if (byte == listcode::lineFeed || byte == listcode::carriageReturn) {
        // The line feed of a CR LF belongs to the line the CR ended.
        const bool ends = byte == listcode::carriageReturn || previous_ != listcode::carriageReturn;
        previous_ = byte;
        if (ends) endLine();
        return ends;
    }
    previous_ = byte;
    if (needed_ > 0) {
        if (byte >= lowest_ && byte <= highest_) {
            value_ = (value_ << 6) | static_cast<char32_t>(byte & 0x3F);
            lowest_ = 0x80;
            highest_ = 0xBF;
            if (--needed_ == 0) {
                multiByte_ = true;
                completed_ = value_;
            }
            return false;
        }
        // A broken sequence never swallows the byte after it.
        needed_ = 0;
        invalid_ = true;
        broke_ = true;
    }
    lead(byte);
    return false;
}

// Strict, as the loader decodes: no overlong forms, no surrogates, nothing
// past U+10FFFF.
void Utf8LineReader::lead(unsigned char byte)
{
    if (byte < 0x80) return;
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        value_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        value_ = byte & 0x0F;
        if (byte == 0xE0) lowest_ = 0xA0;
        if (byte == 0xED) highest_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        value_ = byte & 0x07;
        if (byte == 0xF0) lowest_ = 0x90;
        if (byte == 0xF4) highest_ = 0x8F;
    } else {
        invalid_ = true;
        broke_ = true;
    }
}

void Utf8LineReader::endLine()
{
    if (needed_ > 0) {
        // Cut short by the line end.
        needed_ = 0;
        invalid_ = true;
        broke_ = true;
    }
    lastLineUtf8_ = multiByte_ && !invalid_;
    multiByte_ = false;
    invalid_ = false;
    ++line_;
}

void Utf8LineReader::finish()
{
    completed_.reset();
    broke_ = false;
    endLine();
}

std::vector<std::size_t> utf8LinesOf(std::string_view bytes)
{
    std::vector<std::size_t> lines;
    Utf8LineReader reader;
    for (const char c : bytes) {
        const std::size_t line = reader.line();
        if (reader.take(static_cast<unsigned char>(c)) && reader.lastLineWasUtf8()) lines.push_back(line);
    }
    const std::size_t line = reader.line();
    reader.finish();
    if (reader.lastLineWasUtf8()) lines.push_back(line);
    return lines;
}

ListScan scanList(int fd, ListEncoding encoding, std::size_t itemLimit, const std::string& fileName)
{
    ListScan scan;
    LineFacts facts(encoding, scan);
    FileBytes raw(fd, fileName, facts);
    Utf8LineEnds utf8(raw);
    ByteSource* itemBytes = &raw;
    if (encoding == ListEncoding::Utf8) {
        raw.skipByteOrderMark();
        itemBytes = &utf8;
    }
    LineCounting lines(*itemBytes);
    // Each item is dropped once counted: only the one being read is held.
    while (!atEnd(lines)) {
        const std::size_t line = lines.line();
        readItem(lines);
        ++scan.items;
        const bool sharesLine = !scan.itemsPerLine.empty() && scan.itemsPerLine.back().first == line;
        if (scan.items <= itemLimit) {
            scan.itemLines.push_back(line);
            if (!sharesLine) scan.itemsPerLine.emplace_back(line, 0);
            ++scan.itemsPerLine.back().second;
        } else if (sharesLine) {
            ++scan.itemsPerLine.back().second;
        }
    }
    // Past the old end mark the loader reads nothing, but the lines are still looked at.
    while (raw.get() != listcode::end) { }
    facts.finish();
    return scan;
}

}  // namespace grammatikus
