#include "backends/alsa_speaker.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sound/square_wave.h"

namespace grammatikus {

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned wantedRate = 48000;
// Short enough that a tone is heard while its screen is shown.
constexpr unsigned latencyMicroseconds = 20000;
// A tone that does not continue a run starts this far behind its call, so
// that the next tone of a glide may come a little late without a gap.
constexpr double cushionSeconds = 0.020;
// How close to running dry the stream may come before silence is added.
constexpr auto refillMargin = 4ms;
constexpr double silenceChunkSeconds = 0.005;
// After the last tone the stream gets this much silence, which bridges the
// pauses between tones of the alarm, and then runs dry: a device that takes
// samples at once is never fed an endless stream.
constexpr double tailSeconds = 0.15;
// Audio that the device has not taken for this long is out of date.
constexpr double staleSeconds = 0.5;
// On the way out the writer gets this long for what is still queued, and a
// device that hangs gets left behind rather than keeping the program.
constexpr auto finishLimit = 100ms;
constexpr auto joinLimit = 300ms;

// alsa-lib reports to standard error, which would tear the screen; the
// pupil gets silence instead, so its messages are dropped.
extern "C" void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) { }

Steady::duration toDuration(double seconds)
{
    return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}

double toSeconds(Steady::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

snd_pcm_t* openDefaultDevice(unsigned& rate)
{
    snd_pcm_t* pcm = nullptr;
    // Non-blocking: a busy device fails at once, and writes never hold the
    // writer when it has been asked to stop.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, wantedRate, 1,
                           latencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    snd_pcm_hw_params_t* hardware = nullptr;
    snd_pcm_hw_params_alloca(&hardware);
    unsigned actual = 0;
    int direction = 0;
    rate = snd_pcm_hw_params_current(pcm, hardware) == 0 &&
                   snd_pcm_hw_params_get_rate(hardware, &actual, &direction) == 0 && actual > 0
               ? actual
               : wantedRate;
    // Start playing once the cushion is in rather than when the buffer is
    // full, or a lone short tone would wait for the next.
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    if (snd_pcm_get_params(pcm, &buffer, &period) == 0 && buffer > 0 && snd_pcm_sw_params_current(pcm, software) == 0) {
        const auto cushion = static_cast<snd_pcm_uframes_t>(cushionSeconds * rate);
        snd_pcm_sw_params_set_start_threshold(pcm, software, std::clamp<snd_pcm_uframes_t>(cushion, 1, buffer));
        snd_pcm_sw_params(pcm, software);
    }
    return pcm;
}

// Writes what the device takes now, waiting a little when it takes nothing.
// False when the device is gone.
bool writeSome(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples, std::size_t& written)
{
    const snd_pcm_sframes_t count = snd_pcm_writei(pcm, samples.data() + written, samples.size() - written);
    if (count >= 0) {
        written += static_cast<std::size_t>(count);
        return true;
    }
    if (count == -EAGAIN) {
        const int ready = snd_pcm_wait(pcm, 10);
        return ready >= 0 || snd_pcm_recover(pcm, ready, 1) == 0;
    }
    // An under-run after a pause, or a suspend; anything else is fatal.
    return snd_pcm_recover(pcm, static_cast<int>(count), 1) == 0;
}

}  // namespace

struct AlsaSpeaker::Feed {
    enum class State { opening, open, silent };

    struct Tone {
        double hertz;
        double seconds;
    };

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::opening;
    std::deque<Tone> tones;
    bool stopping = false;
    bool finished = false;

    void run();
    void play(snd_pcm_t* pcm, unsigned rate, std::unique_lock<std::mutex>& lock);
};

void AlsaSpeaker::Feed::run()
{
    unsigned rate = wantedRate;
    snd_pcm_t* pcm = openDefaultDevice(rate);
    std::unique_lock lock(mutex);
    state = pcm != nullptr ? State::open : State::silent;
    changed.notify_all();
    if (pcm != nullptr) {
        play(pcm, rate, lock);
        tones.clear();
        lock.unlock();
        snd_pcm_close(pcm);
        lock.lock();
    }
    finished = true;
    changed.notify_all();
}

