#include "backends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"
#include "terminal_types.h"

extern "C" {
#include <unibilium.h>
}

namespace grammatikus {

void PrintTo(const Key& key, std::ostream* out)
{
    static constexpr const char* kinds[] = {"character", "control", "named"};
    *out << kinds[static_cast<int>(key.kind)] << ' ' << static_cast<int>(key.code);
}

namespace testing {
namespace {

// Drains the decoder completely, so one decoder can serve many cases in a row. A lone "\x1b" could
// still begin a longer sequence; the forced pass is what makes it count as a key here.
std::vector<Key> decoded(KeyDecoder& keys, const std::string& bytes)
{
    keys.push(bytes);
    std::vector<Key> got;
    while (auto key = keys.next()) got.push_back(*key);
    if (keys.partial())
        while (auto key = keys.nextForced()) got.push_back(*key);
    return got;
}

struct Case {
    std::string bytes;
    std::vector<Key> keys;
};

TEST(KeyDecoder, TextControlKeysAndEscapeAreTheSameOnEveryTerminalType)
{
    const std::vector<Case> cases = {
        {"a", {Key::character('a')}},
        {"äÖß", {Key::character(cp437Code(U'ä')), Key::character(cp437Code(U'Ö')), Key::character(cp437Code(U'ß'))}},
        {"\r", {Key::named(KeyName::Enter)}},
        {"\n", {Key::named(KeyName::Enter)}},
        {"\x7f", {Key::named(KeyName::Backspace)}},
        {"\b", {Key::named(KeyName::Backspace)}},
        {"\x03\x1a\x1c", {Key::control(3), Key::control(26), Key::control(28)}},
        {"\t", {Key::control(9)}},
        {" ", {Key::character(' ')}},
        {"\x1b", {Key::control(Key::escape)}},
        // Alt+x: as it was sent, Escape and then the key.
        {"\x1bx", {Key::control(Key::escape), Key::character('x')}},
        // Glyphs whose code is a control code's are characters all the same,
        // unlike the control keys of the same codes above.
        {"☺♪◙○⌂", {Key::character(1), Key::character(13), Key::character(10), Key::character(9), Key::character(127)}},
        // Without a CP437 code a character cannot be typed.
        {"€x", {Key::character('x')}},
    };
    for (const TerminalType& type : terminalTypes) {
        KeyDecoder keys(type.name);
        for (const Case& c : cases) EXPECT_EQ(decoded(keys, c.bytes), c.keys) << type.name << ": " << c.bytes;
    }
}

// The keys each terminal type says it sends, with the names the program
// knows them by; the rest are keys without a task of their own.
TEST(KeyDecoder, TheKeysTerminfoNamesGiveTheProgramsKeys)
{
    const Key other = Key::named(KeyName::Other);
    const std::vector<std::pair<unibi_string, Key>> named = {
        {unibi_key_up, Key::named(KeyName::Up)},
        {unibi_key_down, Key::named(KeyName::Down)},
        {unibi_key_left, Key::named(KeyName::Left)},
        {unibi_key_right, Key::named(KeyName::Right)},
        {unibi_key_home, other},
        {unibi_key_end, other},
        {unibi_key_ppage, other},
        {unibi_key_npage, other},
        {unibi_key_ic, other},
        {unibi_key_dc, other},
        {unibi_key_f1, other},
        {unibi_key_f5, Key::named(KeyName::F5)},
        {unibi_key_f6, Key::named(KeyName::F6)},
        {unibi_key_f7, Key::named(KeyName::F7)},
        {unibi_key_f8, Key::named(KeyName::F8)},
        {unibi_key_f9, other},
        {unibi_key_f10, other},
        {unibi_key_f11, other},
        {unibi_key_f12, other},
        {unibi_key_f17, Key::named(KeyName::ShiftF5)},
        {unibi_key_f18, Key::named(KeyName::ShiftF6)},
        {unibi_key_f19, Key::named(KeyName::ShiftF7)},
        {unibi_key_btab, other},
    };
    int checked = 0;
    for (const TerminalType& type : terminalTypes) {
        unibi_term* terminfo = unibi_from_term(type.name);
        ASSERT_NE(terminfo, nullptr) << type.name;
        KeyDecoder keys(type.name);
        for (const auto& [name, key] : named) {
            const char* sent = unibi_get_str(terminfo, name);
            if (sent == nullptr) continue;
            // vt100's F5 and up are no keys of its own keyboard.
            EXPECT_EQ(decoded(keys, sent), std::vector<Key>{key}) << type.name << " " << unibi_name_str(name);
            ++checked;
        }
        unibi_destroy(terminfo);
    }
    EXPECT_GT(checked, 60);
}

TEST(KeyDecoder, ShiftedFunctionKeysOfTheXtermFamilyTypeCapitalUmlauts)
{
    for (const char* type : {"xterm-256color", "tmux-256color"}) {
        KeyDecoder keys(type);
        EXPECT_EQ(decoded(keys, "\x1b[15;2~\x1b[17;2~\x1b[18;2~"),
                  (std::vector<Key>{Key::named(KeyName::ShiftF5), Key::named(KeyName::ShiftF6),
                                    Key::named(KeyName::ShiftF7)}))
            << type;
        // Sent in application mode or not, an arrow is an arrow.
        EXPECT_EQ(decoded(keys, "\x1b[A\x1bOA"), (std::vector<Key>{Key::named(KeyName::Up), Key::named(KeyName::Up)}))
            << type;
        // The keypad in application mode still types digits.
        EXPECT_EQ(decoded(keys, "\x1bOq\x1bOy"), (std::vector<Key>{Key::character('1'), Key::character('9')})) << type;
    }
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsOneKey)
{
    KeyDecoder keys("xterm-256color");
    keys.push("\x1b[1");
    EXPECT_EQ(keys.next(), std::nullopt);
    EXPECT_TRUE(keys.partial());
    keys.push("5~");
    EXPECT_EQ(keys.next(), Key::named(KeyName::F5));
    keys.push("\xc3");
    EXPECT_EQ(keys.next(), std::nullopt);
    keys.push("\xa4");
    EXPECT_EQ(keys.next(), Key::character(cp437Code(U'ä')));
}

TEST(KeyDecoder, AFloodOfKeysLosesNone)
{
    // More than the decoder's buffer at once: nothing is lost.
    KeyDecoder keys("xterm-256color");
    const std::string many(5000, 'k');
    EXPECT_EQ(decoded(keys, many).size(), many.size());
}

}  // namespace
}  // namespace testing
}  // namespace grammatikus
