#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace grammatikus::testing {

// Where the wave changes sign, in samples, between the two samples that
// straddle the change (a sample of 0 belongs to neither side).
inline std::vector<double> zeroCrossings(std::span<const std::int16_t> samples)
{
    std::vector<double> crossings;
    std::size_t last = samples.size();  // the last sample that was not 0
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) continue;
        if (last < samples.size() && (samples[last] > 0) != (samples[i] > 0)) {
            const double a = samples[last];
            const double b = samples[i];
            crossings.push_back(static_cast<double>(last) + (i - last) * a / (a - b));
        }
        last = i;
    }
    return crossings;
}

// The frequency from the first to the last sign change: two per period.
// 0 when there are fewer than two.
inline double frequencyFromCrossings(std::span<const std::int16_t> samples, unsigned rate)
{
    const std::vector<double> crossings = zeroCrossings(samples);
    if (crossings.size() < 2) return 0.0;
    const double span = crossings.back() - crossings.front();
    return (crossings.size() - 1) / 2.0 / (span / rate);
}

}  // namespace grammatikus::testing
