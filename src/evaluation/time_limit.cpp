/*
 * Decides whether a task overran its allowance and shows the alarm for it. Both parts only read
 * the same stopwatch: one compares its whole seconds, the other prints its text beside the
 * allowance.
 */
#include "evaluation/time_limit.h"

#include "evaluation/verdicts.h"

namespace grammatikus {

bool isTimeExceeded(float secondsPerTask, const TaskStopwatch& stopwatch)
{
    // Equal is still in time. With 30 allowed, 30.4 measured seconds count as 30 and pass, while
    // 30.5 count as 31 and exceed.
    return static_cast<double>(secondsPerTask) < static_cast<double>(stopwatch.elapsedSeconds());
}

void showTimeExceeded(Console& console, const TaskStopwatch& stopwatch, float secondsPerTask)
{
    console.clearScreen();
    drawShadedBox(console, 10);
    console.locate(12, 31);
    console.setColour(31, 0);
    console.printLine("ZEITÜBERSCHREITUNG !"_cp437);
    console.setColour(7, 0);
    for (int i = 0; i < 50; ++i) {
        console.tone(170, 0.3);
        pause(console, 25);
    }
    console.locate(18, 22);
    console.print("Du hast  "_cp437);
    console.print(Cp437Text::fromBytes(stopwatch.elapsedText()));
    console.printLine("  Sekunden gebraucht"_cp437);
    console.locate(20, 22);
    console.print("Erlaubt waren "_cp437);
    console.printNumber(secondsPerTask);
    console.printLine(" Sekunden"_cp437);
    console.locate(23, 34);
    console.printLine("- Taste -"_cp437);
    console.waitKey();
}

}  // namespace grammatikus
