/*
 * Checks how the item reader splits the bytes of a word list into items and where it stops. A
 * table of inputs covers line ends, blanks, quotes and the codes 0 and 26, and failures print both
 * sides with unprintable bytes spelled out. Generated numbered lines test the item limit. A byte
 * source that fails the test when read too far shows that the reader looks at nothing beyond the
 * limit or the end mark.
 */
#include "wordlists/item_reader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grammatikus {
namespace {

using namespace std::string_literals;
using Items = std::vector<std::string>;

// Control and 8-bit bytes spelled out, so a failing case shows its input.
std::string visible(std::string_view bytes)
{
    std::string out;
    for (const char ch : bytes) {
        // Without the cast an 8-bit character could be negative where char is signed, and the
        // shifts below would index outside the digits. As unsigned, 0xe1 gives 14 and 1, printed
        // as \xe1.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            // Doubled so that a backslash in the input can't be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else if (c >= 32 && c < 127) {
            out += ch;
        } else {
            constexpr std::string_view hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The quotes around the items keep a list with one empty item, {""}, apart from an empty list, {}.
std::string visible(const Items& items)
{
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"' + visible(items[i]) + '"';
    }
    return out + "}";
}

struct ItemCase {
    const char* what;
    std::string bytes;
    Items items;
};

// The s suffix keeps the full length of literals that contain code 0; a plain C string would end
// there. Some literals are split because a hex escape takes in all hex digits that follow: "\xe1"
// directly followed by an e would be read as one longer number.
const ItemCase kItemCases[] = {
    // Lines and commas
    {"empty file", ""s, {}},
    {"single line end", "\r\n"s, {""}},
    {"two items on a line", "der,Hund\r\n"s, {"der", "Hund"}},
    {"two items on two lines", "der\r\nHund\r\n"s, {"der", "Hund"}},
    {"last line without line end", "der\r\nHund"s, {"der", "Hund"}},
    {"comma alone", ",\r\n"s, {"", ""}},
    {"line ending in a comma", "der,\r\n"s, {"der", ""}},
    {"comma at the very end gives nothing after it", "der,"s, {"der"}},
    {"one empty line at the end", "der\r\n\r\n"s, {"der", ""}},
    {"two empty lines at the end", "der\r\n\r\n\r\n"s, {"der", "", ""}},
    {"line of blanks", "der\r\n   \r\n"s, {"der", ""}},
    {"blanks after the last line end", "der\r\n  "s, {"der", ""}},
    {"carriage return alone ends a line", "der\rHund\r"s, {"der", "Hund"}},
    {"two carriage returns", "der\r\rHund"s, {"der", "", "Hund"}},

    // Blanks
    {"blanks around a plain item", "  der  \r\n"s, {"der"}},
    {"blanks inside a plain item stay", " der Hund ,x"s, {"der Hund", "x"}},
    {"tabs are neither skipped nor trimmed", "\tder\t\r\n"s, {"\tder\t"}},

    // Line feeds in plain items
    {"line feed lines are joined", "der\nHund\n"s, {"derHund"}},
    {"line feed then carriage return dropped", "der\n\rHund\r\n"s, {"derHund"}},
    {"line feed, carriage return, line feed", "der\n\r\nHund\r\n"s, {"derHund"}},
    {"two line feeds", "der\n\nHund"s, {"derHund"}},
    {"blanks after a line feed are inside the item", "der \n  Hund"s, {"der   Hund"}},
    {"blanks before a dropped line feed are trimmed", "der \n \r\n"s, {"der"}},
    {"item starting with a line feed is plain", "\n\"a,b\""s, {"\"a", "b\""}},

    // Quoted items
    {"quoted item with a comma", "\"Hund,Katze\"\r\n"s, {"Hund,Katze"}},
    {"quoted item keeps line ends", "\"a\r\nb\nc\"\r\nd"s, {"a\r\nb\nc", "d"}},
    {"quoted item is not trimmed", "\"  a  \",b"s, {"  a  ", "b"}},
    {"blanks before the quote skipped", "   \"a\"  ,b"s, {"a", "b"}},
    {"blanks before the line end after the quote", "\"a\"   \r\nb"s, {"a", "b"}},
    {"empty quoted item", "\"\",x"s, {"", "x"}},
    {"character after the closing quote starts the next item", "\"a\"b,c"s, {"a", "b", "c"}},
    {"quote right after the closing quote", "\"a\"\"b\""s, {"a", "b"}},
    {"line feed after the closing quote", "\"a\"\nb"s, {"a", "b"}},
    {"unterminated quote runs to the end", "\"der,\r\nHund"s, {"der,\r\nHund"}},
    {"quote later in a plain item is ordinary", "de\"r,x\""s, {"de\"r", "x\""}},

    // Code 0
    {"code 0 dropped in a plain item", "d\0er\0\r\n"s, {"der"}},
    {"code 0 dropped in a quoted item", "\"a\0,b\""s, {"a,b"}},
    {"code 0 before a quote", "\0\"a,b\"\r\n"s, {"a,b"}},
    {"code 0 between blanks", " \0 der"s, {"der"}},
    {"code 0 between line feed and carriage return", "a\n\0\rb"s, {"ab"}},
    {"code 0 alone after the last line is no item", "der\r\n\0\0"s, {"der"}},

    // Code 26
    {"code 26 ends a plain item", "der\x1aHund"s, {"der"}},
    {"code 26 ends the file", "der\r\n\x1a\r\nHund\r\n"s, {"der"}},
    {"code 26 alone", "\x1a"s, {}},
    {"code 26 ends an unterminated quote", "\"abc,\x1a\""s, {"abc,"}},

    // 8-bit characters
    {"code page 437 letters kept",
     "T\x81r,Stra\xe1"
     "e\r\n"s,
     {"T\x81r", "Stra\xe1"
                "e"}},
    {"byte 255 is a character, not the end", "\xff,\xfe\xff"s, {"\xff", "\xfe\xff"}},
};

TEST(ItemReader, ReadsItemsByTheRules)
{
    for (const ItemCase& c : kItemCases) {
        // The limit of 1000 is far above the item count of the cases, so only the bytes decide
        // where reading ends.
        const Items items = readItems(c.bytes, 1000);
        EXPECT_EQ(items, c.items) << c.what << "\n  input: \"" << visible(c.bytes)
                                  << "\"\n  got:      " << visible(items) << "\n  expected: " << visible(c.items);
    }
}

std::string word(std::size_t n)
{
    // Room for the 20 digits of the largest 64-bit number. to_chars writes no terminating zero, so
    // the end pointer it returns marks how much to append.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    std::string w = "w";
    w.append(digits, end);
    return w;
}

// One item to a line, counted from 1: a count of 2 gives "w1\r\nw2\r\n".
std::string numberedLines(std::size_t count)
{
    std::string bytes;
    for (std::size_t n = 1; n <= count; ++n) bytes += word(n) + "\r\n";
    return bytes;
}

TEST(ItemReader, StopsAtTheLimit)
{
    struct LimitCase {
        std::size_t limit;
        std::size_t inFile;
        std::size_t expected;
    };
    // Covers files longer than the limit, exactly as long and shorter, and a limit of 0, which
    // must give no items even though the file has some.
    const LimitCase cases[] = {
        {20, 25, 20}, {150, 150, 150}, {150, 160, 150}, {10, 11, 10}, {30, 30, 30}, {30, 3, 3}, {0, 5, 0},
    };
    for (const LimitCase& c : cases) {
        const Items items = readItems(numberedLines(c.inFile), c.limit);
        // Stops the test on a wrong count, since the loop below would otherwise compare only the
        // items that happen to be there.
        ASSERT_EQ(items.size(), c.expected) << "limit " << c.limit << ", " << c.inFile << " in file";
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i], word(i + 1)) << "limit " << c.limit;
        }
    }
}

