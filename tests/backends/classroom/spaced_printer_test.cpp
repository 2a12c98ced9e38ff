/*
 * Drives a printer wrapper that lets through one report per gap, using a hand-set clock and a
 * capturing printer behind it, so no test waits or prints. The tests check the text the pupil
 * gets, whether the printer behind was called at all, and how the gap is read from a setting.
 */
#include "backends/classroom/spaced_printer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace grammatikus::classroom {
namespace {

using testing::CapturingPrinter;
using testing::FakeClock;

// Each step: the time J is pressed, whether the printer behind works, and
// what the pupil is told (nothing when it printed).
struct Step {
    double at;
    bool printerWorks;
    std::optional<std::string> told;
};

TEST(SpacedPrinter, OnePrintedReportPerGapAndTheRefusalSaysWhenTheNextMayGo)
{
    // The wait is rounded up to whole seconds: at 42.2 s, 17.8 s remain and 18 is named. The print
    // at 61.0 starts a new gap, so at 90.0 it is 61 + 60 - 90 = 31.
    const std::vector<Step> steps = {
        {0.0, true, std::nullopt},
        {0.5, true, "nur ein Bericht je Minute, wieder in 60 s."},
        {42.2, true, "nur ein Bericht je Minute, wieder in 18 s."},
        {59.9, true, "nur ein Bericht je Minute, wieder in 1 s."},
        // A failed print uses up nothing: the next try goes to the printer.
        {60.0, false, "kaputt"},
        {61.0, true, std::nullopt},
        {90.0, true, "nur ein Bericht je Minute, wieder in 31 s."},
    };
    FakeClock clock;
    CapturingPrinter printer;
    SpacedPrinter spaced(printer, clock, 60);
    std::size_t handedBefore = 0;
    for (const Step& step : steps) {
        clock.now = step.at;
        printer.failWith = step.printerWorks ? std::nullopt : std::optional<std::string>("kaputt");
        EXPECT_EQ(spaced.print(Cp437Text::fromUtf8("Bericht")), step.told) << "at " << step.at << " s";
        const bool reachedPrinter = printer.handed.size() > handedBefore;
        // A failed print still reaches the printer, a refusal does not. A step with a failing
        // printer must therefore lie outside the gap.
        EXPECT_EQ(reachedPrinter, !step.told || !step.printerWorks) << "at " << step.at << " s";
        handedBefore = printer.handed.size();
    }
    // Only the prints at 0.0 and 61.0 become jobs; the failed one was handed over but is not
    // counted here.
    EXPECT_EQ(printer.jobs.size(), 2U);
}

TEST(SpacedPrinter, AnotherGapIsNamedInSecondsAndNoGapLetsEveryReportThrough)
{
    FakeClock clock;
    CapturingPrinter printer;
    SpacedPrinter spaced(printer, clock, 5);
    EXPECT_EQ(spaced.print(Cp437Text::fromUtf8("a")), std::nullopt);
    // The clock stands still, so the whole gap is left.
    EXPECT_EQ(spaced.print(Cp437Text::fromUtf8("b")), "nur ein Bericht in 5 s, wieder in 5 s.");
    SpacedPrinter unlimited(printer, clock, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(unlimited.print(Cp437Text::fromUtf8("c")), std::nullopt);
}

TEST(SpacedPrinter, TheGapComesFromTheEnvironmentOrIsAMinute)
{
    // Values outside 0 to 3600 are not clamped but fall back to 60, as does text that is not
    // purely digits, even with a leading blank.
    const std::vector<std::pair<const char*, int>> cases = {
        {nullptr, 60}, {"", 60},   {"5", 5},    {"0", 0},      {"3600", 3600},
        {"3601", 60},  {"-1", 60}, {"1e3", 60}, {"99999", 60}, {" 5", 60},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(printGapFrom(value), expected) << (value ? value : "(unset)");
    }
}

}  // namespace
}  // namespace grammatikus::classroom
