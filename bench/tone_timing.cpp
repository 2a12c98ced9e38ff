// How long the program's tone sequences take on the wall clock against their
// nominal sums: the wrong-answer sweep, the right-answer tones and the
// alarm, each through the silent speaker and the ALSA speaker with a device
// that captures to a file, a default that does not open, and this machine's
// own default.
#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "backends/alsa_speaker.h"
#include "backends/system_backends.h"
#include "console/console.h"

using namespace grammatikus;
using namespace std::chrono_literals;

namespace {

constexpr double tick = 1.0 / ticksPerSecond;

struct Sequence {
    const char* name;
    double nominal;
    std::function<void(Console&)> play;
};

// As the screens play them: tones and pauses through the console.
const Sequence sequences[] = {
    {"sweep (217 x 0.3 ticks)", 217 * 0.3 * tick,
     [](Console& console) {
         for (int v = 650; v >= -646; v -= 6) console.tone(780 - std::abs(v), 0.3);
     }},
    {"right answer (23 x 0.1 ticks)", 23 * 0.1 * tick,
     [](Console& console) {
         for (int i = 1; i <= 23; ++i) console.tone(250.0 * i + 100.0, 0.1);
     }},
    {"alarm (50 x (0.3 ticks + 25 ms))", 50 * (0.3 * tick + 0.025),
     [](Console& console) {
         for (int i = 0; i < 50; ++i) {
             console.tone(170, 0.3);
             console.sleepMilliseconds(25);
         }
     }},
};

// Nothing to show and no keys: the sequences never ask for one.
class NoTerminal : public Terminal {
public:
    void present(const Screen&, bool) override { }
    std::optional<Key> readKey(int) override { std::abort(); }
};

void measure(const char* label, Speaker& speaker, Clock& clock)
{
    NoTerminal terminal;
    SystemRandom random;
    Console console(terminal, clock, random, speaker);
    for (const Sequence& sequence : sequences) {
        // The screens pause between sequences; each starts afresh.
        clock.sleepMilliseconds(300);
        const double start = clock.steadySeconds();
        sequence.play(console);
        const double measured = clock.steadySeconds() - start;
        std::printf("%-38s %-33s %8.4f s %8.4f s %+7.2f %%\n", label, sequence.name, sequence.nominal, measured,
                    (measured / sequence.nominal - 1.0) * 100.0);
    }
}

// alsa-lib reads $HOME/.asoundrc; each run reads its configuration afresh.
void useHome(const std::string& home)
{
    setenv("HOME", home.c_str(), 1);
    snd_config_update_free_global();
}

void measureAlsa(const char* label, Clock& clock)
{
    AlsaSpeaker speaker;
    const bool heard = speaker.waitForDevice(5s);
    std::string text = std::string(label) + (heard ? "" : " [silent]");
    measure(text.c_str(), speaker, clock);
}

}  // namespace

int main()
{
    const char* ownHome = std::getenv("HOME");
    const auto home = std::filesystem::temp_directory_path() / ("grammatikus-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const auto wav = home / "captured.wav";

    std::printf("%-38s %-33s %10s %10s %9s\n", "speaker", "sequence", "nominal", "measured", "diff");
    Waiter waiter;
    SystemClock clock(waiter);
    {
        SilentSpeaker speaker;
        measure("silent", speaker, clock);
    }

    std::ofstream(home / ".asoundrc") << "pcm.!default { type plug; slave.pcm \"capture\" }\n"
                                         "pcm.capture { type file; slave.pcm \"null\"; file \""
                                      << wav.string() << "\"; format \"wav\" }\n";
    useHome(home.string());
    measureAlsa("ALSA, file over null", clock);
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(wav, ignored);
    std::printf("  audio captured: %.3f s at 48 kHz mono (tones, cushions, tails)\n",
                bytes > 44 ? (bytes - 44) / 2.0 / 48000.0 : 0.0);

    std::ofstream(home / ".asoundrc") << "pcm.!default { type hw; card 97; device 0 }\n";
    useHome(home.string());
    measureAlsa("ALSA, default does not open", clock);

    if (ownHome != nullptr) {
        useHome(ownHome);
        measureAlsa("ALSA, this machine's default", clock);
    }
    std::filesystem::remove_all(home, ignored);
}
