#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace grammatikus {

// The byte codes a text file gives a meaning before any character does.
namespace textcode {
inline constexpr unsigned char nul = 0;
inline constexpr unsigned char lineFeed = 10;
inline constexpr unsigned char carriageReturn = 13;
inline constexpr unsigned char endMark = 26;  // the old editors' end of text
}  // namespace textcode

// A text that starts with it is UTF-8, and the mark is no character of it.
inline constexpr char32_t kByteOrderMark = U'\uFEFF';

// Strict UTF-8, one byte at a time: no overlong forms, no surrogates,
// nothing past U+10FFFF.
class Utf8Decoder {
public:
    struct Step {
        // Bytes that are no UTF-8 ended at this byte: a sequence it broke,
        // or the byte itself. A byte that breaks a sequence is still read as
        // itself, so a broken sequence never swallows the byte after it.
        bool broken = false;
        std::optional<char32_t> character;  // completed by this byte
    };
    Step take(unsigned char byte);
    // The end of the bytes: true when it cut a sequence short.
    bool finish();
    bool midSequence() const { return needed_ > 0; }

private:
    void lead(unsigned char byte, Step& step);

    int needed_ = 0;
    unsigned char lowest_ = 0x80;
    unsigned char highest_ = 0xBF;
    char32_t value_ = 0;
};

// Lines as an editor counts them: ended by LF, by CR LF or by a CR alone.
// Code 0 between a CR and its LF does not part them.
class LineCounter {
public:
    enum class End { None, CarriageReturn, LoneLineFeed };
    // How the byte ends a line; the LF of a CR LF ends none.
    End take(unsigned char byte);
    std::size_t line() const { return line_; }  // from 1, of the next byte

private:
    std::size_t line_ = 1;
    int previous_ = -1;
};

// A text file's bytes, one at a time, as every reader of word lists takes
// them: its lines, its characters as UTF-8 (with the byte order mark told
// apart), and code 26, the end mark, after which nothing of the file counts.
class TextDecoder {
public:
    struct Step {
        std::size_t line = 1;  // the byte stands on
        bool broken = false;  // as Utf8Decoder's
        std::optional<char32_t> character;  // never the byte order mark
        bool byteOrderMark = false;  // completed by this byte
        LineCounter::End lineEnd = LineCounter::End::None;
        bool endMark = false;
        bool pastEnd = false;  // after the end mark: nothing else is set
    };
    Step take(unsigned char byte);
    // The end of the file or the end mark: true when a sequence was cut short.
    bool finish();

    bool ended() const { return ended_; }
    std::size_t line() const { return lines_.line(); }
    bool byteOrderMark() const { return byteOrderMark_; }

private:
    Utf8Decoder utf8_;
    LineCounter lines_;
    std::size_t bytes_ = 0;
    bool byteOrderMark_ = false;
    bool ended_ = false;
};

// The bytes of a text before its end mark (all of them when it has none).
std::string_view beforeEndMark(std::string_view bytes);

}  // namespace grammatikus
