#include "sound/square_wave.h"

#include <cmath>

namespace grammatikus {

namespace {

// How many samples the next stretch gets: the sample count follows the
// running total of time, so each tone is within half a sample of its length.
std::int64_t takeSamples(SquareWave& wave, double seconds)
{
    wave.seconds += seconds > 0.0 ? seconds : 0.0;
    const auto end = static_cast<std::int64_t>(std::llround(wave.seconds * wave.rate));
    const std::int64_t count = end - wave.samples;
    wave.samples = end;
    return count;
}

// The integral of a square wave of period 1 (+1 in the first half, -1 in
// the second) from the start of its period up to phase p.
double area(double p)
{
    return p < 0.5 ? p : 1.0 - p;
}

}  // namespace

void appendTone(SquareWave& wave, double hertz, double seconds, std::vector<std::int16_t>& out)
{
    const std::int64_t count = takeSamples(wave, seconds);
    const double step = hertz / wave.rate;
    if (!(step > 0.0) || step >= 0.5) {
        // No wave the rate can carry: keep the time, play nothing.
        out.insert(out.end(), static_cast<std::size_t>(count), 0);
        return;
    }
    out.reserve(out.size() + static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // Each sample is the wave's mean over its own span, which softens a
        // switch that falls inside the span and keeps aliasing down.
        double next = wave.phase + step;
        if (next >= 1.0) next -= 1.0;
        const double mean = (area(next) - area(wave.phase)) / step;
        out.push_back(static_cast<std::int16_t>(std::lround(squareWaveAmplitude * mean)));
        wave.phase = next;
    }
}

void appendSilence(SquareWave& wave, double seconds, std::vector<std::int16_t>& out)
{
    out.insert(out.end(), static_cast<std::size_t>(takeSamples(wave, seconds)), 0);
}

}  // namespace grammatikus
