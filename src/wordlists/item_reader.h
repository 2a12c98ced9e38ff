#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grammatikus {

// A sequential source of bytes; the reader never needs more than one byte of
// look-ahead, so a pipe or a slow file works as well as a string.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte (0-255) without consuming it, or -1 at the end.
    virtual int peek() = 0;
    // The next byte (0-255), consumed, or -1 at the end.
    virtual int get() = 0;
};

// A whole text in memory as a source.
class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    int peek() override { return pos_ < bytes_.size() ? byteAt(pos_) : -1; }
    int get() override { return pos_ < bytes_.size() ? byteAt(pos_++) : -1; }

private:
    int byteAt(std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Reads one item from the current position by the word-list item rules.
// Code 0 is dropped and code 26 (the old editors' end mark) ends the input.
std::string readItem(ByteSource& source);

// True when nothing but the end of the input is left (code 26 counts as end).
bool atEnd(ByteSource& source);

// Reads up to `limit` items; the end test comes before every item.
std::vector<std::string> readItems(ByteSource& source, std::size_t limit);
std::vector<std::string> readItems(std::string_view bytes, std::size_t limit);

}  // namespace grammatikus
