#include "app/title_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "screen/frame.h"
#include "console/task_stopwatch.h"

namespace grammatikus {

namespace {

constexpr std::string_view name = "GRAMMATIKUS";

constexpr std::array<std::string_view, 5> description = {
    "Ein Programm zum Training der besonderen", "Schwierigkeiten in der deutschen Sprache",
    "Konzipiert für Schüler mit Schwierigkei-", "ten in der deutschen Grammatik, bzw. für",
    "Schüler fremdsprachlicher Herkunft.",
};

constexpr std::uint8_t blank = ' ';

// Each step draws a box two columns wider over the one before, so the box
// grows outwards from columns 40 and 41. Every step goes to the terminal,
// so that the growing is seen.
void growBox(Console& console, int top, int insideRows, int lastStep)
{
    for (int step = 0; step <= lastStep; ++step) {
        drawFrame(console.draw(), top, 40 - step, 2 * step, insideRows, doubleLine, blank);
        console.flush();
    }
}

}  // namespace

void showTitleScreen(Console& console, TitlePace pace)
{
    const bool waits = pace == TitlePace::AsShown;
    console.clearScreen();
    drawFrame(console.draw(), 1, 1, 78, 21, doubleLine, glyph::darkShade);
    console.locate(2, 1);
    console.printLine(frameRow(doubleLine, FrameRow::Inside, 78, blank));
    console.locate(3, 1);
    console.printLine(frameRow(doubleLine, FrameRow::Divider, 78, blank));

    console.setColour(15, 0);
    for (std::size_t n = 1; n <= name.size(); ++n) {
        console.locate(2, 16 + 4 * static_cast<int>(n));
        console.printLine(Cp437Text::fromUtf8(name.substr(n - 1, 1)));
        // Each letter is seen on its own, also without the wait.
        if (waits) pause(console, 400);
        else console.flush();
    }
    console.setColour(7, 0);

    growBox(console, 6, 7, 20);
    int row = 7;
    for (std::string_view line : description) {
        console.locate(row++, 21);
        console.printLine(Cp437Text::fromUtf8(line));
    }
    growBox(console, 19, 1, 30);
    console.locate(20, 12);
    console.printLine(" Version 1.3 (Mai.1992)"_cp437);

    if (!waits) {
        console.flush();
        return;
    }
    // Until the rounded seconds pass 3, that is for three and a half
    // seconds; asleep, not polling.
    TaskStopwatch stopwatch(console);
    stopwatch.restart();
    while (stopwatch.elapsedSeconds() <= 3) {
        const double left = 3.5 - stopwatch.elapsed();
        console.sleepMilliseconds(std::max(1.0, std::ceil(left * 1000.0)));
    }
}

}  // namespace grammatikus
