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

// Looks at every byte of the file once, as the item reading consumes it, up
// to the end mark.
class LineFacts {
public:
    LineFacts(ListEncoding encoding, ListScan& scan)
        : utf8List_(encoding == ListEncoding::Utf8)
        , scan_(scan)
    {
    }

    void take(unsigned char byte)
    {
        const TextDecoder::Step step = decoder_.take(byte);
        if (step.pastEnd) return;
        if (byte < listcode::blank && byte != listcode::carriageReturn && byte != listcode::lineFeed) {
            if (scan_.controls.size() < FirstFew::kept) scan_.controls.push_back({step.line, byte});
            ++scan_.controlCount;
        }
        if (utf8List_) return;
        if (step.lineEnd == LineCounter::End::LoneLineFeed) scan_.joinedLines.add(step.line);
        if (const auto line = utf8Lines_.take(step)) scan_.utf8Lines.add(*line);
        if (step.endMark) finish();
    }

    void finish()
    {
        if (utf8List_ || finished_) return;
        finished_ = true;
        if (const auto line = utf8Lines_.finish(decoder_)) scan_.utf8Lines.add(*line);
    }

    bool ended() const { return decoder_.ended(); }

private:
    bool utf8List_;
    ListScan& scan_;
    TextDecoder decoder_;
    Utf8Lines utf8Lines_;
    bool finished_ = false;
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
        if (c != listcode::end) lines_.take(static_cast<unsigned char>(c));
        return c;
    }
    std::size_t line() const { return lines_.line(); }

private:
    ByteSource& inner_;
    LineCounter lines_;
};

}  // namespace

std::optional<std::size_t> Utf8Lines::take(const TextDecoder::Step& step)
{
    // A sequence that a line end breaks belongs to the line it ends.
    if (step.broken) invalid_ = true;
    if (step.character && *step.character >= 0x80) multiByte_ = true;
    if (step.lineEnd == LineCounter::End::None) return std::nullopt;
    return endLine(step.line);
}

std::optional<std::size_t> Utf8Lines::finish(TextDecoder& decoder)
{
    if (decoder.finish()) invalid_ = true;
    return endLine(decoder.line());
}

std::optional<std::size_t> Utf8Lines::endLine(std::size_t line)
{
    const bool utf8 = multiByte_ && !invalid_;
    multiByte_ = false;
    invalid_ = false;
    if (!utf8) return std::nullopt;
    return line;
}

std::vector<std::size_t> utf8LinesOf(std::string_view bytes)
{
    std::vector<std::size_t> lines;
    TextDecoder decoder;
    Utf8Lines utf8;
    for (const char c : beforeEndMark(bytes)) {
        if (const auto line = utf8.take(decoder.take(static_cast<unsigned char>(c)))) lines.push_back(*line);
    }
    if (const auto line = utf8.finish(decoder)) lines.push_back(*line);
    return lines;
}

ListScan scanList(int fd, ListEncoding encoding, std::size_t itemLimit, const std::string& fileName)
{
    ListScan scan;
    LineFacts facts(encoding, scan);
    FileBytes raw(fd, fileName, facts);
    // A UTF-8 list is cut as the loader cuts it, and read on past bytes that
    // are no UTF-8: the loader would stop there, but the items are counted.
    Utf8ListSource utf8(raw, Utf8ListSource::AfterBrokenBytes::GoOn);
    ByteSource* itemBytes = encoding == ListEncoding::Utf8 ? static_cast<ByteSource*>(&utf8) : &raw;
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
    if (encoding == ListEncoding::Utf8) {
        if (const auto refusal = utf8.refusal()) scan.pastLimitProblem = unconvertibleMessage(*refusal);
    }
    // The rest of the last line, and the end mark itself, are looked at too.
    while (!facts.ended() && raw.get() != listcode::end) { }
    facts.finish();
    return scan;
}

}  // namespace grammatikus
