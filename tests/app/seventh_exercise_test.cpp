#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exercises/exercise_screen.h"
#include "trainer_fixture.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::textAt;

// A seventh exercise as a new one is written: a row and a task function,
// here and nowhere else.
Outcome runToyTask(Console& console, const Entry& entry, ExerciseState& /*state*/)
{
    drawTaskBox(console, 3);
    console.locate(6, 30);
    console.printLine("Wie heißt das Tier?"_cp437);
    console.locate(8, 40);
    console.printLine(entry.item(1));
    console.locate(12, 40);
    const Cp437Text answer = console.inputText({});
    return Outcome::judged({entry.item(1), entry.item(2), answer, answer == entry.item(2)},
                           plainWrongAnswer(entry.item(2), answer));
}

const Exercise toy{
    {15, " Tierlaute                 (7)", "Tierlaute", {"tiere.txt", 10}, 2, 1, 0b10, 1}, nullptr, runToyTask};

std::vector<Exercise> sevenExercises()
{
    std::vector<Exercise> table(exercises().begin(), exercises().end());
    table.push_back(toy);
    return table;
}

class SeventhExercise : public testing::TrainerFixture {
protected:
    SeventhExercise() { dir.write("tiere.txt", "Wau,Hund\r\n"); }
};

TEST_F(SeventhExercise, RunsThroughMenuRunnerVerdictsAndResults)
{
    const std::vector<Exercise> table = sevenExercises();
    const auto menu = line("7");
    line("2");
    line("");
    const auto firstTask = line("Hund");
    const auto secondTask = line("Katze");
    const auto wrong = key();
    line("j");
    const auto name = line("Anna");
    const auto back = line("8");
    runMenu(table);

    // The menu lists it in its row, and the end moves down and on by one.
    EXPECT_TRUE(textAt(at(menu), 15, 25, " Tierlaute                 (7)")) << dump(at(menu));
    EXPECT_TRUE(textAt(at(menu), 17, 25, " Ende                      (8)")) << dump(at(menu));
    EXPECT_TRUE(textAt(at(menu), 16, 25, "▒▒▒▒")) << "a row between the exercises and the end";

    EXPECT_TRUE(textAt(at(firstTask), 2, 1, "║Aufgaben : 0 ")) << dump(at(firstTask));
    EXPECT_TRUE(textAt(at(firstTask), 8, 40, "Wau"));
    EXPECT_TRUE(textAt(at(secondTask), 2, 1, "║Aufgaben : 1 \u00A0\u00A0\u00A0Richtig : 1 "));
    // The right answer's 23 tones, then the wrong one's sweep and screen.
    ASSERT_GE(p.speaker.tones.size(), 23u + 217u);
    EXPECT_TRUE(textAt(at(wrong), 16, 5, "Das richtige Ergebnis lautet:   Hund"));
    EXPECT_TRUE(textAt(at(wrong), 18, 5, "Du hattest als Antwort:         Katze"));

    EXPECT_TRUE(textAt(at(name), 10, 10, "AUFGABEN: 2      RICHTIG: 1      FALSCH: 1      Z-Fehler: 0 "))
        << dump(at(name));
    EXPECT_TRUE(textAt(at(name), 14, 15, "Trainierte Übung:    Tierlaute"));
    ASSERT_EQ(p.printer.jobs.size(), 1u);
    EXPECT_NE(p.printer.jobs[0].toUtf8().find("Trainierte Übung:   Tierlaute"), std::string::npos);
    EXPECT_TRUE(textAt(at(back), 20, 5, " Deine Wahl  "));
    EXPECT_TRUE(p.terminal.scriptEmpty());
}

TEST_F(SeventhExercise, TheEndEntryFollowsTheTable)
{
    // With the toy, 7 runs it; with the six alone, 8 names nothing and 7 ends.
    const std::vector<Exercise> table = sevenExercises();
    line("8");
    runMenu(table);
    EXPECT_TRUE(p.terminal.scriptEmpty());

    line("8");
    const auto again = line("7");
    runMenu();
    EXPECT_TRUE(textAt(at(again), 20, 5, " Deine Wahl  ")) << "8 drew the menu again";
    EXPECT_TRUE(p.terminal.scriptEmpty());
}

}  // namespace
}  // namespace grammatikus
