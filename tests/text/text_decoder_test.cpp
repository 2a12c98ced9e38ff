/*
 * Pins down how TextDecoder turns bytes into characters, line numbers and marks. A helper feeds a
 * string to a fresh decoder byte by byte and writes what a step reports as a short token, so that
 * one table row compares a whole run as a single string. A second, smaller test covers
 * beforeEndMark, which cuts a text at its first end mark.
 */
#include "text/text_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace grammatikus {
namespace {

using namespace std::string_literals;

// Every step of the decoder in a line of text: "1:U+0061" for a character on
// line 1, "!" for broken bytes, "BOM", "/cr" and "/lf" for the line ends,
// "/end" for the end mark, "-" for a byte past it; "cut" when the end cut a
// sequence short.
std::string trace(std::string_view bytes)
{
    TextDecoder decoder;
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 is a negative value until it is cast.
        const TextDecoder::Step step = decoder.take(static_cast<unsigned char>(c));
        if (!out.empty()) out += ' ';
        if (step.pastEnd) {
            out += '-';
            continue;
        }
        // A bare "1:" is a byte held inside an unfinished sequence. "!" comes before the character
        // because one step can report both: in "\xC3(" the bracket breaks the sequence and is
        // still read as U+0028.
        out += std::to_string(step.line) + ':';
        if (step.broken) out += '!';
        if (step.character) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*step.character));
            out += name;
        }
        if (step.byteOrderMark) out += "BOM";
        if (step.lineEnd == LineCounter::End::CarriageReturn) out += "/cr";
        if (step.lineEnd == LineCounter::End::LoneLineFeed) out += "/lf";
        if (step.endMark) out += "/end";
    }
    if (decoder.finish()) out += " cut";
    return out;
}

TEST(TextDecoder, ReadsUtf8LineEndsAndTheEndMarkAsEveryListReaderDoes)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string steps;
    };
    const Case cases[] = {
        {"CR LF is one line end", "a\r\nb", "1:U+0061 1:U+000D/cr 2:U+000A 2:U+0062"},
        {"a line feed alone and a CR alone", "\n\r\r", "1:U+000A/lf 2:U+000D/cr 3:U+000D/cr"},
        {"code 0 does not part a CR from its LF", "\r\0\n"s, "1:U+000D/cr 2:U+0000 2:U+000A"},
        {"two bytes", "\xC3\xA4", "1: 1:U+00E4"},
        {"four bytes", "\xF0\x9F\x98\x80", "1: 1: 1: 1:U+1F600"},
        {"the byte order mark at the start",
         "\xEF\xBB\xBF"
         "a",
         "1: 1: 1:BOM 1:U+0061"},
        {"the byte order mark later is a character", "a\xEF\xBB\xBF", "1:U+0061 1: 1: 1:U+FEFF"},
        {"a byte that starts nothing", "\xFF\x80", "1:! 1:!"},
        {"the byte that breaks a sequence is read as itself", "\xC3(", "1: 1:!U+0028"},
        {"a line end breaks a sequence on the line it ends", "\xC3\n", "1: 1:!U+000A/lf"},
        {"overlong", "\xE0\x80\x80", "1: 1:! 1:!"},
        {"a surrogate", "\xED\xA0\x80", "1: 1:! 1:!"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "1: 1:! 1:! 1:!"},
        {"cut short by the end", "a\xE2\x82", "1:U+0061 1: 1: cut"},
        {"nothing after the end mark", "a\x1A\xFF\n", "1:U+0061 1:U+001A/end - -"},
        {"the end mark breaks a sequence", "\r\xC3\x1A", "1:U+000D/cr 2: 2:!U+001A/end"},
    };
    for (const Case& c : cases) EXPECT_EQ(trace(c.bytes), c.steps) << c.name;
}

TEST(TextDecoder, TheBytesBeforeTheEndMark)
{
    // The literal is split because c and d are hex digits and would be taken into the \x1A escape.
    EXPECT_EQ(beforeEndMark("ab\x1A"
                            "cd\x1A"),
              "ab");
    EXPECT_EQ(beforeEndMark("abc"), "abc");
    EXPECT_EQ(beforeEndMark("\x1A"), "");
}

}  // namespace
}  // namespace grammatikus
