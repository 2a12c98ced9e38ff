#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/cp437_table.h"

namespace grammatikus {

char32_t cp437ToUnicode(std::uint8_t code);

// The CP437 code of a Unicode character, if CP437 has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// Appends the UTF-8 encoding of one code point.
void appendUtf8(std::string& out, char32_t ch);

// Text as the screen and the paper hold it: one CP437 code a byte. It is a
// type of its own so that UTF-8 (program texts, messages, file names) can
// reach the screen only through a conversion; a mix-up does not compile.
class Cp437Text {
public:
    Cp437Text() = default;
    // Bytes that are CP437 already: word-list items, typed lines.
    static Cp437Text fromBytes(std::string bytes)
    {
        Cp437Text text;
        text.bytes_ = std::move(bytes);
        return text;
    }
    // Characters without a CP437 code are left out; ASCII control codes
    // pass as they are.
    static Cp437Text fromUtf8(std::string_view utf8);
    static Cp437Text repeated(std::uint8_t code, int count)
    {
        return fromBytes(std::string(count > 0 ? static_cast<std::size_t>(count) : 0, static_cast<char>(code)));
    }

    const std::string& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
    std::string toUtf8() const;

    Cp437Text& operator+=(const Cp437Text& more)
    {
        bytes_ += more.bytes_;
        return *this;
    }
    Cp437Text& operator+=(std::uint8_t code)
    {
        bytes_.push_back(static_cast<char>(code));
        return *this;
    }
    friend Cp437Text operator+(Cp437Text text, const Cp437Text& more)
    {
        text += more;
        return text;
    }
    bool operator==(const Cp437Text&) const = default;

private:
    std::string bytes_;
};

// Program texts are written in UTF-8 in the sources: "Übung"_cp437.
inline Cp437Text operator""_cp437(const char* utf8, std::size_t length)
{
    return Cp437Text::fromUtf8(std::string_view(utf8, length));
}

}  // namespace grammatikus
