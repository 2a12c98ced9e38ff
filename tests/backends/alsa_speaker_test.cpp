/*
 * Plays the wrong-answer sweep through the real ALSA speaker and checks its sound and its timing
 * without a sound card. A private HOME with its own .asoundrc sends the default PCM into a WAV
 * file or to a card that cannot be opened. The captured file is then parsed, trimmed of silence,
 * cut into 217 equal pieces and compared tone by tone with the expected frequencies. A last test
 * swaps in a virtual clock that oversleeps, to show that the pace comes from the console. The
 * configuration has to be written before a speaker is built.
 */
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "backends/alsa_speaker.h"
#include "backends/system_backends.h"
#include "evaluation/verdicts.h"
#include "fake_platform.h"
#include "temp_dir.h"
#include "wave_analysis.h"

namespace grammatikus {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

constexpr int sweepTones = 217;
constexpr double sweepToneSeconds = 0.3 / ticksPerSecond;
constexpr double sweepSeconds = sweepTones * sweepToneSeconds;  // 3.577 s
constexpr double bannerPauseSeconds = 0.150;

// Rises by 6 Hz a tone and falls again after the middle: index 0 gives 130, index 108 the peak of
// 778, index 216 gives 134.
double sweepHertz(int index)
{
    return 780 - std::abs(650 - 6 * index);
}

struct Wav {
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    std::vector<std::int16_t> samples;  // the first channel
};

// Reads a little-endian number of up to four bytes, highest byte first: 44 AC in hex becomes
// 0xAC44 = 44100. Reading past the end throws, because of at().
std::uint32_t little(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The data chunk is taken to the end of the file, whatever its header says.
std::optional<Wav> readWav(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
    Wav wav;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = little(bytes, at + 4, 4);
        // The bit depth is the last field read and ends 24 bytes after the start of the chunk,
        // which is what the bound makes sure of.
        if (id == "fmt " && at + 24 <= bytes.size()) {
            wav.channels = little(bytes, at + 10, 2);
            wav.rate = little(bytes, at + 12, 4);
            wav.bits = little(bytes, at + 22, 2);
        } else if (id == "data") {
            // A data chunk ahead of the format chunk ends here too, since bits is still 0. Zero
            // channels would make the frame size 0 and the loop below endless.
            if (wav.bits != 16 || wav.channels == 0) return {};
            const std::size_t frame = 2 * wav.channels;
            for (std::size_t s = at + 8; s + frame <= bytes.size(); s += frame)
                wav.samples.push_back(static_cast<std::int16_t>(little(bytes, s, 2)));
            return wav;
        }
        // Chunks are padded to an even length: one of size 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Standard error into a file for as long as it lives.
class StderrCapture {
public:
    explicit StderrCapture(std::filesystem::path path)
        : path_(std::move(path))
    {
        // Whatever is still buffered belongs to the old stderr and has to leave before the
        // descriptor changes.
        std::fflush(stderr);
        saved_ = dup(2);
        const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture first, so that the file is complete; later output goes to the real stderr
    // again.
    std::string text()
    {
        restore();
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    // Runs from text() and again from the destructor; the -1 left in saved_ turns the second call
    // into a no-op.
    void restore()
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::filesystem::path path_;
    int saved_ = -1;
};

// alsa-lib reads its configuration from $HOME/.asoundrc, so each test gets
// a home of its own with the default PCM it needs.
class AlsaSpeakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Inside this if, home is the old value and hides the member of the same name; the line
        // after it uses the temporary folder.
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        setenv("HOME", home.str().c_str(), 1);
    }
    void TearDown() override
    {
        // The optional keeps a HOME that was not set apart from an empty one, so the environment
        // ends up as it was.
        if (savedHome_) setenv("HOME", savedHome_->c_str(), 1);
        else unsetenv("HOME");
        // The next test reads its own configuration afresh.
        snd_config_update_free_global();
    }
    void defaultPcm(const std::string& definitions) { home.write(".asoundrc", definitions); }
    std::filesystem::path wavPath() const { return home.path() / "captured.wav"; }
    // The plug layer converts whatever format the speaker asks for, the file layer writes it down
    // and the null device swallows it. Rate and channels are therefore read from the WAV header
    // and not assumed.
    void captureToWav()
    {
        defaultPcm("pcm.!default { type plug; slave.pcm \"capture\" }\n"
                   "pcm.capture { type file; slave.pcm \"null\"; file \"" +
                   wavPath().string() + "\"; format \"wav\" }\n");
    }
    void defaultThatDoesNotOpen() { defaultPcm("pcm.!default { type hw; card 97; device 0 }\n"); }

    // The wrong-answer banner on a fake terminal, timed by the real clock and
    // played by the speaker; returns the wall time it took.
    double runWrongBanner(AlsaSpeaker& speaker)
    {
        Console console(platform.terminal, clock, platform.random, speaker);
        const double start = clock.steadySeconds();
        showWrongBanner(console);
        const double seconds = clock.steadySeconds() - start;
        EXPECT_TRUE(testing::textAt(platform.terminal.shown, 8, 28, " LEIDER     F A L S C H !"));
        return seconds;
    }

    TempDir home;
    // Has to stand before clock, which is constructed from its waiter.
    testing::FakePlatform platform;
    SystemClock clock{platform.waiter};

private:
    std::optional<std::string> savedHome_;
};

// For the banner, nominal is 3.577 + 0.150 = 3.727 s, so anything from there up to about 8.45 s
// passes.
void expectNominalTime(double measured, double nominal)
{
    // Never shorter; longer only on a machine far too busy to matter.
    EXPECT_GE(measured, nominal - 1e-6);
    EXPECT_LT(measured, 2 * nominal + 1.0);
}

TEST_F(AlsaSpeakerTest, WrongAnswerSweepIsPlayedWholeAndInTime)
{
    captureToWav();
    StderrCapture errors(home.path() / "stderr.txt");
    double seconds = 0;
    {
        // The inner scope destroys the speaker before the checks, so messages from its shutdown
        // are caught as well and the WAV is read after the device is done with.
        AlsaSpeaker speaker;
        ASSERT_TRUE(speaker.waitForDevice(10s)) << "the capturing default PCM did not open";
        seconds = runWrongBanner(speaker);
    }
    EXPECT_EQ(errors.text(), "");
    expectNominalTime(seconds, sweepSeconds + bannerPauseSeconds);

    const std::optional<Wav> wav = readWav(wavPath());
    ASSERT_TRUE(wav) << "no 16-bit WAV at " << wavPath();
    ASSERT_GT(wav->rate, 0u);
    const std::vector<std::int16_t>& s = wav->samples;
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, s.end()) << "only silence captured (" << s.size() << " samples)";
    // base() of the reverse iterator points one past the last non-zero sample, which makes [first,
    // last) a proper half-open range.
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; }).base();
    const std::span<const std::int16_t> sound(first, last);

