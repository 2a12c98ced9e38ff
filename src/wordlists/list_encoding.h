#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The same decision over a whole text.
ListEncoding detectEncoding(std::string_view bytes);

// A whole UTF-8 text as CP437 with every line ending in CR LF; or the first
// character that stops it.
struct Cp437Conversion {
    std::string bytes;
    std::optional<Unconvertible> refused;
};
Cp437Conversion convertUtf8List(std::string_view bytes);

// A CP437 text whose lone line feeds become CR LF; other bytes stay.
std::string withCrlfLineEnds(std::string_view bytes);

// "U+20AC" for a message.
std::string codePointName(char32_t character);

// The German cause for a WordListError, without the file name.
std::string unconvertibleMessage(const Unconvertible& where);

}  // namespace grammatikus
