/*
 * Checks how a ScoreBoard counts an answer and works out the percentage of right ones.
 */
#include "score/score_board.h"

#include <gtest/gtest.h>

namespace grammatikus {
namespace {

TEST(ScoreBoard, RecordsTheVerdictOrTheTimeErrorAndThePercentage)
{
    const struct {
        const char* name;
        Verdict verdict;
        bool late;
        ScoreBoard after;
    } cases[] = {
        {"right", Verdict::Right, false, {2, 2, 0, 0, 100}},
        {"wrong", Verdict::Wrong, false, {2, 1, 1, 0, 50}},
        // Too late is not judged: neither right nor wrong.
        {"right but late", Verdict::Right, true, {2, 1, 0, 1, 50}},
        {"wrong and late", Verdict::Wrong, true, {2, 1, 0, 1, 50}},
    };
    for (const auto& c : cases) {
        // Starts from one task answered rightly. count() comes before record(), which divides by
        // the number of tasks: one right out of two then gives 50.
        ScoreBoard score{1, 1, 0, 0, 100};
        score.count();
        score.record(c.verdict, c.late);
        EXPECT_EQ(score, c.after) << c.name;
    }
}

TEST(ScoreBoard, PercentIsRoundedDown)
{
    // Right comes before tasks here, the other way round than in ScoreBoard. 99999 out of 100000
    // is 99.999 and has to stay 99, so that 100 means no task was missed.
    const struct {
        float right, tasks, percent;
    } cases[] = {{1, 3, 33}, {2, 3, 66}, {0, 3, 0}, {1, 1, 100}, {7, 10, 70}, {0, 1, 0}, {99999, 100000, 99}};
    for (const auto& c : cases) {
        // A wrong answer leaves the right ones as they are.
        ScoreBoard score{c.tasks, c.right, 0, 0, 0};
        score.record(Verdict::Wrong, false);
        EXPECT_EQ(score.percentRight, c.percent) << c.right << "/" << c.tasks;
    }
}

}  // namespace
}  // namespace grammatikus
