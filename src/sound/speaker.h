#pragma once

namespace grammatikus {

// One clock tick of the old PC timer, the unit of tone durations.
inline constexpr double ticksPerSecond = 18.2;

class Speaker {
public:
    virtual ~Speaker() = default;
    // Starts a tone of the given length and returns at once: the caller
    // keeps the time on its own timeline, so a speaker never sleeps.
    virtual void start(double hertz, double ticks) = 0;

    // A speaker that plays far away (the classroom page) queues what it is
    // given, and every hand-over costs the same however much it carries:
    // its caller may run up to this far ahead of the sound, hands each batch
    // on with flush() and keeps its own timing by waiting for the sound
    // before it shows or reads anything. Zero: every tone as it starts.
    virtual double leadSeconds() const { return 0.0; }
    // Silence between queued tones, so that a batch keeps the gaps of the
    // timeline; only ever called while running ahead.
    virtual void rest(double /*seconds*/) { }
    // Hands on what was queued.
    virtual void flush() { }
};

}  // namespace grammatikus
