#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grammatikus {

// The glyph of every CP437 code, control codes included, so that no byte of
// a text can ever reach a terminal as a control sequence. Code 0 shows as a
// blank, 255 as a no-break space.
char32_t cp437ToUnicode(std::uint8_t code);

// The CP437 code of a Unicode character, if CP437 has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

// Program texts are written in UTF-8 in the sources; the screen holds CP437.
// Characters without a CP437 code are left out.
std::string toCp437(std::string_view utf8);
std::string toUtf8(std::string_view cp437);

// Appends the UTF-8 encoding of one code point.
void appendUtf8(std::string& out, char32_t ch);

}  // namespace grammatikus