// Turns queued tones into samples on one running stream. The time the
// audio needs is kept on the steady clock, because a device that is not
// real time (null, file) cannot tell it.
void AlsaSpeaker::Feed::play(snd_pcm_t* pcm, unsigned rate, std::unique_lock<std::mutex>& lock)
{
    SquareWave wave{.rate = rate};
    std::vector<std::int16_t> samples;
    std::size_t written = 0;
    Steady::time_point audioEnd{};  // when all of `samples` will have played
    bool afterTone = false;  // the last thing queued was a tone
    double tailLeft = 0.0;
    Steady::time_point finishBy = Steady::time_point::max();
    const auto waiting = [this] { return !tones.empty() || stopping; };
    for (;;) {
        const auto now = Steady::now();
        for (; !tones.empty(); tones.pop_front()) {
            if (!afterTone || audioEnd < now) {
                audioEnd = std::max(audioEnd, now);
                const auto start = now + toDuration(cushionSeconds);
                if (audioEnd < start) {
                    appendSilence(wave, toSeconds(start - audioEnd), samples);
                    audioEnd = start;
                }
            }
            appendTone(wave, tones.front().hertz, tones.front().seconds, samples);
            audioEnd += toDuration(tones.front().seconds);
            afterTone = true;
            tailLeft = tailSeconds;
        }
        if (stopping) {
            finishBy = std::min(finishBy, now + finishLimit);
            if (written == samples.size() || now >= finishBy) return;
        }
        if (written < samples.size()) {
            if (samples.size() - written > staleSeconds * rate) {
                // The device has stalled; what it missed is not worth playing late.
                samples.clear();
                written = 0;
                audioEnd = now;
                afterTone = false;
                continue;
            }
            lock.unlock();
            const bool alive = writeSome(pcm, samples, written);
            lock.lock();
            if (!alive) {
                state = State::silent;
                return;
            }
            if (written == samples.size()) {
                samples.clear();
                written = 0;
            }
        } else if (tailLeft > 0.0) {
            if (changed.wait_until(lock, audioEnd - refillMargin, waiting)) continue;
            const double chunk = std::min(tailLeft, silenceChunkSeconds);
            appendSilence(wave, chunk, samples);
            audioEnd += toDuration(chunk);
            tailLeft -= chunk;
            afterTone = false;
        } else {
            changed.wait(lock, waiting);
        }
    }
}

AlsaSpeaker::AlsaSpeaker()
    : feed_(std::make_shared<Feed>())
{
    snd_lib_error_set_handler(dropAlsaMessage);
    // The writer (and any thread alsa-lib starts from it) takes no signals:
    // they must reach the main thread and cut its waits short.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        writer_ = std::thread([feed = feed_] { feed->run(); });
    } catch (const std::system_error&) {
        feed_->state = Feed::State::silent;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AlsaSpeaker::~AlsaSpeaker()
{
    if (!writer_.joinable()) return;
    std::unique_lock lock(feed_->mutex);
    feed_->stopping = true;
    feed_->changed.notify_all();
    const bool finished = feed_->changed.wait_for(lock, joinLimit, [this] { return feed_->finished; });
    lock.unlock();
    // A device stuck in its driver keeps its thread, never the program;
    // the thread owns its share of the state.
    if (finished) writer_.join();
    else writer_.detach();
}

void AlsaSpeaker::start(double hertz, double ticks)
{
    std::lock_guard lock(feed_->mutex);
    if (feed_->state == Feed::State::open) {
        feed_->tones.push_back({hertz, ticks / ticksPerSecond});
        feed_->changed.notify_all();
    }
}

bool AlsaSpeaker::waitForDevice(std::chrono::milliseconds limit)
{
    std::unique_lock lock(feed_->mutex);
    feed_->changed.wait_for(lock, limit, [this] { return feed_->state != Feed::State::opening; });
    return feed_->state == Feed::State::open;
}

}  // namespace grammatikus
