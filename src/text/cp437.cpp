/*
 * Converts text between UTF-8 and CP437 by way of Unicode code points. Towards CP437, fromUtf8
 * decodes one character at a time and looks it up in a reverse map made from the glyph table;
 * towards UTF-8, each byte is looked up in that table directly and encoded by appendUtf8. The
 * reverse map is built on first use and then shared by later calls.
 */
#include "text/cp437.h"

#include <array>
#include <unordered_map>

namespace grammatikus {

namespace {


const std::unordered_map<char32_t, std::uint8_t>& reverseTable()
{
    static const auto table = [] {
        std::unordered_map<char32_t, std::uint8_t> map;
        // Counts down so that the lowest code wins if two codes share a glyph, as later entries
        // overwrite earlier ones.
        for (int code = 255; code >= 1; --code)
            map[cp437Glyphs[static_cast<std::size_t>(code)]] = static_cast<std::uint8_t>(code);
        map[U' '] = 32;  // not code 0, whose glyph is also a blank
        return map;
    }();
    return table;
}

// Decodes one UTF-8 sequence; malformed bytes give U+FFFD and advance by one.
char32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++pos;
        return U'\uFFFD';
    }
    // Checked before the loop reads on, since a sequence cut off by the end of the text would be
    // read past its end.
    if (pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return U'\uFFFD';
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            // Skips the lead byte alone: the byte that broke the sequence may itself start a
            // character and is looked at next.
            ++pos;
            return U'\uFFFD';
        }
        // Each following byte adds six bits. For Ü, bytes C3 9C, the lead leaves 3, and 3 << 6 |
        // 0x1C is 0xDC.
        value = (value << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(length);
    return value;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code)
{
    return cp437Glyphs[code];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch)
{
    const auto& table = reverseTable();
    if (auto found = table.find(ch); found != table.end()) return found->second;
    return std::nullopt;
}

Cp437Text Cp437Text::fromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t ch = decodeUtf8(utf8, pos);
        // Plain ASCII control codes pass unchanged: they are bytes, not glyphs.
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
            continue;
        }
        // U+FFFD has no CP437 code either, so malformed bytes vanish here like other characters
        // without one.
        if (auto code = unicodeToCp437(ch)) out.push_back(static_cast<char>(*code));
    }
    return fromBytes(std::move(out));
}

void appendUtf8(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        // Three bytes hold 4 + 6 + 6 bits: │, U+2502, becomes E2 94 82.
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

std::string Cp437Text::toUtf8() const
{
    std::string out;
    // Only a first guess: box glyphs take three bytes each, and the string grows if needed.
    out.reserve(bytes_.size() * 2);
    for (char c : bytes_) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace grammatikus
