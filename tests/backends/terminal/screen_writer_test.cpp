/*
 * Draws screens through the screen writer, feeds the bytes to a terminal emulator and compares
 * what it shows with the screen model. The Display is the writer's record of what the terminal
 * shows: writeUpdate sends the difference from it and moves it on, so updates must reach the
 * emulator in the same order or the two drift apart. Replay keeps that pairing over a played
 * session and over seeded random changes. Other tests look at the bytes themselves, to hold the
 * writer to short updates.
 */
#include "backends/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "program_session.h"
#include "terminal_types.h"
#include "vterm_screen.h"

namespace grammatikus::testing {
namespace {

std::string joined(const std::vector<std::string>& lines, std::size_t most = 12)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i) text += "  " + lines[i] + "\n";
    if (lines.size() > most) text += "  ... " + std::to_string(lines.size() - most) + " more\n";
    return text;
}

// Escape becomes \E, and the other codes below 32 a caret and the character 64 higher, so
// backspace, 8, reads ^H. The loop variable is unsigned because a UTF-8 byte above 127 could be
// negative as a plain char and be taken for a control code.
std::string visible(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c == 27) {
            text += "\\E";
        } else if (c < 32) {
            text += '^';
            text += static_cast<char>(c + 64);
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// Writes each frame after the one before into one emulator and compares;
// counts what it compared.
struct Replay {
    explicit Replay(const TerminalType& t)
        : type(t)
    {
    }
    const TerminalType& type;
    // Built from type, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    Capabilities caps = capabilitiesFor(type);
    VtermScreen terminal;
    Display display;
    std::size_t screens = 0;
    std::size_t bytes = 0;

    ::testing::AssertionResult show(const Screen& screen, bool cursorVisible, const std::string& what)
    {
        // Once this returns, display already stands for the new screen. The bytes must therefore
        // be fed, or the emulator would be behind for the frames that follow.
        const std::string update = writeUpdate(display, screen, cursorVisible, caps);
        bytes += update.size();
        terminal.feed(update);
        ++screens;
        const auto found = terminal.differences(screen, cursorVisible, type.colours, type.canHideCursor);
        if (found.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << type.name << ", " << what << ": " << found.size() << " differences\n"
                                             << joined(found) << "bytes: " << visible(update).substr(0, 600);
    }
};

TEST(TerminalCapabilities, EachTypeIsReadWithTheColoursItIsDrawnIn)
{
    for (const TerminalType& type : terminalTypes) {
        SCOPED_TRACE(type.name);
        const Capabilities caps = capabilitiesFor(type);
        EXPECT_EQ(caps.colours, type.colours);
        EXPECT_EQ(!caps.hideCursor.empty(), type.canHideCursor);
        // moveTo counts from 0, while Screen's set and locate count from 1: 24, 79 is the last
        // cell of the 25 by 80 screen.
        EXPECT_FALSE(caps.moveTo(24, 79).empty());
        EXPECT_FALSE(caps.resetAttributes.empty());
        // vt100's strings ask for padding; no emulator needs it.
        for (int row = 0; row < Screen::rows; ++row)
            for (int column = 0; column < Screen::columns; ++column)
                ASSERT_EQ(caps.moveTo(row, column).find("$<"), std::string::npos) << caps.moveTo(row, column);
        EXPECT_EQ(caps.bold.find("$<"), std::string::npos);
    }
}

TEST(TerminalCapabilities, UnknownTypesAndTypesThatCannotPlaceTheCursorAreRefused)
{
    for (const char* name : {"gibt-es-nicht", "dumb", ""}) {
        EXPECT_FALSE(capabilitiesOf(name)) << name;
    }
    EXPECT_FALSE(capabilitiesOf(nullptr));
}

TEST(ScreenWriter, EveryScreenOfASessionIsShownCellForCellOnEveryTerminalType)
{
    const auto frames = programSessionFrames();
    // Without this, a session that yielded hardly a frame would let the loops below pass with
    // almost nothing compared.
    ASSERT_GT(frames.size(), 100u);
    std::size_t screens = 0;
    for (const TerminalType& type : terminalTypes) {
        // A new Replay has a fresh Display and emulator, so frame 0 is drawn from nothing and
        // later frames as changes. The first mismatch ends the whole test, as the frames after it
        // would build on a wrong state.
        Replay replay(type);
        for (std::size_t n = 0; n < frames.size(); ++n)
            ASSERT_TRUE(replay.show(frames[n].screen, frames[n].cursorVisible, "frame " + std::to_string(n)));
        screens += replay.screens;
        std::cout << type.name << ": " << replay.screens << " screens, " << replay.bytes << " bytes\n";
    }
    std::cout << "compared " << screens << " screens, " << screens * Screen::rows * Screen::columns << " cells\n";
}

Cell randomCell(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Cell cell;
    cell.code = static_cast<std::uint8_t>(byte(random));
    const int value = byte(random);
    // Bits 0 to 3 of the byte are the foreground, 4 to 6 the background, and bit 7 is blink, which
    // fromColours takes as 16 added to the foreground. So 0x9E gives 14 + 16 = 30 on 1, blinking
    // yellow on blue.
    cell.attribute = Attribute::fromColours((value & 15) + ((value & 0x80) ? 16 : 0), (value >> 4) & 7);
    return cell;
}

TEST(ScreenWriter, SeededRandomScreenChangesAreShownCellForCell)
{
    std::size_t screens = 0;
    for (const TerminalType& type : terminalTypes) {
        // Seeded anew for each type, so that they all go through the same series of screens and a
        // failure at screen n comes back on the next run.
        std::mt19937 random(1992);
        std::uniform_int_distribution<int> rowOf(1, Screen::rows);
        std::uniform_int_distribution<int> columnOf(1, Screen::columns);
        std::uniform_int_distribution<int> few(1, 40);
        Replay replay(type);
        Screen screen;
        for (int n = 0; n < 300; ++n) {
            switch (n % 5) {
            case 0:
                for (int row = 1; row <= Screen::rows; ++row)
                    for (int column = 1; column <= Screen::columns; ++column)
                        screen.set(row, column, randomCell(random));
                break;
            case 1:
                for (int i = few(random); i > 0; --i) screen.set(rowOf(random), columnOf(random), randomCell(random));
                break;
            case 2: {  // a row's end blanked, as a shorter text replaces a longer one
                const int row = rowOf(random);
                const Cell blank{' ', randomCell(random).attribute};
                for (int column = columnOf(random); column <= Screen::columns; ++column) screen.set(row, column, blank);
                break;
            }
            case 3: {
                const Cell cell = randomCell(random);
                screen.setColours(cell.attribute.foreground() + (cell.attribute.blink() ? 16 : 0),
                                  cell.attribute.background());
                screen.clear();
                break;
            }
            case 4:
                // Fills the bottom row up to its last column, where a terminal that wraps could
                // scroll the whole screen.
                for (int column = 1; column <= Screen::columns; ++column)
                    screen.set(Screen::rows, column, randomCell(random));
                break;
            }
            // 3 and 5 share no factor, so within 15 rounds each of the five kinds of change is
            // shown both with and without the cursor.
            const bool cursorVisible = n % 3 == 1;
            if (cursorVisible) screen.locate(rowOf(random), columnOf(random));
            ASSERT_TRUE(replay.show(screen, cursorVisible, "random screen " + std::to_string(n)));
        }
        screens += replay.screens;
    }
    std::cout << "compared " << screens << " screens, " << screens * Screen::rows * Screen::columns << " cells\n";
}

// A menu's line input on a cleared screen, the cursor after the prompt.
Screen promptScreen()
{
    // The prompt is 13 characters long and starts in column 30, so the cursor ends up in column
    // 43; the test of typed characters counts on that.
    Screen screen;
    screen.setColours(14, 1);
    screen.clear();
    screen.locate(20, 30);
    screen.write(Cp437Text::fromUtf8(" Deine Wahl  "));
    return screen;
}

TEST(ScreenWriter, AnUnchangedScreenCostsNothing)
{
    for (const TerminalType& type : terminalTypes) {
        SCOPED_TRACE(type.name);
        Replay replay(type);
        const Screen screen = promptScreen();
        for (bool cursor : {false, true}) {
            ASSERT_TRUE(replay.show(screen, cursor, "the prompt"));
            EXPECT_EQ(writeUpdate(replay.display, screen, cursor, replay.caps), "");
        }
    }
}

TEST(ScreenWriter, ATypedCharacterIsItsGlyphAndABackspaceThreeBytes)
{
    for (const TerminalType& type : terminalTypes) {
        SCOPED_TRACE(type.name);
        Replay replay(type);
        Screen screen = promptScreen();
        ASSERT_TRUE(replay.show(screen, true, "the prompt"));
        const Cell before = screen.at(20, 43);
        screen.put('1');
        EXPECT_EQ(writeUpdate(replay.display, screen, true, replay.caps), "1");
        screen.put(cp437Code(U'ä'));
        EXPECT_EQ(writeUpdate(replay.display, screen, true, replay.caps), "ä");
        screen.set(20, 44, before);
        screen.locate(20, 44);
        const std::string erase = writeUpdate(replay.display, screen, true, replay.caps);
        // The cursor stands in column 45 after the ä: the first backspace moves it to 44, the
        // space wipes the glyph, and the second backspace returns to 44.
        EXPECT_EQ(visible(erase), "^H ^H");
    }
}

TEST(ScreenWriter, OnlyTheAttributesThatChangeAreSent)
{
    // The first entry draws in sixteen colours, which the sequences expected below depend on: 97
    // is a bright white foreground, 44 a blue background.
    const Capabilities caps = capabilitiesFor(terminalTypes[0]);
    Display display;
    Screen screen = promptScreen();
    writeUpdate(display, screen, false, caps);
    // Yellow on blue is current: a white glyph on blue sets the foreground alone.
    screen.setColours(15, 1);
    screen.locate(1, 1);
    screen.write(Cp437Text::fromUtf8("A"));
    const std::string update = visible(writeUpdate(display, screen, false, caps));
    // Only the end is fixed, since the move to row 1 comes first. With the cursor hidden, nothing
    // needs to follow the glyph.
    EXPECT_TRUE(update.ends_with("\\E[97mA")) << update;
    EXPECT_EQ(update.find("\\E[44m"), std::string::npos) << update;
}

TEST(ScreenWriter, AShorterRowIsErasedToItsEndWhereThatIsShorter)
{
    for (const TerminalType& type : terminalTypes) {
        SCOPED_TRACE(type.name);
        Replay replay(type);
        Screen screen;
        screen.clear();
        screen.locate(5, 1);
        screen.write(Cp437Text::fromUtf8(std::string(70, 'x')));
        ASSERT_TRUE(replay.show(screen, false, "a long row"));
        for (int column = 3; column <= Screen::columns; ++column) screen.set(5, column, Cell{});
        const std::string update = writeUpdate(replay.display, screen, false, replay.caps);
        replay.terminal.feed(update);
        EXPECT_TRUE(replay.terminal.differences(screen, false, type.colours, type.canHideCursor).empty());
        // Grey on black: only where an erase fills in the background colour,
        // or where there are no colours, is it the erase.
        if (replay.caps.backColourErase || type.colours == Capabilities::Colours::None) {
            EXPECT_NE(update.find(replay.caps.eraseToLineEnd), std::string::npos) << visible(update);
            // Columns 3 to 70 held an x. Overwriting those 68 cells with spaces would take at
            // least 68 bytes, so fewer than 20 means the erase did it.
            EXPECT_LT(update.size(), 20u) << visible(update);
        }
    }
}

TEST(ScreenWriter, TheNoticeIsGreyOnBlackAndTheNextScreenIsDrawnWhole)
{
    for (const TerminalType& type : terminalTypes) {
        SCOPED_TRACE(type.name);
        Replay replay(type);
        const Screen screen = promptScreen();
        ASSERT_TRUE(replay.show(screen, true, "the prompt"));
        const std::u32string text = U"Bitte das Fenster vergrößern.";
        // At 12 columns the text breaks at its blanks: "Bitte das Fenster" would need 17, while
        // "vergrößern." fits with 11.
        replay.terminal.feed(writeNotice(replay.display, text, 12, 25, replay.caps));
        Screen notice;
        notice.clear();
        notice.write(Cp437Text::fromUtf8("Bitte das"));
        notice.locate(2, 1);
        notice.write(Cp437Text::fromUtf8("Fenster"));
        notice.locate(3, 1);
        notice.write(Cp437Text::fromUtf8("vergrößern."));
        // Outside the text a terminal without an erase in colour keeps its own
        // background; only the text is compared there.
        auto found = replay.terminal.differences(notice, false, type.colours, type.canHideCursor);
        // Drops the differences at cells where the model has a blank. They are found by the
        // wording of the difference lines, so a change to that wording has to be followed here.
        if (!replay.caps.backColourErase)
            std::erase_if(found, [](const std::string& line) { return line.find("model ' '") != std::string::npos; });
        EXPECT_TRUE(found.empty()) << joined(found);
        // This is the screen shown before the notice. If writeNotice left the Display saying it
        // was still there, the update would be empty and the notice would stay.
        ASSERT_TRUE(replay.show(screen, true, "the prompt after the notice"));
    }
}

}  // namespace
}  // namespace grammatikus::testing
