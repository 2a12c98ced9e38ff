/*
 * Feeds byte strings to a KeyDecoder and compares the keys that come out with the expected ones.
 * Bytes enter through push, next hands out keys until it has none, and nextForced then settles a
 * sequence that is still unfinished. The shared helper decoded() runs these steps in that order;
 * the test of split sequences makes the calls itself, because forcing would close the sequence it
 * wants to keep open. Expected keys are written out here, while the bytes for named keys come from
 * each type's terminfo entry.
 */
#include "backends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "terminal_types.h"

extern "C" {
#include <unibilium.h>
}

namespace grammatikus {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of Key,
// outside testing.
void PrintTo(const Key& key, std::ostream* out)
{
    static constexpr const char* kinds[] = {"character", "control", "extended"};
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
    // A control key carries its byte as the code: 0x03, 0x1a and 0x1c come out as 3, 26 and 28.
    const std::vector<Case> cases = {
        {"a", {Key::character('a')}},
        {"äÖß", {Key::character(cp437Code(U'ä')), Key::character(cp437Code(U'Ö')), Key::character(cp437Code(U'ß'))}},
        {"\r", {Key::control(Key::enter)}},
        {"\n", {Key::control(Key::enter)}},
        {"\x7f", {Key::control(Key::backspace)}},
        {"\b", {Key::control(Key::backspace)}},
        {"\x03\x1a\x1c", {Key::control(3), Key::control(26), Key::control(28)}},
        {"\t", {Key::control(9)}},
        {" ", {Key::character(' ')}},
        {"\x1b", {Key::control(Key::escape)}},
        // Alt+x: as it was sent, Escape and then the key.
        {"\x1bx", {Key::control(Key::escape), Key::character('x')}},
        // Without a CP437 code a character cannot be typed.
        {"€x", {Key::character('x')}},
    };
    for (const TerminalType& type : terminalTypes) {
        KeyDecoder keys(type.name);
        for (const Case& c : cases) EXPECT_EQ(decoded(keys, c.bytes), c.keys) << type.name << ": " << c.bytes;
    }
}

// The keys each terminal type says it sends, with the PC scan codes the
// program sees for them.
TEST(KeyDecoder, TheKeysTerminfoNamesGiveThePcScanCodes)
{
    // The codes have gaps: F1 to F10 are 59 to 68, but F11 and F12 are 133 and 134. F17 to F19
    // take 88 to 90, the PC's codes for Shift+F5 to Shift+F7.
    const std::vector<std::pair<unibi_string, Key>> named = {
        {unibi_key_up, Key::extended(72)},     {unibi_key_down, Key::extended(80)},
        {unibi_key_left, Key::extended(75)},   {unibi_key_right, Key::extended(77)},
        {unibi_key_home, Key::extended(71)},   {unibi_key_end, Key::extended(79)},
        {unibi_key_ppage, Key::extended(73)},  {unibi_key_npage, Key::extended(81)},
        {unibi_key_ic, Key::extended(82)},     {unibi_key_dc, Key::extended(83)},
        {unibi_key_f1, Key::extended(59)},     {unibi_key_f5, Key::extended(63)},
        {unibi_key_f10, Key::extended(68)},    {unibi_key_f11, Key::extended(133)},
        {unibi_key_f12, Key::extended(134)},   {unibi_key_f17, Key::extended(88)},
        {unibi_key_f18, Key::extended(89)},    {unibi_key_f19, Key::extended(90)},
        {unibi_key_btab, Key::extended(15)},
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
        // The strings in sent belong to this entry, so it is freed only after the last of them was
        // decoded.
        unibi_destroy(terminfo);
    }
    // Keys a type lacks are skipped above, so this keeps the test from passing on too few: 19
    // names on 6 types give at most 114 comparisons.
    EXPECT_GT(checked, 60);
}

TEST(KeyDecoder, ShiftedFunctionKeysOfTheXtermFamilyTypeCapitalUmlauts)
{
    for (const char* type : {"xterm-256color", "tmux-256color"}) {
        KeyDecoder keys(type);
        // The 15, 17 and 18 stand for F5, F6 and F7 (16 is left out), and ";2" says that Shift was
        // held.
        EXPECT_EQ(decoded(keys, "\x1b[15;2~\x1b[17;2~\x1b[18;2~"),
                  (std::vector<Key>{Key::extended(88), Key::extended(89), Key::extended(90)}))
            << type;
        // Sent in application mode or not, an arrow is an arrow.
        EXPECT_EQ(decoded(keys, "\x1b[A\x1bOA"), (std::vector<Key>{Key::extended(72), Key::extended(72)})) << type;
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
    EXPECT_EQ(keys.next(), Key::extended(63));
    // The same for a character: "ä" is the two bytes C3 A4 in UTF-8, and the first alone gives no
    // key.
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
