#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_decoder.h"
#include "wordlists/item_reader.h"

namespace grammatikus {

// How the bytes of a list were taken. CP437 is the lists' own code page;
// UTF-8 is what current editors write, and is turned into CP437 first.
enum class ListEncoding { Cp437, Utf8 };

// What stops a UTF-8 list: a character that CP437 has no code for, or bytes
// that are no UTF-8 at all in a list marked as UTF-8. The two are told apart
// by `kind`, never by a character value: every character, U+FFFD included,
// may stand in a list and must be judged as itself.
struct Unconvertible {
    enum class Kind { NoCp437Form, NotUtf8 };
    std::size_t line = 0;  // from 1
    char32_t character = 0;  // for NoCp437Form only
    Kind kind = Kind::NoCp437Form;
};

// The CP437 code a character of a UTF-8 list takes. None for a character
// CP437 lacks, and none for the glyphs of the codes that would end a line or
// the list there.
std::optional<std::uint8_t> listCodeOf(char32_t character);

// UTF-8 in, CP437 out, one character at a time as the item rules ask, so a
// pipe is read no further than they need. A byte order mark is dropped, a line
// feed without a carriage return before it gets one, and the end mark is the
// last byte handed on. The first fault is noted with its line; bytes that are
// no UTF-8 end the reading there, unless the source is to go on after them
// (a character without a CP437 code is left out either way).
class Utf8ListSource final : public ByteSource {
public:
    enum class AfterBrokenBytes { Stop, GoOn };
    explicit Utf8ListSource(ByteSource& raw, AfterBrokenBytes after = AfterBrokenBytes::Stop)
        : raw_(raw)
        , goOn_(after == AfterBrokenBytes::GoOn)
    {
    }

    int peek() override;
    int get() override;

    // Taken as UTF-8: marked as such, or valid and not plain ASCII.
    bool isUtf8() const { return decoder_.byteOrderMark() || (!broken_ && multiByte_); }
    // What stops a list taken as UTF-8: bytes that are no UTF-8 first, as
    // they would stop the reading.
    std::optional<Unconvertible> refusal() const { return broken_ ? broken_ : unmappable_; }
    // Of the raw source, the end mark included.
    std::size_t bytesTaken() const { return taken_; }
    std::size_t line() const { return decoder_.line(); }

private:
    bool fill();
    void decode(unsigned char byte);
    void finish();
    void emit(int code) { pending_[count_++] = code; }

    ByteSource& raw_;
    bool goOn_;
    TextDecoder decoder_;
    std::array<int, 2> pending_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    std::size_t taken_ = 0;
    bool multiByte_ = false;
    bool finished_ = false;
    std::optional<Unconvertible> broken_;
    std::optional<Unconvertible> unmappable_;
};

struct DecodedItems {
    std::vector<std::string> items;  // CP437 bytes, by the item rules
    ListEncoding encoding = ListEncoding::Cp437;
};

// Reads up to `limit` items as the loader does: a list that starts with the
// UTF-8 byte order mark, or whose bytes up to the last item read are valid
// UTF-8 with at least one multi-byte sequence, is read as UTF-8 turned into
// CP437, and a line feed without a carriage return before it ends a line
// there. Anything else is taken byte for byte, exactly as before.
// Throws WordListError naming the file, the line and the character when a
// UTF-8 list holds a character that CP437 lacks.
DecodedItems readListItems(ByteSource& raw, std::size_t limit, const std::string& fileName);

// The same decision over a whole text: up to its end mark, as the loader
// reads nothing after it.
ListEncoding detectEncoding(std::string_view bytes);

// A whole UTF-8 text up to its end mark as CP437 with every line ending in
// CR LF, and the bytes from the end mark on as they are; or the first
// character that stops it.
struct Cp437Conversion {
    std::string bytes;
    std::optional<Unconvertible> refused;
    // The line of the end mark when bytes follow it, which were kept; else 0.
    std::size_t keptFromLine = 0;
};
Cp437Conversion convertUtf8List(std::string_view bytes);

// Appends the end mark and what follows it to a conversion, as they are.
void keepFromEndMark(Cp437Conversion& conversion, std::string_view rest, std::size_t line);

// "U+20AC" for a message.
std::string codePointName(char32_t character);

// The German cause for a WordListError, without the file name.
std::string unconvertibleMessage(const Unconvertible& where);

}  // namespace grammatikus
