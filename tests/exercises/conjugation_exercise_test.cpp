#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::textAt;
using testing::TrainerRig;

// Tenses as the list stores them, and their forms as "<verb>-<tense><person>",
// so that a form taken from the wrong place shows which one it was.
constexpr std::array<const char*, 4> storedTenses = {"praes", "imperf", "perf", "futur"};

std::string form(const std::string& verb, const char* tense, int person)
{
    return verb + "-" + tense + std::to_string(person);
}

std::string verbList(const std::vector<std::string>& verbs)
{
    std::string bytes;
    for (const std::string& verb : verbs) {
        for (const char* tense : storedTenses) {
            for (int p = 0; p < 6; ++p) bytes += form(verb, tense, p) + "\r\n";
        }
        bytes += verb + "\r\n";
    }
    return bytes;
}

struct Conjugation : TrainerRig {
    Conjugation(int verbs = 2)
    {
        std::vector<std::string> names;
        for (int v = 1; v <= verbs; ++v) names.push_back("verb" + std::to_string(v));
        load(ExerciseKind::Conjugation, verbList(names), 1);
    }
    // Types the six forms of a tense; the persons listed in `wrong` get "x".
    // Returns the index of the key that ends the drill.
    std::size_t typeForms(const std::string& verb, const char* tense, std::vector<int> wrong = {}, double after = 0)
    {
        for (int p = 0; p < 6; ++p) {
            const bool isWrong = std::find(wrong.begin(), wrong.end(), p) != wrong.end();
            line(isWrong ? "x" : form(verb, tense, p), p == 0 ? after : 0);
        }
        return key();
    }
};

TEST(ConjugationExercise, TheTenseMenuComesBackOnANumberOutsideOneToFive)
{
    Conjugation c;
    const auto first = c.line("6");
    const auto second = c.line("2.5");
    const auto third = c.line("0");
    c.line("1");
    const auto drill = c.typeForms("verb1", "praes");
    c.run();

    const Screen& menu = c.at(first);
    EXPECT_TRUE(textAt(menu, 1, 1, "┌" + testing::repeat("─", 78) + "┐"));
    EXPECT_TRUE(textAt(menu, 3, 20, "▒ GRAMMATIKUS - EIN TRAININGSPROGRAMM ! ▒"));
    EXPECT_TRUE(textAt(menu, 6, 27, "─ Bitte Zeit auswählen! ─"));
    EXPECT_TRUE(menu.at(6, 28).attribute.blink());
    EXPECT_FALSE(menu.at(6, 51).attribute.blink());
    const char* lines[] = {
        " Gegenwart (Präsens)              (1)", " Vergangenheit (Imperfekt)        (2)",
        " Zukunft (Futur I)                (3)", " Vollendete Gegenwart (Perfekt)   (4)",
        "                                     ", " Vermischte Übungen               (5)",
    };
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(textAt(menu, 9 + i, 21, std::string("▒") + lines[i] + "▒")) << i;
    EXPECT_TRUE(textAt(menu, 20, 1, "│▒▒▒ Deine Wahl  ▒"));
    // Each wrong number starts the task again: a fresh menu, a fresh seed.
    for (auto index : {second, third}) EXPECT_EQ(dump(c.at(index)), dump(menu)) << dump(c.at(index));
    EXPECT_EQ(c.p.random.seedCount, 4u);
    EXPECT_TRUE(textAt(c.at(drill), 7, 50, " Zeit: Gegenwart"));
    EXPECT_EQ(c.score().tasks, 1);
}

TEST(ConjugationExercise, EachTenseAsksItsOwnSixForms)
{
    const struct {
        const char* choice;
        const char* stored;  // where the forms stand in the entry
        const char* label;
        const char* title;
    } cases[] = {
        {"1", "praes", "Gegenwart", " Gegenwart (Präsens)"},
        {"2", "imperf", "Vergangenheit", " Vergangenheit (Imperfekt)"},
        {"3", "futur", "Zukunft", " Zukunft (Futur I)"},
        {"4", "perf", "Vollendete Gegenwart", " Volendete Gegenwart (Perfekt)"},
    };
    for (const auto& t : cases) {
        Conjugation c;
        c.p.random.values = {0.0f, 0.5f};  // the tense drawn first is replaced; entry 2
        c.line(t.choice);
        const auto drill = c.typeForms("verb2", t.stored);
        c.run();
        const Screen& s = c.at(drill);
        EXPECT_EQ(c.score().right, 1) << t.choice << "\n" << dump(s);
        EXPECT_TRUE(textAt(s, 5, 10, "        K O N J U G A T I O N   V O N   V E R B E N")) << t.choice;
        EXPECT_TRUE(textAt(s, 7, 10, "Beuge das Verb:   verb2")) << t.choice;
        EXPECT_EQ(s.at(7, 28).attribute.foreground(), 15) << t.choice;
        EXPECT_EQ(s.at(7, 27).attribute.foreground(), 7) << t.choice;
        EXPECT_TRUE(textAt(s, 7, 50, std::string(" Zeit: ") + t.label)) << t.choice;
        EXPECT_EQ(s.at(7, 57).attribute.foreground(), 15) << t.choice;
        EXPECT_EQ(s.at(7, 56).attribute.foreground(), 7) << t.choice;
        EXPECT_EQ(c.state.title, Cp437Text::fromUtf8(t.title)) << t.choice;
    }
}