// Fails the test if the reader looks at a byte past `allowed`: reading must
// stop as soon as the limit is reached, and a pipe must not be asked for more.
class TripwireSource final : public ByteSource {
public:
    TripwireSource(std::string bytes, std::size_t allowed)
        : bytes_(std::move(bytes))
        , allowed_(allowed)
    {
    }

    int peek() override { return at(pos_); }
    int get() override
    {
        const int c = at(pos_);
        // The position moves only past real bytes, so repeated reads at the end keep returning -1
        // and position() never exceeds the length.
        if (c >= 0) ++pos_;
        return c;
    }
    std::size_t position() const { return pos_; }

private:
    int at(std::size_t i)
    {
        // ADD_FAILURE records the failure without leaving the function. The byte is still
        // returned, so the reader can finish and the test can show what it made of the input.
        if (i >= allowed_) {
            ADD_FAILURE() << "read past byte " << allowed_;
        }
        // The cast keeps byte 255 apart from the end: it is returned as 255, while the end is -1.
        return i < bytes_.size() ? static_cast<unsigned char>(bytes_[i]) : -1;
    }

    std::string bytes_;
    std::size_t allowed_;
    std::size_t pos_ = 0;
};

TEST(ItemReader, ReadsNothingAfterTheLastItemOfTheLimit)
{
    const std::string firstTwo = "der,Hund\r\n";
    // The first line is 10 bytes long, so looking at index 10, the d of "die", already fails. The
    // final position of 10 shows that the line end is consumed together with its item.
    TripwireSource source(firstTwo + "die,Katze\r\n", firstTwo.size());
    EXPECT_EQ(readItems(source, 2), (Items{"der", "Hund"}));
    EXPECT_EQ(source.position(), firstTwo.size());
}

TEST(ItemReader, EndMarkStaysTheEnd)
{
    // Code 26 is at index 5, so 6 allowed bytes let the reader see the mark but not the d behind
    // it. The literal is split to keep that d out of the hex escape.
    TripwireSource source("der\r\n\x1a"
                          "die\r\n",
                          6);
    EXPECT_FALSE(atEnd(source));
    EXPECT_EQ(readItem(source), "der");
    EXPECT_TRUE(atEnd(source));
    // Asked twice because a check that consumed the mark would look at index 6 the second time and
    // fail.
    EXPECT_TRUE(atEnd(source));
    // Reading on at the end gives empty items and never passes the mark.
    EXPECT_EQ(readItem(source), "");
    EXPECT_TRUE(atEnd(source));
}

TEST(ItemReader, ItemsOfAnyLength)
{
    // Tried both plain and quoted, as the two forms end by different rules. An item cut at some
    // fixed length would not equal the word.
    const std::string longWord(100000, 'x');
    EXPECT_EQ(readItems(longWord + ",\"" + longWord + "\"", 10), (Items{longWord, longWord}));
}

}  // namespace
}  // namespace grammatikus
