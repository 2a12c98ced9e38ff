/*
 * Converts between CP437 codes and Unicode, in both directions from the one table cp437Glyphs.
 * Going to CP437 needs a reverse map, built on the first lookup and kept for the rest of the
 * program.
 */
#include "text/cp437.h"

#include <array>
#include <unordered_map>

#include "text/text_decoder.h"

namespace grammatikus {

namespace {

const std::unordered_map<char32_t, std::uint8_t>& reverseTable()
{
    static const auto table = [] {
        std::unordered_map<char32_t, std::uint8_t> map;
        // Counts down so that the lowest code wins if two codes share a glyph, as a later entry
        // replaces an earlier one.
        for (int code = 255; code >= 1; --code)
            map[cp437Glyphs[static_cast<std::size_t>(code)]] = static_cast<std::uint8_t>(code);
        map[U' '] = 32;  // not code 0, whose glyph is also a blank
        return map;
    }();
    return table;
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
    Utf8Decoder decoder;
    // Bytes that are no UTF-8 are left out like a character without a code.
    for (const char c : utf8) {
        const std::optional<char32_t> ch = decoder.take(static_cast<unsigned char>(c)).character;
        // Inside a character of several bytes there is nothing to add until its last byte is in.
        if (!ch) continue;
        // Plain ASCII control codes pass unchanged: they are bytes, not glyphs.
        if (*ch < 0x80) {
            out.push_back(static_cast<char>(*ch));
        } else if (auto code = unicodeToCp437(*ch)) {
            out.push_back(static_cast<char>(*code));
        }
    }
    return fromBytes(std::move(out));
}

void appendUtf8(std::string& out, char32_t ch)
{
    // The leading byte tells the length and each further byte carries six bits: U+00DC becomes C3
    // 9C, U+2554 becomes E2 95 94.
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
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
    out.reserve(bytes_.size() * 2);
    // Codes below 32 go through the table here as well, although fromUtf8 passes them unchanged.
    for (char c : bytes_) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace grammatikus
