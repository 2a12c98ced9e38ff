#include <gtest/gtest.h>

#include <string_view>

#include "text/cp437.h"

namespace grammatikus {
namespace {

TEST(Cp437, EveryCodeHasAGlyphThatMapsBack)
{
    // Code 0 is left out: it shows as a blank like code 32, and a blank can map back to only one
    // of them.
    for (int code = 1; code <= 255; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_GE(glyph, U' ') << "code " << code << " would reach the terminal as a control character";
        EXPECT_NE(glyph, U'\x7f') << code;
        EXPECT_EQ(unicodeToCp437(glyph), code) << "code " << code;
    }
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    EXPECT_EQ(cp437ToUnicode(255), U'\u00A0');
}

TEST(Cp437, GermanLettersAndFramesConvertBothWays)
{
    EXPECT_EQ("ÄÖÜäöüß"_cp437.bytes(), "\x8E\x99\x9A\x84\x94\x81\xE1");
    EXPECT_EQ(Cp437Text::fromBytes("\xC9\xCD\xBB\xB0\xB1\xB2\xFB").toUtf8(), "╔═╗░▒▓√");
    // A character without a code is left out rather than garbled.
    EXPECT_EQ("a€b"_cp437.bytes(), "ab");
    EXPECT_FALSE(unicodeToCp437(U'€').has_value());
}

// Bytes that are no UTF-8 are left out as well: an overlong form must not
// reach the screen as the control code it spells.
TEST(Cp437, BytesThatAreNoUtf8AreLeftOut)
{
    struct Case {
        const char* name;
        std::string_view utf8;
        std::string_view cp437;
    };
    const Case cases[] = {
        {"an overlong code 0",
         "a\xC0\x80"
         "b",
         "ab"},
        {"an overlong line feed",
         "a\xE0\x80\x8A"
         "b",
         "ab"},
        {"a surrogate",
         "a\xED\xA0\x80"
         "b",
         "ab"},
        {"a broken sequence keeps the byte after it", "\xC3(\xC3\xA4", "(\x84"},
        {"cut short at the end", "a\xE2\x82", "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437Text::fromUtf8(c.utf8).bytes(), c.cp437) << c.name;
}

}  // namespace
}  // namespace grammatikus