TEST(ConjugationExercise, TheTitleLosesItsLeadingBlankFromTheSecondTask)
{
    Conjugation c;
    c.line("4");
    c.typeForms("verb1", "perf");
    c.run();
    EXPECT_EQ(c.state.title, " Volendete Gegenwart (Perfekt)"_cp437);
    const auto second = c.typeForms("verb1", "perf");
    c.run();
    EXPECT_EQ(c.state.title, "Volendete Gegenwart (Perfekt)"_cp437);
    // The menu does not come back, and the drill still asks the perfect.
    EXPECT_TRUE(textAt(c.at(second), 7, 50, " Zeit: Vollendete Gegenwart"));
    EXPECT_EQ(c.score().right, 2);
}

TEST(ConjugationExercise, MarksEveryFormAndJudgesTheVerbAsAWhole)
{
    const struct {
        std::vector<int> wrong;
        bool right;
    } cases[] = {{{}, true}, {{1}, true}, {{0, 2}, false}, {{0, 1, 2, 3, 4, 5}, false}};
    const int rows[] = {10, 11, 12, 14, 15, 16};
    const char* prompts[] = {"Ich          ", "Du           ", "Er (Sie,Es)  ",
                             "Wir          ", "Ihr          ", "Sie          "};
    const char* corrections[] = {"Richtig: Ich ", "Richtig: Du ",  "Richtig: Er (Sie,Es) ",
                                 "Richtig: Wir ", "Richtig: Ihr ", "Richtig: Sie "};
    for (const auto& t : cases) {
        Conjugation c;
        c.state.subChoice = 1;
        const auto drill = c.typeForms("verb1", "praes", t.wrong);
        c.run();
        const Screen& s = c.at(drill);
        const std::string name = std::to_string(t.wrong.size()) + " wrong";
        for (int p = 0; p < 6; ++p) {
            const bool wrong = std::find(t.wrong.begin(), t.wrong.end(), p) != t.wrong.end();
            EXPECT_TRUE(textAt(s, rows[p], 5, prompts[p])) << name << ", person " << p;
            if (wrong) {
                EXPECT_TRUE(
                    textAt(s, rows[p], 35, std::string("f       ") + corrections[p] + form("verb1", "praes", p)))
                    << name << ", person " << p << "\n"
                    << dump(s);
            } else {
                EXPECT_TRUE(textAt(s, rows[p], 35, "√" + std::string(testing::nbsp)))
                    << name << ", person " << p << "\n"
                    << dump(s);
            }
        }
        EXPECT_TRUE(textAt(s, 13, 2, testing::repeat(testing::nbsp, 78))) << name;
        EXPECT_TRUE(textAt(s, 20, 22, "- Weiter?    Bitte Taste drücken -")) << name;
        // The status line of the drill shows the tasks before it; the task is
        // counted after the key, before the verdict.
        EXPECT_TRUE(textAt(s, 2, 2, "Aufgaben : 0 ")) << name;
        EXPECT_EQ(c.score().tasks, 1) << name;
        EXPECT_EQ(c.score().right, t.right ? 1 : 0) << name;
        EXPECT_EQ(c.score().wrong, t.right ? 0 : 1) << name;
        EXPECT_EQ(c.score().timeErrors, 0) << name;
        // The right-answer screen has 23 tones, the banner its 217-tone
        // sweep and no key wait: the script ends with the drill's key.
        EXPECT_EQ(c.p.speaker.tones.size(), t.right ? 23u : 217u) << name;
        EXPECT_TRUE(c.p.terminal.scriptEmpty()) << name;
    }
}

TEST(ConjugationExercise, CorrectionsStandWhereTheirTextsEnd)
{
    Conjugation c;
    c.state.subChoice = 1;
    const auto drill = c.typeForms("verb1", "praes", {0, 1, 2});
    c.run();
    const Screen& s = c.at(drill);
    EXPECT_TRUE(textAt(s, 10, 43, "Richtig: Ich verb1-praes0"));
    EXPECT_TRUE(textAt(s, 10, 56, "verb1-praes0"));
    EXPECT_TRUE(textAt(s, 11, 55, "verb1-praes1"));
    EXPECT_TRUE(textAt(s, 12, 64, "verb1-praes2"));
    EXPECT_TRUE(textAt(s, 12, 18, "x"));
}

TEST(ConjugationExercise, TheMixedExerciseDrawsATenseForEveryTask)
{
    Conjugation c;
    // First task: the tense drawn first, the one drawn for choice 5, the verb;
    // second task likewise.
    c.p.random.values = {0.5f, 0.0f, 0.0f, 0.5f, 0.9f, 0.5f};
    c.line("5");
    const auto first = c.typeForms("verb1", "futur");
    c.run();
    EXPECT_EQ(c.state.title, " Vermischte Übung (Konjugation) "_cp437);
    const auto second = c.typeForms("verb2", "praes");
    c.run();
    EXPECT_TRUE(textAt(c.at(first), 7, 50, " Zeit: Zukunft")) << dump(c.at(first));
    EXPECT_TRUE(textAt(c.at(second), 7, 50, " Zeit: Gegenwart")) << dump(c.at(second));
    EXPECT_TRUE(textAt(c.at(second), 7, 10, "Beuge das Verb:   verb2"));
    EXPECT_EQ(c.state.title, " Vermischte Übung (Konjugation) "_cp437);
    EXPECT_EQ(c.score().right, 2);
    // One seed a task: tense and verb come from the same sequence.
    EXPECT_EQ(c.p.random.seedCount, 2u);
}

}  // namespace
}  // namespace grammatikus
