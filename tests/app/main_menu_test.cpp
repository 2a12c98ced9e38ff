/*
 * Runs the trainer from its main menu on scripted keystrokes and checks the screens that stood
 * there while it waited for a key. A test queues its input first and keeps the index of a key,
 * then lets the menu run through the script, and afterwards looks up the screen recorded at that
 * index. The script has to lead to choice 7, the end, unless the run is expected to stop with a
 * WordListError. Where several runs are compared, each case builds its own rig, so script, clock
 * and word list folder start afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/main_menu.h"
#include "text/cp437.h"
#include "trainer_fixture.h"
#include "wordlists/word_list_file.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::FakePlatform;
using testing::repeat;
using testing::row;
using testing::TempDir;
using testing::textAt;

class MainMenu : public testing::TrainerFixture {
protected:
    // The list is written as CP437 bytes, where \x81 is ü. The two entries hold article and noun,
    // so "die" is the right answer only when Tür is drawn.
    MainMenu() { dir.write("artikel.txt", "die,T\x81r\r\nder,Hund\r\n"); }
};

TEST_F(MainMenu, DrawsTheMenuAndEndsOnSeven)
{
    // The index belongs to the first key of this line, so at(first) is the menu as it stood before
    // the 7 was typed.
    const auto first = line("7");
    runMenu();
    const Screen& menu = at(first);
    EXPECT_EQ(row(menu, 1), "┌" + repeat("─", 78) + "┐");
    EXPECT_EQ(row(menu, 2), "│" + repeat("▒", 78) + "│");
    EXPECT_TRUE(textAt(menu, 3, 20, "▒▒GRAMMATIKUS - EIN TRAININGSPROGRAMM !▒"));
    EXPECT_TRUE(textAt(menu, 6, 32, "─ WÄHLE AUS! ─"));
    // The text starts in column 32 with a dash. Column 33 is the blank before the W and already
    // blinks, 34 is the W in bright white (15), and 45 is the closing dash, which must not blink.
    EXPECT_TRUE(menu.at(6, 33).attribute.blink());
    EXPECT_EQ(menu.at(6, 34).attribute.foreground(), 15);
    EXPECT_FALSE(menu.at(6, 45).attribute.blink());
    EXPECT_TRUE(textAt(menu, 9, 24, "▒ Artikel bestimmen         (1)▒"));
    EXPECT_TRUE(textAt(menu, 13, 25, " Gegensätze bestimmen      (5)"));
    EXPECT_TRUE(textAt(menu, 15, 25, "▒▒"));
    EXPECT_TRUE(textAt(menu, 16, 25, " Ende                      (7)"));
    EXPECT_TRUE(textAt(menu, 20, 1, "│▒▒▒ Deine Wahl  ▒"));
    // Three bytes, not three columns: the corner takes three bytes in UTF-8.
    EXPECT_EQ(row(menu, 22).substr(0, 3), "└");
    // "Ende" leaves a cleared screen behind.
    EXPECT_EQ(dump(p.terminal.shown), dump(Screen{})) << dump(p.terminal.shown);
}

TEST_F(MainMenu, ChoicesOutsideOneToSevenRedrawTheMenu)
{
    std::vector<std::size_t> after;
    // The fractions matter: were 6.9 cut down to 6, an exercise would start and swallow the lines
    // meant for the menu.
    for (const char* choice : {"0", "", "-1", "8", "9", "1.5", "6.9"}) {
        line(choice);
        // Taken after the line is queued, so it is the index of the next line's first key and
        // shows what this choice led to.
        after.push_back(p.terminal.queued());
    }
    line("7");
    runMenu();
    for (std::size_t key : after) {
        // The next prompt stands on a freshly drawn menu: nothing typed is left.
        EXPECT_TRUE(textAt(at(key), 20, 1, "│▒▒▒ Deine Wahl  ▒▒▒")) << dump(at(key));
    }
}

TEST_F(MainMenu, AWordIsRejectedByTheConsoleNotTheMenu)
{
    // No number at all, unlike the choices above: the complaint comes in row 21 and the prompt is
    // repeated in row 22, with no fresh menu in between.
    line("eins");
    const auto again = line("7");
    runMenu();
    EXPECT_TRUE(textAt(at(again), 21, 1, "Korrigieren Sie die Eingabe"));
    EXPECT_TRUE(textAt(at(again), 22, 1, " Deine Wahl  "));
}

TEST_F(MainMenu, TaskCountBelowOneIsAskedAgainAtTheSamePlace)
{
    line("1");
    std::vector<std::size_t> retries;
    for (const char* count : {"0", "-3", ""}) {
        line(count);
        retries.push_back(p.terminal.queued());
    }
    // The fraction is dropped here, while a fraction at the menu prompt is refused.
    line("2.5");
    line("");
    // Two tasks follow (2.5), answered at once; then the results, N, and Ende.
    line("die");
    // Two right answers are expected below, which needs the draw to give die,Tür both times.
    line("die");
    const auto results = line("n");
    line("7");
    runMenu();
    for (std::size_t key : retries) {
        EXPECT_TRUE(textAt(at(key), 20, 28, "Wieviel Aufgaben: ")) << dump(at(key));
        // The prompt starts in column 28 and is 18 characters long, so 28 + 18 = 46 is the place
        // just behind it. A rejected count must leave nothing typed there.
        EXPECT_EQ(at(key).cursorColumn(), 46);
    }
    EXPECT_TRUE(textAt(at(results), 10, 10, "AUFGABEN: 2      RICHTIG: 2      FALSCH: 0      Z-Fehler: 0 "))
        << dump(at(results));
    EXPECT_TRUE(p.terminal.scriptEmpty());
}

TEST_F(MainMenu, SecondsAreKeptAsTypedExceptZero)
{
    // Each answer comes after more than the allowance: the alarm shows
    // what was kept.
    const struct {
        const char* typed;
        // Seconds that pass before the answer. They must exceed the allowance: 9 is over 7.5 and
        // 31 over 30, while with -5 an answer after 0 seconds is late already.
        double answerAfter;
        // A positive number has a blank where a negative one has its minus, hence two blanks
        // before 30 and one before -5.
        const char* allowed;  // row 20 from column 22
    } cases[] = {{"0", 1001, "Erlaubt waren  1000  Sekunden"},
                 {"", 1001, "Erlaubt waren  1000  Sekunden"},
                 {"-5", 0, "Erlaubt waren -5  Sekunden"},
                 {"7.5", 9, "Erlaubt waren  7.5  Sekunden"},
                 {"30", 31, "Erlaubt waren  30  Sekunden"}};
    for (const auto& c : cases) {
        testing::TrainerRig r;
        r.dir.write("artikel.txt", "die,T\x81r\r\nder,Hund\r\n");
        r.line("1");
        r.line("1");
        r.line(c.typed);
        r.line("die", c.answerAfter);
        // The alarm screen waits for one key of its own. Without it the "n" would be used up there
        // and the script would be out of step.
        const auto alarm = r.key();
        const auto results = r.line("n");
        r.line("7");
        r.runMenu();
        EXPECT_TRUE(textAt(r.at(alarm), 20, 22, c.allowed)) << c.typed << "\n" << dump(r.at(alarm));
        EXPECT_TRUE(textAt(r.at(results), 14, 15, "Trainierte Übung:    Artikel bestimmen")) << c.typed;
    }
}

TEST_F(MainMenu, OddNumbersAtThePromptsAreRejectedOrShownSanely)
{
    // Numbers a pupil might type: the prompts take every single-precision
    // value and reject the rest; the allowance is written as typed on the
    // time-exceeded screen, whatever its size.
    const struct {
        // Refused for different reasons: 1e39 and -1e40 exceed single precision, whose limit is
        // about 3.4e38, 1e999 exceeds even double, and the others are a word, a decimal comma and
        // hexadecimal.
        const char* typedCount;  // rejected and then answered with 1
        const char* seconds;
        // 1e-45 comes back as 1.401298E-45, the smallest positive single-precision value, to which
        // it is rounded.
        const char* allowed;  // row 20 from column 22; nullptr: the answer is in time
    } cases[] = {
        {"1e39", "-5", "Erlaubt waren -5  Sekunden"},
        {"zwei", "1e-30", "Erlaubt waren  1E-30  Sekunden"},
        {"-1e40", "-3.4e38", "Erlaubt waren -3.4E+38  Sekunden"},
        {"1e999", "1e-45", "Erlaubt waren  1.401298E-45  Sekunden"},
        {"1,5", "1e30", nullptr},
        {"0x10", "3.4e38", nullptr},
    };
    for (const auto& c : cases) {
        testing::TrainerRig t;
        t.dir.write("artikel.txt", "die,T\x81r\r\nder,Hund\r\n");
        FakePlatform& fresh = t.p;
        fresh.terminal.type("1\n");
        fresh.terminal.type(std::string(c.typedCount) + "\n");
        const std::size_t retry = fresh.terminal.queued();
        fresh.terminal.type("1\n");
        fresh.terminal.type(std::string(c.seconds) + "\n");
        // Two seconds are later than the negative and the tiny allowances but well within 1e30 and
        // 3.4e38.
        fresh.terminal.type("die\n", 2.0);
        const std::size_t late = fresh.terminal.queued();
        // Pressed only when the alarm is due. In time, no key is queued and late and results are
        // the same index.
        if (c.allowed != nullptr) fresh.terminal.press(Key::character('k'));
        const std::size_t results = fresh.terminal.queued();
        fresh.terminal.type("n\n7\n");
        t.runMenu();
        const std::string rejected = row(fresh.terminal.atKeys.at(retry), 21);
        EXPECT_EQ(rejected.find("Korrigieren Sie die Eingabe"), 0u) << c.typedCount << ": " << rejected;
        if (c.allowed != nullptr) {
            EXPECT_TRUE(textAt(fresh.terminal.atKeys.at(late), 20, 22, c.allowed))
                << c.seconds << "\n"
                << dump(fresh.terminal.atKeys.at(late));
        }
        EXPECT_TRUE(textAt(fresh.terminal.atKeys.at(results), 10, 10, "AUFGABEN: 1 ")) << c.seconds;
        EXPECT_TRUE(fresh.terminal.scriptEmpty()) << c.seconds;
    }
}

TEST_F(MainMenu, TheWaitMessageIsShownBeforeLoadingAndAMissingFileEndsTheRun)
{
    // The fixture's own folder holds artikel.txt, so the missing file needs a second, empty
    // folder, and runMainMenu is called directly to pass it in.
    TempDir empty;
    p.terminal.recordFrames = true;
    line("1");
    line("1");
    line("");
    EXPECT_THROW(runMainMenu(p.console, {p.printer, p.waiter, empty.str()}, exercises()), WordListError);
    // Finds the first frame with the wait message. Row 5 is where the error is written later, so a
    // blank row 5 shows that the message was out before the failure.
    const auto waiting = std::find_if(p.terminal.frames.begin(), p.terminal.frames.end(), [](const Screen& s) {
        return row(s, 4).find("Bitte etwas Geduld") != std::string::npos;
    });
    ASSERT_NE(waiting, p.terminal.frames.end());
    EXPECT_EQ(row(*waiting, 5), std::string(80, ' ')) << "shown before the file was opened";
    const Screen& last = p.terminal.shown;
    EXPECT_EQ(row(last, 4), "           Bitte etwas Geduld. Ihr Computer füllt den Speicher!" + std::string(17, ' '));
    EXPECT_TRUE(textAt(last, 5, 1, "Datei nicht gefunden "));
    for (int r : {1, 2, 3, 7, 20}) EXPECT_EQ(row(last, r), std::string(80, ' ')) << r;
}

TEST(MainMenuLists, AMissingListEndsTheRunForEveryExercise)
{
    int choice = 0;
    for (const Exercise& exercise : exercises()) {
        testing::TrainerRig r;  // an empty folder
        // The menu number is the row's position in the table counted from 1, so an exercise added
        // there is tested too.
        r.line(std::to_string(++choice));
        r.line("1");
        r.line("");
        try {
            r.runMenu();
            // Reached only if the run returned normally. ADD_FAILURE records this and lets the
            // remaining exercises be tried.
            ADD_FAILURE() << exercise.wordList.fileName << ": the run went on";
        } catch (const WordListError& error) {
            EXPECT_TRUE(error.notFound()) << exercise.wordList.fileName;
            EXPECT_EQ(error.fileName(), exercise.wordList.fileName);
        }
        const Screen& last = r.p.terminal.shown;
        EXPECT_TRUE(textAt(last, 5, 1, "Datei nicht gefunden ")) << dump(last);
        EXPECT_TRUE(textAt(last, 6, 1, std::string(exercise.wordList.fileName) + " ")) << dump(last);
    }
}

TEST(MainMenuLists, AListWithoutACompleteEntrySetsNoTask)
{
    std::string forms;
    // One form short of the 25 that a conjugation task needs, to test the limit itself.
    for (int i = 0; i < 24; ++i) forms += "form\r\n";
    const struct {
        const char* choice;
        const char* file;
        std::string bytes;
        const char* first;
        const char* second;
    } cases[] = {
        {"1", "artikel.txt", "der\r\n", "artikel.txt enthält zu wenige Einträge: 1.",
         "Eine Aufgabe braucht 2 Einträge."},
        {"2", "konjug.txt", forms, "konjug.txt enthält zu wenige Einträge: 24.", "Eine Aufgabe braucht 25 Einträge."},
        {"3", "plural.txt", "Haus\r\n", "plural.txt enthält zu wenige Einträge: 1.",
         "Eine Aufgabe braucht 2 Einträge."},
    };
    for (const auto& c : cases) {
        testing::TrainerRig r;
        r.dir.write(c.file, c.bytes);
        r.line(c.choice);
        r.line("3");
        r.line("");
        // The notice waits for one key before the menu returns. Task count and seconds were asked
        // before the list was found too short.
        const auto notice = r.key();
        const auto menu = r.line("7");
        // Counted just before the run and again after it, so a list file left open shows up as a
        // difference.
        const std::size_t descriptors = testing::openDescriptors();
        r.runMenu();
        const std::string shown = dump(r.at(notice));
        EXPECT_NE(shown.find(c.first), std::string::npos) << c.file << "\n" << shown;
        EXPECT_NE(shown.find(c.second), std::string::npos) << c.file << "\n" << shown;
        // No sub-menu, no task: straight back to the main menu.
        EXPECT_TRUE(textAt(r.at(menu), 20, 5, " Deine Wahl  ")) << c.file;
        EXPECT_TRUE(r.p.speaker.tones.empty()) << c.file << ": a verdict was shown";
        EXPECT_EQ(testing::openDescriptors(), descriptors) << c.file << " was left open";
    }
}

}  // namespace
}  // namespace grammatikus
