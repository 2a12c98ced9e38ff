/*
 * Wraps another printer and passes a job on only when the gap since the last successful one is
 * over; the gap is read from a setting's text.
 */
#include "backends/classroom/spaced_printer.h"

#include <cmath>
#include <string_view>

namespace grammatikus::classroom {

namespace {

constexpr int defaultGapSeconds = 60;
constexpr int longestGapSeconds = 3600;

// The results screen has room for about 48 characters of reason.
std::string refusal(int gapSeconds, int waitSeconds)
{
    const std::string per = gapSeconds == 60 ? "je Minute" : "in " + std::to_string(gapSeconds) + " s";
    return "nur ein Bericht " + per + ", wieder in " + std::to_string(waitSeconds) + " s.";
}

}  // namespace

std::optional<std::string> SpacedPrinter::print(const Cp437Text& job)
{
    const double now = clock_.steadySeconds();
    if (printedAt_ && now - *printedAt_ < gapSeconds_) {
        // Rounded up, so that the pupil is not sent back too early: with a gap of 60, printed at
        // 100 and asked at 130.4, 29.6 becomes 30.
        const int wait = static_cast<int>(std::ceil(*printedAt_ + gapSeconds_ - now));
        return refusal(gapSeconds_, wait < 1 ? 1 : wait);
    }
    std::optional<std::string> failure = printer_.print(job);
    // The gap counts from when the job was asked for, not from when printing ended.
    if (!failure) printedAt_ = now;
    return failure;
}

int printGapFrom(const char* value)
{
    if (value == nullptr) return defaultGapSeconds;
    const std::string_view text(value);
    // Four digits at most keep the sum below 10000, so it cannot overflow.
    if (text.empty() || text.size() > 4) return defaultGapSeconds;
    int seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return defaultGapSeconds;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds > longestGapSeconds ? defaultGapSeconds : seconds;
}

}  // namespace grammatikus::classroom
