#pragma once

#include <cstdint>
#include <vector>

namespace grammatikus {

// A PC speaker is a square wave switched on and off; this is the same wave
// as 16-bit mono samples. The state runs on from one tone to the next, so a
// glide of short tones has no jumps (clicks) at the joins.
struct SquareWave {
    unsigned rate = 48000;  // samples per second
    double phase = 0.0;  // position in the current period, 0 <= phase < 1
    // The running total of time and samples, so that rounding a tone's
    // length to whole samples never adds up along a sequence.
    double seconds = 0.0;
    std::int64_t samples = 0;
};

// Loud enough to hear, far from the full scale that a square wave makes harsh.
inline constexpr int squareWaveAmplitude = 6000;

// Appends one tone of the given frequency and duration.
void appendTone(SquareWave& wave, double hertz, double seconds, std::vector<std::int16_t>& out);
// Appends silence of the given duration on the same running time.
void appendSilence(SquareWave& wave, double seconds, std::vector<std::int16_t>& out);

}  // namespace grammatikus
