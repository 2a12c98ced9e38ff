/*
 * Puts the two exercises that show one word and expect its partner, opposites and misspelt words,
 * through shared checks of layout and judging. Each pass builds a fresh rig, loads a one-entry
 * list, queues the answer and runs one task. The screens kept for the queued keys are examined
 * only afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::textAt;
using testing::TrainerRig;

struct PairKind {
    ExerciseKind kind;
    const char* heading;
    int headingColumn;
};

constexpr PairKind kPairs[] = {
    {ExerciseKind::Opposites, " Wie heißt der Gegensatz zu :", 26},
    {ExerciseKind::SpellingPuzzle, " Wie könnte dieses Wort wohl richtig heißen ? ", 17},
};

TEST(PairExercises, HeadingShownWordAndAnswerColumn)
{
    // Word and answer start in the same column, 40 minus half the length with halves going to the
    // even one: 5 letters give 37.5 and so 38, 7 give 36.5 and so 36.
    const struct {
        const char* shown;
        int column;
    } words[] = {{"Tag", 38}, {"klein", 38}, {"oben!!", 37}, {"Schbiel", 36}};
    for (const PairKind& pair : kPairs) {
        for (const auto& w : words) {
            TrainerRig t;
            const Exercise& exercise = t.load(pair.kind, std::string(w.shown) + ",Antwort\r\n");
            const auto typed = t.line("Antwort");
            t.runTask(exercise);
            const Screen& s = t.at(typed);
            const std::string name = std::string(exercise.wordList.fileName) + " / " + w.shown;
            EXPECT_TRUE(textAt(s, 6, pair.headingColumn, pair.heading)) << name;
            EXPECT_TRUE(textAt(s, 8, w.column, w.shown)) << name << "\n" << dump(s);
            EXPECT_EQ(s.at(8, w.column).attribute.foreground(), 15) << name;
            EXPECT_EQ(s.cursorRow(), 12) << name;
            EXPECT_EQ(s.cursorColumn(), w.column) << name;
            EXPECT_TRUE(textAt(s, 14, 25, "╚" + testing::repeat("═", 30) + "╝")) << name;
            EXPECT_TRUE(textAt(s, 2, 2, "Aufgaben : 0 ")) << name;
            EXPECT_EQ(t.score().right, 1) << name;
        }
    }
}

TEST(PairExercises, OnlyTheSecondItemLetterForLetterIsRight)
{
    // Blanks around the answer are dropped, but case counts, and typing the shown word back is
    // wrong.
    const struct {
        const char* typed;
        bool right;
    } cases[] = {{"Spiel", true}, {"  Spiel ", true}, {"spiel", false}, {"Schbiel", false}, {"", false}};
    for (const PairKind& pair : kPairs) {
        for (const auto& c : cases) {
            TrainerRig t;
            const Exercise& exercise = t.load(pair.kind, "Schbiel,Spiel\r\n");
            t.line(c.typed);
            // A key is queued only for a wrong answer, which waits for one. The 0 never serves as
            // an index, since the screen is read only in the wrong case.
            const std::size_t wrong = c.right ? 0 : t.key();
            t.runTask(exercise);
            const std::string name = std::string(exercise.wordList.fileName) + " / '" + c.typed + "'";
            EXPECT_EQ(t.score().right, c.right ? 1 : 0) << name;
            EXPECT_EQ(t.score().wrong, c.right ? 0 : 1) << name;
            if (!c.right) {
                EXPECT_TRUE(textAt(t.at(wrong), 16, 5, "Das richtige Ergebnis lautet:   Spiel ")) << name;
            }
        }
    }
}

TEST(PairExercises, AnAnswerLongerThanTheBoxRunsOverItsBorder)
{
    TrainerRig t;
    const Exercise& exercise = t.load(ExerciseKind::Opposites, "gut,schlecht\r\n");
    const std::string longAnswer(30, 'x');
    // Taken before the line is queued: the keys already waiting plus 30 letters give the index of
    // Enter, when the whole answer is on the screen. The index from t.line belongs to the screen
    // before the first letter.
    const auto enter = t.p.terminal.queued() + longAnswer.size();
    t.line(longAnswer);
    t.key();
    t.runTask(exercise);
    EXPECT_TRUE(textAt(t.at(enter), 12, 38, longAnswer)) << dump(t.at(enter));
    // The three letters of "gut" put the answer in column 38, so its 19th letter lands on the
    // border in 56 and its last in 67.
    EXPECT_TRUE(textAt(t.at(enter), 12, 56, "x")) << "over the box's right border";
}

TEST(PairExercises, AWordTooLongToCentreStartsAtColumnOne)
{
    TrainerRig t;
    // Half of 79 taken from 40 leaves 0.5, so the start is held at column 1.
    const std::string word(79, 'w');
    const Exercise& exercise = t.load(ExerciseKind::SpellingPuzzle, word + ",Wort\r\n");
    const auto typed = t.line("Wort");
    t.runTask(exercise);
    EXPECT_TRUE(textAt(t.at(typed), 8, 1, word));
    EXPECT_EQ(t.at(typed).cursorColumn(), 1);
    EXPECT_EQ(t.score().right, 1);
}

}  // namespace
}  // namespace grammatikus
