#include "sound/timeline.h"

#include <gtest/gtest.h>

namespace grammatikus {
namespace {

TEST(Timeline, StepsKeepTheirPaceHoweverLateEachWakeUpComes)
{
    // Each step is woken 0.4 ms late: the next one is shortened by as much,
    // so the sequence ends on its nominal sum.
    Timeline timeline;
    double now = 100.0;
    for (int i = 0; i < 217; ++i) {
        now += timeline.step(now, 0.3 / 18.2) + 0.0004;
    }
    EXPECT_NEAR(now, 100.0 + 217 * 0.3 / 18.2 + 0.0004, 1e-9);
}

TEST(Timeline, AStepAfterAGapStartsFromNow)
{
    const struct {
        double gap;
        double sleep;
    } cases[] = {
        {0.0, 0.025},  // straight on
        {0.005, 0.020},  // a little late: caught up
        {0.010, 0.015},  // at the edge of catching up
        {0.011, 0.025},  // a key wait lay between: a full step
        {2.0, 0.025},
    };
    for (const auto& c : cases) {
        Timeline timeline;
        const double first = timeline.step(10.0, 0.5);
        EXPECT_DOUBLE_EQ(first, 0.5);
        EXPECT_NEAR(timeline.step(10.5 + c.gap, 0.025), c.sleep, 1e-12) << "gap " << c.gap;
    }
}

TEST(Timeline, AStepAlreadyOverSleepsNoTime)
{
    Timeline timeline;
    timeline.step(0.0, 0.001);
    EXPECT_EQ(timeline.step(0.009, 0.001), 0.0);
}

}  // namespace
}  // namespace grammatikus