    // One stretch: no silence inside it longer than a millisecond.
    std::size_t run = 0;
    std::size_t longestRun = 0;
    // Single zeros are normal where a wave crosses the axis, so runs are measured: 5, 0, 0, 7, 0
    // gives a longest run of 2.
    for (std::int16_t v : sound) longestRun = std::max(longestRun, run = v == 0 ? run + 1 : 0);
    EXPECT_LT(longestRun, wav->rate / 1000u);

    const double soundSeconds = static_cast<double>(sound.size()) / wav->rate;
    EXPECT_NEAR(soundSeconds, sweepSeconds, 0.02 * sweepSeconds);
    // Stricter than the 2 % above, which would let about four tones go missing: rounding to 217
    // leaves half a tone, some 8 ms.
    const long segments = std::lround(soundSeconds / sweepToneSeconds);
    ASSERT_EQ(segments, sweepTones);

    std::vector<double> hertz;
    for (long i = 0; i < segments; ++i) {
        // Multiplying before dividing makes each piece start where the previous one ended, and
        // rounding does not add up over the sweep.
        const std::size_t from = sound.size() * i / segments;
        const std::size_t to = sound.size() * (i + 1) / segments;
        hertz.push_back(testing::frequencyFromCrossings(sound.subspan(from, to - from), wav->rate));
        EXPECT_NEAR(hertz.back(), sweepHertz(static_cast<int>(i)), 2.0) << "segment " << i;
    }
    EXPECT_NEAR(hertz.front(), 130, 1.0);
    EXPECT_NEAR(*std::max_element(hertz.begin(), hertz.end()), 778, 2.0);
    EXPECT_NEAR(hertz.back(), 134, 1.0);
}

TEST_F(AlsaSpeakerTest, WithoutDeviceTheSweepIsSilentAndInTime)
{
    defaultThatDoesNotOpen();
    StderrCapture errors(home.path() / "stderr.txt");
    double seconds = 0;
    {
        AlsaSpeaker speaker;
        // False has to mean that opening failed; the banner must still take its full time
        // afterwards.
        EXPECT_FALSE(speaker.waitForDevice(10s)) << "a default PCM on a card that is not there opened";
        seconds = runWrongBanner(speaker);
    }
    EXPECT_EQ(errors.text(), "");
    expectNominalTime(seconds, sweepSeconds + bannerPauseSeconds);
}

// Virtual time that oversleeps every sleep a little, as a real one does.
class DrowsyClock : public testing::FakeClock {
public:
    // Every sleep ends half a millisecond late, however short it was.
    void sleepMilliseconds(double ms) override { now += ms / 1000.0 + oversleep; }
    static constexpr double oversleep = 0.0005;
};

TEST_F(AlsaSpeakerTest, TonesKeepTheirPaceOnTheProgramsClock)
{
    // A run of tones makes up for late wake-ups and takes its nominal sum;
    // a tone called after a pause lasts its own length. The time is the
    // console's: the speaker only starts each tone.
    captureToWav();
    DrowsyClock virtualClock;
    AlsaSpeaker speaker;
    Console console(platform.terminal, virtualClock, platform.random, speaker);
    ASSERT_TRUE(speaker.waitForDevice(10s));
    for (int i = 0; i < sweepTones; ++i) console.tone(sweepHertz(i), 0.3);
    // Just one oversleep is left over, that of the last tone. If lateness added up, 217 tones
    // would run 0.1085 s over.
    EXPECT_NEAR(virtualClock.now, sweepSeconds + DrowsyClock::oversleep, 1e-9);
    // After a gap of a second the next tone must not be shortened to catch up.
    virtualClock.now += 1.0;
    const double before = virtualClock.now;
    console.tone(170, 0.3);
    EXPECT_NEAR(virtualClock.now - before, sweepToneSeconds + DrowsyClock::oversleep, 1e-9);
}

}  // namespace
}  // namespace grammatikus
