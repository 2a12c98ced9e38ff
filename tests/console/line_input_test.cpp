/*
 * Checks which typed lines are accepted as one item or number, and how the console's line input
 * echoes, edits and returns them. The rule tests call the accept functions directly; the others
 * run a console on a fake terminal. There the keys are queued first, then the input call reads
 * them, and its result is compared along with the cells and cursor shown. The script must hold all
 * the keys an input needs, Enter included, because reading past its end throws.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/cp437.h"
#include "text/line_input_rules.h"
#include "fake_platform.h"

namespace grammatikus {
namespace {

using testing::FakePlatform;
using testing::row;
using testing::rowRange;
using testing::ScriptExhausted;

TEST(LineRules, ReadsTheLineAsExactlyOneItem)
{
    // Blanks and tabs before an item are dropped, but only spaces after it: the tab in "der\t"
    // stays. A quote counts only at the start, where it protects commas and blanks and need not be
    // closed; after a closing quote nothing but blanks may follow. A comma outside quotes rejects
    // the line.
    const struct {
        const char* line;
        const char* item;  // nullptr: rejected
    } cases[] = {
        {"der", "der"},
        {"  der  ", "der"},
        {"\t\tder", "der"},
        {"", ""},
        {"    ", ""},
        {"\"der", "der"},
        {"\"der\"", "der"},
        {"\"  der  \"", "  der  "},
        {"\"der, die\"", "der, die"},
        {"\"der\"   ", "der"},
        {"\"der\"x", nullptr},
        {"\"der\" die", nullptr},
        {"der,die", nullptr},
        {"der, die", nullptr},
        {"der,", nullptr},
        {",", nullptr},
        {"der die", "der die"},
        {"der\"s", "der\"s"},
        {"der\t", "der\t"},
    };
    for (const auto& c : cases) {
        const auto accepted = acceptTextLine(c.line);
        if (c.item == nullptr) {
            EXPECT_FALSE(accepted.has_value()) << '"' << c.line << '"';
        } else {
            ASSERT_TRUE(accepted.has_value()) << '"' << c.line << '"';
            EXPECT_EQ(*accepted, c.item) << '"' << c.line << '"';
        }
    }
}

TEST(LineRules, NumberLines)
{
    // An empty line is the number 0, not a rejection. The decimal sign is the point, and the
    // values used are exact as floats, so they can be compared for equality.
    EXPECT_EQ(acceptNumberLine(""), 0.0f);
    EXPECT_EQ(acceptNumberLine("  12  "), 12.0f);
    EXPECT_EQ(acceptNumberLine("-1.5"), -1.5f);
    EXPECT_FALSE(acceptNumberLine("der").has_value());
    EXPECT_FALSE(acceptNumberLine("1,5").has_value());
    EXPECT_FALSE(acceptNumberLine("1 5").has_value());
}

class LineInput : public ::testing::Test {
protected:
    FakePlatform p;
};

TEST_F(LineInput, EchoesAndReturnsTheItem)
{
    p.console.locate(12, 36);
    p.terminal.type("  der  \n");
    EXPECT_EQ(p.console.inputText(""_cp437), "der"_cp437);
    EXPECT_EQ(rowRange(p.terminal.shown, 12, 36, 42), "  der  ");
    EXPECT_EQ(p.console.screen().cursorRow(), 13);
    EXPECT_EQ(p.console.screen().cursorColumn(), 1);
}

TEST_F(LineInput, BackspaceGivesBackWhatTheTypingCovered)
{
    p.console.locate(12, 40);
    p.console.print("Hund"_cp437);
    p.console.locate(12, 36);
    // The five letters cover columns 36 to 40, the y lying on the H of "Hund". Four backspaces
    // leave the d and bring the H back; "as" then completes the word, with column 39 blank again.
    p.terminal.type("diexy\b\b\b\bas\n");
    EXPECT_EQ(p.console.inputText(""_cp437), "das"_cp437);
    EXPECT_EQ(rowRange(p.terminal.shown, 12, 36, 43), "das Hund");
}

TEST_F(LineInput, EveryGlyphCanBeTypedAndIsEchoed)
{
    // Codes 1 to 255 but the comma and the quote, which the line rules read:
    // 253 characters, within the longest line.
    std::string typed;
    for (int code = 1; code <= 255; ++code) {
        if (code == ',' || code == '"') continue;
        typed.push_back(static_cast<char>(code));
        // Pressed as characters, not passed to type, which turns codes such as 8 and 10 into
        // Backspace and Enter.
        p.terminal.press(Key::character(static_cast<std::uint8_t>(code)));
    }
    p.terminal.press(Key::named(KeyName::Enter));
    p.console.locate(1, 1);
    // A trailing blank would be trimmed: the line ends in 255, which is none.
    EXPECT_EQ(p.console.inputText({}), Cp437Text::fromBytes(typed));
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // Rows hold 80 cells: index 80 is row 2, column 1, and the last index, 252, is row 4,
        // column 13.
        const int row = 1 + static_cast<int>(i) / 80;
        const int column = 1 + static_cast<int>(i) % 80;
        EXPECT_EQ(p.terminal.shown.at(row, column).code, static_cast<std::uint8_t>(typed[i])) << "code " << i;
    }
}

TEST_F(LineInput, BackspaceOnAnEmptyLineDoesNothing)
{
    p.console.locate(5, 10);
    p.terminal.type("\b\bja\n");
    EXPECT_EQ(p.console.inputText("> "_cp437), "ja"_cp437);
    // The prompt takes columns 10 and 11. The two backspaces typed first must leave it alone, so
    // the letters start in column 12.
    EXPECT_EQ(rowRange(p.terminal.shown, 5, 8, 13), "  > ja");
}

TEST_F(LineInput, ARejectedLineIsAskedAgainOnTheRowsBelow)
{
    p.console.locate(12, 5);
    p.terminal.type("der,die\n");
    p.terminal.type("die\n");
    EXPECT_EQ(p.console.inputText("Antwort: "_cp437), "die"_cp437);
    const auto& shown = p.terminal.shown;
    EXPECT_EQ(rowRange(shown, 12, 5, 20), "Antwort: der,die");
    // The message starts in column 1 of the next row and the prompt is repeated below it, also
    // from column 1 and not from the column 5 of the first attempt.
    EXPECT_EQ(rowRange(shown, 13, 1, 28), "Korrigieren Sie die Eingabe ");
    EXPECT_EQ(rowRange(shown, 14, 1, 13), "Antwort: die ");
}

TEST_F(LineInput, NumberInputRejectsWordsAndAcceptsAnEmptyLine)
{
    p.console.locate(20, 5);
    p.terminal.type("drei\n");
    p.terminal.type("\n");
    EXPECT_EQ(p.console.inputNumber(" Deine Wahl  "_cp437), 0.0f);
    EXPECT_EQ(rowRange(p.terminal.shown, 21, 1, 27), "Korrigieren Sie die Eingabe");
    EXPECT_EQ(rowRange(p.terminal.shown, 22, 1, 13), " Deine Wahl  ");
}

TEST_F(LineInput, ControlKeysAreNotTyped)
{
    p.console.locate(1, 1);
    // As a control key, code 3 neither types its glyph nor ends the input; pressed as a character,
    // the same code is typed.
    p.terminal.press(Key::control(3));  // Ctrl+C
    p.terminal.press(Key::control(Key::escape));
    p.terminal.press(Key::named(KeyName::Up));
    p.terminal.type("Ä\n");
    EXPECT_EQ(p.console.inputText(""_cp437), "Ä"_cp437);
}

TEST(LineInputUmlautKeys, FunctionKeysTypeGermanLetters)
{
    const struct {
        KeyName name;
        const char* key;
        const char* letter;
    } cases[] = {
        {KeyName::F5, "F5", "ä"},
        {KeyName::F6, "F6", "ö"},
        {KeyName::F7, "F7", "ü"},
        {KeyName::F8, "F8", "ß"},
        {KeyName::ShiftF5, "Shift+F5", "Ä"},
        {KeyName::ShiftF6, "Shift+F6", "Ö"},
        {KeyName::ShiftF7, "Shift+F7", "Ü"},
    };
    for (const auto& c : cases) {
        FakePlatform p;
        p.console.locate(12, 36);
        p.terminal.type("B");
        p.terminal.press(Key::named(c.name));
        p.terminal.type("r\n");
        const std::string expected = std::string("B") + c.letter + "r";
        EXPECT_EQ(p.console.inputText(""_cp437), Cp437Text::fromUtf8(expected)) << c.key;
        EXPECT_EQ(rowRange(p.terminal.shown, 12, 36, 38), expected) << c.key;
        // An empty script shows that the input read all the queued keys up to Enter, leaving none
        // for a later read.
        EXPECT_TRUE(p.terminal.scriptEmpty()) << c.key;
    }
}

TEST(LineInputUmlautKeys, OtherFunctionKeysAndBackspace)
{
    FakePlatform p;
    p.console.locate(5, 1);
    // Other keys (F4, F9, ...) and the arrows type nothing; an umlaut key's
    // letter is erased like any other.
    p.terminal.press(Key::named(KeyName::Other));
    p.terminal.press(Key::named(KeyName::Left));
    p.terminal.press(Key::named(KeyName::Down));
    p.terminal.press(Key::named(KeyName::F5));
    p.terminal.type("\bo");
    p.terminal.press(Key::named(KeyName::F8));
    p.terminal.type("\n");
    EXPECT_EQ(p.console.inputText(""_cp437), "oß"_cp437);
    EXPECT_EQ(rowRange(p.terminal.shown, 5, 1, 3), "oß ");
}

TEST(LineInputUmlautKeys, OutsideALineInputTheKeyStaysItself)
{
    FakePlatform p;
    p.terminal.press(Key::named(KeyName::F5));
    // The letters belong to the line input alone: waitKey hands on F5 as the named key, so a
    // caller can still tell it from a typed ä.
    EXPECT_EQ(p.console.waitKey(), Key::named(KeyName::F5));
}

TEST_F(LineInput, TakesAtMost255Characters)
{
    p.console.locate(10, 1);
    p.terminal.type(std::string(300, 'a') + "\n");
    // The other 45 letters are dropped without ending the line, and Enter is still taken.
    EXPECT_EQ(p.console.inputText(""_cp437), Cp437Text::fromBytes(std::string(255, 'a')));
    // 255 characters fill rows 10 to 13; the cursor goes to the row below.
    EXPECT_EQ(p.console.screen().cursorRow(), 14);
    // 255 is 3 * 80 + 15, so the last letter stands in column 15 of row 13 and column 16 stays
    // blank.
    EXPECT_EQ(rowRange(p.terminal.shown, 13, 15, 16), "a ");
}

TEST_F(LineInput, TheCursorShowsOnlyWhileALineIsTyped)
{
    p.terminal.type("x\n");
    p.terminal.press(Key::character('k'));
    p.console.inputText(""_cp437);
    // The cursor is still shown when inputText returns; the waitKey that follows hides it.
    EXPECT_TRUE(p.terminal.cursorShown);
    p.console.waitKey();
    EXPECT_FALSE(p.terminal.cursorShown);
}

TEST_F(LineInput, ALineIsNotTakenBeforeEnter)
{
    // Three letters and no Enter: the input shows them and asks for the
    // next key, which the script does not have.
    p.console.locate(3, 1);
    p.terminal.type("abc");
    std::size_t askedWhenDry = 0;
    // Runs before a key is taken, so the read of the c still finds the script filled. Only the
    // fourth read finds it empty, which makes the count 1.
    p.terminal.onRead = [&] { askedWhenDry += p.terminal.scriptEmpty() ? 1 : 0; };
    EXPECT_THROW(p.console.inputText(""_cp437), ScriptExhausted);
    EXPECT_EQ(askedWhenDry, 1u);
    EXPECT_EQ(rowRange(p.terminal.shown, 3, 1, 4), "abc ");
    EXPECT_TRUE(p.terminal.cursorShown);
    EXPECT_EQ(p.terminal.shown.cursorColumn(), 4);
}

}  // namespace
}  // namespace grammatikus
