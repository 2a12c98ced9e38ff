#include "exercises/runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trainer_rig.h"

namespace grammatikus {
namespace {

using testing::dump;
using testing::TrainerRig;

// What every exercise needs to run one task without its own menu: the
// sub-menu number that skips it, and how to make a list of entries.
struct ExerciseCase {
    ExerciseKind kind;
    float subChoice;
};

constexpr ExerciseCase kCases[] = {
    {ExerciseKind::Articles, 0},   {ExerciseKind::Conjugation, 1}, {ExerciseKind::SingularPlural, 1},
    {ExerciseKind::Comparison, 0}, {ExerciseKind::Opposites, 0},   {ExerciseKind::SpellingPuzzle, 0},
};

// An item that names its entry and place: "e2p1"; without a place, what
// every item of the entry begins with.
std::string itemName(std::size_t entry, std::size_t place = 0)
{
    std::string name(1, 'e');
    name.append(std::to_string(entry)).push_back('p');
    if (place > 0) name.append(std::to_string(place));
    return name;
}

// Such entries, then `extra` items of one more entry.
std::string namedEntries(std::size_t entries, std::size_t size, std::size_t extra)
{
    std::string bytes;
    for (std::size_t e = 1; e <= entries + 1; ++e) {
        for (std::size_t place = 1; place <= (e <= entries ? size : extra); ++place)
            bytes.append(itemName(e, place)).append("\r\n");
    }
    return bytes;
}

// The right answers of entry e, as the pupil types them, and the keys the
// exercise waits for after them.
std::vector<std::string> rightAnswers(ExerciseKind kind, std::size_t e)
{
    switch (kind) {
    case ExerciseKind::Articles: return {itemName(e, 1)};
    // The present tense: the first six items.
    case ExerciseKind::Conjugation:
        return {itemName(e, 1), itemName(e, 2), itemName(e, 3), itemName(e, 4), itemName(e, 5), itemName(e, 6)};
    case ExerciseKind::Comparison: return {itemName(e, 2), itemName(e, 3)};
    case ExerciseKind::SingularPlural:
    case ExerciseKind::Opposites:
    case ExerciseKind::SpellingPuzzle: return {itemName(e, 2)};
    }
    ADD_FAILURE() << "no answers for exercise " << static_cast<int>(kind);
    return {};
}

TEST(Runner, OnlyCompleteEntriesAreDrawnAndEachOfThemCanBe)
{
    // Three entries and an incomplete fourth; r x 3 names the entry, and the
    // largest r below 1 still the third.
    const float draws[] = {0.1f, 0.5f, 0.9f, 0.99999994f};
    const std::size_t expected[] = {1, 2, 3, 3};
    for (const ExerciseCase& c : kCases) {
        const Exercise& exercise = exerciseOf(c.kind);
        for (std::size_t i = 0; i < std::size(draws); ++i) {
            TrainerRig t;
            t.load(c.kind, namedEntries(3, exercise.entrySize, exercise.entrySize - 1));
            ASSERT_EQ(t.list.count(), 4 * exercise.entrySize - 1) << exercise.wordList.fileName;
            t.state.subChoice = c.subChoice;
            // The conjugation draws its tense first.
            t.p.random.values = c.kind == ExerciseKind::Conjugation ? std::vector<float>{0.0f, draws[i]}
                                                                    : std::vector<float>{draws[i]};
            const auto task = t.line("?");
            EXPECT_THROW(t.run(), testing::ScriptExhausted);
            const std::string shown = dump(t.at(task));
            EXPECT_NE(shown.find(itemName(expected[i])), std::string::npos)
                << exercise.wordList.fileName << ", r = " << draws[i] << "\n"
                << shown;
            EXPECT_EQ(shown.find("e4p"), std::string::npos) << exercise.wordList.fileName << "\n" << shown;
        }
    }
}

TEST(Runner, TheTimeLimitHoldsForEveryTimedExerciseAndNoOther)
{
    for (const ExerciseCase& c : kCases) {
        const Exercise& exercise = exerciseOf(c.kind);
        TrainerRig t;
        t.load(c.kind, namedEntries(1, exercise.entrySize, 0), 3);
        t.state.subChoice = c.subChoice;
        bool first = true;
        for (const std::string& answer : rightAnswers(c.kind, 1)) {
            t.line(answer, first ? 3.6 : 0);  // 4 whole seconds for 3 allowed
            first = false;
        }
        if (c.kind == ExerciseKind::Conjugation) t.key();  // the drill's own "- Weiter?"
        if (exercise.timed) t.key();  // the alarm's "- Taste -"
        t.run();
        const ScoreBoard& score = t.score();
        EXPECT_EQ(score.tasks, 1) << exercise.wordList.fileName;
        EXPECT_EQ(score.timeErrors, exercise.timed ? 1 : 0) << exercise.wordList.fileName;
        EXPECT_EQ(score.right, exercise.timed ? 0 : 1) << exercise.wordList.fileName;
        EXPECT_EQ(score.wrong, 0) << exercise.wordList.fileName;
        EXPECT_TRUE(t.p.terminal.scriptEmpty()) << exercise.wordList.fileName;
    }
    EXPECT_FALSE(exerciseOf(ExerciseKind::Conjugation).timed) << "the drill is untimed";
}

}  // namespace
}  // namespace grammatikus
