#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sound/speaker.h"
#include "sound/square_wave.h"
#include "wave_analysis.h"

namespace grammatikus {
namespace {

using testing::frequencyFromCrossings;
using testing::zeroCrossings;

double ticks(double n)
{
    return n / ticksPerSecond;
}

TEST(SquareWave, EachToneHasItsFrequency)
{
    const struct {
        unsigned rate;
        double hertz;
        double seconds;
        double tolerance;  // relative; a short tone holds few sign changes
    } cases[] = {
        {48000, 130, ticks(0.3), 0.01}, {48000, 134, ticks(0.3), 0.01},  {48000, 778, ticks(0.3), 0.01},
        {48000, 170, ticks(0.3), 0.01}, {48000, 350, ticks(0.1), 0.01},  {48000, 5850, ticks(0.1), 0.01},
        {44100, 130, ticks(0.3), 0.01}, {44100, 5850, ticks(0.1), 0.01}, {48000, 130, 1.0, 0.001},
        {48000, 5850, 1.0, 0.001},      {22050, 5850, 1.0, 0.001},       {8000, 4000, 0.01, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hertz << " Hz for " << c.seconds << " s at " << c.rate << " Hz");
        SquareWave wave{.rate = c.rate};
        std::vector<std::int16_t> samples;
        appendTone(wave, c.hertz, c.seconds, samples);
        if (c.tolerance == 0) {
            // Too high for the rate: no wave, but the time is kept.
            EXPECT_EQ(zeroCrossings(samples).size(), 0u);
            EXPECT_EQ(samples.size(), 80u);
            continue;
        }
        EXPECT_NEAR(frequencyFromCrossings(samples, c.rate), c.hertz, c.hertz * c.tolerance);
        int peak = 0;
        for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_EQ(peak, squareWaveAmplitude);
    }
}

TEST(SquareWave, SampleCountsFollowTheRunningTotalOfDurations)
{
    const struct {
        unsigned rate;
        double seconds;  // of each tone
        int tones;
        std::int64_t total;  // samples of the whole sequence
    } cases[] = {
        {48000, ticks(0.3), 217, 171692},  // the wrong-answer sweep, 3.577 s
        {48000, ticks(0.1), 23, 6066},  // the right-answer tones
        {44100, ticks(0.3), 217, 157742}, {44100, ticks(0.1), 23, 5573}, {48000, 0.025, 50, 60000}, {8000, 0.0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tones << " tones of " << c.seconds << " s at " << c.rate << " Hz");
        SquareWave wave{.rate = c.rate};
        std::vector<std::int16_t> samples;
        const double exact = c.seconds * c.rate;
        for (int i = 0; i < c.tones; ++i) {
            const std::size_t before = samples.size();
            // Tones and pauses share the running total.
            if (i % 3 == 2) appendSilence(wave, c.seconds, samples);
            else appendTone(wave, 500, c.seconds, samples);
            EXPECT_LE(std::abs(static_cast<double>(samples.size() - before) - exact), 1.0) << "tone " << i;
        }
        EXPECT_EQ(static_cast<std::int64_t>(samples.size()), c.total);
    }
}

TEST(SquareWave, ToneRunsOnAcrossJoins)
{
    // Split anywhere, a tone is the same wave as in one piece.
    for (double first : {0.001, 0.0047, ticks(0.1), ticks(0.3), 0.0123}) {
        SCOPED_TRACE(::testing::Message() << "split after " << first << " s");
        SquareWave whole;
        std::vector<std::int16_t> expected;
        appendTone(whole, 440, 0.05, expected);
        SquareWave pieces;
        std::vector<std::int16_t> joined;
        appendTone(pieces, 440, first, joined);
        appendTone(pieces, 440, 0.05 - first, joined);
        EXPECT_EQ(joined, expected);
    }
}

TEST(SquareWave, ChangesOfFrequencyDoNotJump)
{
    // At a join the half period in progress ends at one of the two
    // frequencies' lengths or between them; a wave that started afresh would
    // make it up to twice as long (or cut it short).
    const struct {
        double from, to, firstSeconds;
    } cases[] = {
        {130, 136, ticks(0.3)},   {778, 772, ticks(0.3)}, {350, 600, ticks(0.1)},
        {5600, 5850, ticks(0.1)}, {440, 170, 0.0111},     {170, 440, 0.0093},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " Hz for " << c.firstSeconds << " s, then " << c.to << " Hz");
        SquareWave wave;
        std::vector<std::int16_t> samples;
        appendTone(wave, c.from, c.firstSeconds, samples);
        const double join = static_cast<double>(samples.size());
        appendTone(wave, c.to, 0.02, samples);
        const std::vector<double> crossings = zeroCrossings(samples);
        std::size_t after = 0;
        while (after < crossings.size() && crossings[after] < join) ++after;
        ASSERT_GT(after, 0u);
        ASSERT_LT(after, crossings.size());
        const double halfPeriod = crossings[after] - crossings[after - 1];
        const double shorter = wave.rate / (2.0 * std::max(c.from, c.to));
        const double longer = wave.rate / (2.0 * std::min(c.from, c.to));
        EXPECT_GE(halfPeriod, shorter - 0.5);
        EXPECT_LE(halfPeriod, longer + 0.5);
    }
}

}  // namespace
}  // namespace grammatikus
