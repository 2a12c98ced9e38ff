/*
 * Checks the exercise that asks for the plural of a noun or for its singular. The form menu sets a
 * choice that stays in the state from task to task and decides direction and title; the direction
 * is stored apart from it and outlives it. Tests queue the menu line before the answer, because
 * run reads them in that order, and call run once for each task. Between two calls more keys can
 * be queued, and the score carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::textAt;
using testing::TrainerRig;

// Haus has 4 letters, so both forms start in column 38 whichever is shown.
const std::string kNouns = "Haus,H\x84user\r\nKind,Kinder\r\n";

// In the noun list the byte \x84 is ä in code page 437, and the escape ends before the u because
// that is no hex digit. The limit of 1000 seconds keeps lateness out of these tests.
struct Plural : TrainerRig {
    explicit Plural(float seconds = 1000) { load(ExerciseKind::SingularPlural, kNouns, seconds); }
};

TEST(PluralExercise, TheFormMenuAndTheFirstTaskCountedBeforeItsScreen)
{
    Plural t;
    const auto menu = t.line("1");
    const auto task = t.line("Häuser");
    t.run();
    const Screen& m = t.at(menu);
    EXPECT_TRUE(textAt(m, 2, 1, "│" + testing::repeat("▒", 78) + "│"));
    EXPECT_TRUE(textAt(m, 3, 21, "▒GRAMMATIKUS - EIN TRAININGSPROGRAMM▒"));
    EXPECT_TRUE(textAt(m, 6, 24, "─ Bitte Übungsform auswählen! ─"));
    EXPECT_TRUE(m.at(6, 25).attribute.blink());
    EXPECT_TRUE(textAt(m, 9, 22, " Einzahl - Mehrzahl               (1)▒"));
    EXPECT_TRUE(textAt(m, 10, 22, " Mehrzahl - Einzahl               (2)▒"));
    EXPECT_TRUE(textAt(m, 11, 22, " Vermischte Übungen               (3)▒"));
    EXPECT_TRUE(textAt(m, 12, 22, "▒▒▒"));
    EXPECT_TRUE(textAt(m, 20, 1, "│▒▒▒ Deine Wahl  ▒"));

    // The exercise screen over the menu counts the task it shows.
    const Screen& s = t.at(task);
    // The task is already counted when the status line is drawn after the menu, so it reads 1
    // where the comparison and pair exercises show 0.
    EXPECT_TRUE(textAt(s, 2, 2, "Aufgaben : 1 ")) << dump(s);
    EXPECT_TRUE(textAt(s, 10, 25, "╔" + testing::repeat("═", 30) + "╗"));
    EXPECT_TRUE(textAt(s, 14, 25, "╚" + testing::repeat("═", 30) + "╝"));
    EXPECT_TRUE(textAt(s, 6, 24, " Bilde die Mehrzahl (Plural) von:"));
    EXPECT_TRUE(textAt(s, 8, 38, "Haus"));
    EXPECT_EQ(s.at(8, 38).attribute.foreground(), 15);
    EXPECT_EQ(s.cursorRow(), 12);
    EXPECT_EQ(s.cursorColumn(), 38);
    EXPECT_EQ(t.score().right, 1);
    EXPECT_EQ(t.state.title, "Einzahl - Mehrzahl"_cp437);
}

TEST(PluralExercise, EachFormAsksItsDirection)
{
    // Form 3 stands here twice because its direction is drawn: 0.2 asks for the plural, 0.7 for
    // the singular.
    const struct {
        const char* form;
        float direction;  // the random number that draws the mixed direction
        const char* question;
        const char* shown;
        const char* answer;
        const char* title;
    } cases[] = {
        {"1", 0, " Bilde die Mehrzahl (Plural) von:", "Haus", "Häuser", "Einzahl - Mehrzahl"},
        {"2", 0, " Bilde die Einzahl (Singular) von:", "Häuser", "Haus", "Mehrzahl - Einzahl"},
        {"3", 0.2f, " Bilde die Mehrzahl (Plural) von:", "Haus", "Häuser", " Vermischte Übung (Plural)"},
        {"3", 0.7f, " Bilde die Einzahl (Singular) von:", "Häuser", "Haus", " Vermischte Übung (Plural)"},
    };
    for (const auto& c : cases) {
        Plural t;
        // The mixed form draws its direction before the noun; the 0.0 after it picks the first
        // entry, Haus.
        t.p.random.values = {c.direction, 0.0f};
        t.line(c.form);
        const auto task = t.line(c.answer);
        t.run();
        const Screen& s = t.at(task);
        const std::string name = std::string("form ") + c.form + " / " + c.shown;
        EXPECT_TRUE(textAt(s, 6, 24, c.question)) << name;
        // The column comes from the singular, also when the plural is shown.
        EXPECT_TRUE(textAt(s, 8, 38, c.shown)) << name << "\n" << dump(s);
        // Centred by its own six letters, Häuser would start in column 37; the four of Haus give
        // 38.
        EXPECT_EQ(s.cursorColumn(), 38) << name;
        EXPECT_EQ(t.score().right, 1) << name;
        EXPECT_EQ(t.state.title, Cp437Text::fromUtf8(c.title)) << name;
    }
}

TEST(PluralExercise, TheMixedFormDrawsTheDirectionForEveryTask)
{
    Plural t;
    // Two numbers a task, direction and then noun, so the second task gets 0.7.
    t.p.random.values = {0.2f, 0.0f, 0.7f, 0.0f};
    t.line("3");
    const auto first = t.line("Häuser");
    t.run();
    // No menu line is queued here, since the choice of 3 stays in force for the second task.
    const auto second = t.line("Haus");
    t.run();
    EXPECT_TRUE(textAt(t.at(first), 6, 24, " Bilde die Mehrzahl (Plural) von:"));
    EXPECT_TRUE(textAt(t.at(second), 6, 24, " Bilde die Einzahl (Singular) von:")) << dump(t.at(second));
    EXPECT_EQ(t.score().right, 2);
    // 2 is the direction from plural to singular, left by the last draw.
    EXPECT_EQ(t.state.pluralDirection, 2);
}

TEST(PluralExercise, ANumberOutsideTheMenuKeepsTheLastDirectionAndAsksAgainNextTask)
{
    Plural t;
    // Never chosen since the program started: singular to plural.
    t.line("7");
    const auto first = t.line("Häuser");
    t.run();
    EXPECT_TRUE(textAt(t.at(first), 6, 24, " Bilde die Mehrzahl (Plural) von:"));
    // No form was chosen, so the title names neither direction.
    EXPECT_EQ(t.state.title, "Einzahl/Mehrzahl"_cp437);
    EXPECT_EQ(t.score().right, 1);

    // The menu comes back; a chosen direction then stays for later runs.
    const auto again = t.line("2");
    t.line("Haus");
    t.run();
    EXPECT_TRUE(textAt(t.at(again), 6, 24, "─ Bitte Übungsform auswählen! ─"));
    t.state.subChoice = 0;  // a new run, as the results screen leaves it
    // With the choice cleared the menu appears again. 2.5 matches no entry, so the direction set
    // by the earlier 2 still decides and Häuser is shown.
    t.line("2.5");
    const auto later = t.line("Haus");
    t.run();
    EXPECT_TRUE(textAt(t.at(later), 6, 24, " Bilde die Einzahl (Singular) von:")) << dump(t.at(later));
    EXPECT_EQ(t.score().right, 3);
}

TEST(PluralExercise, AWrongAnswerShowsBothFormsAlone)
{
    Plural t;
    // With the choice preset the menu is skipped, and the first line typed is already the answer.
    t.state.subChoice = 1;
    t.line("Hauser");
    const auto wrong = t.key();
    t.run();
    const Screen& s = t.at(wrong);
    // The blank at the end of both texts rules out a comma and a second form, as the comparison
    // exercise prints them.
    EXPECT_TRUE(textAt(s, 16, 5, "Das richtige Ergebnis lautet:   Häuser "));
    EXPECT_TRUE(textAt(s, 18, 5, "Du hattest als Antwort:         Hauser "));
    EXPECT_EQ(t.score().wrong, 1);
}

}  // namespace
}  // namespace grammatikus
