#include "exercises/comparison_exercise.h"

#include "exercises/exercise_screen.h"
#include "exercises/timed_task.h"

namespace grammatikus {

void runComparisonTask(Trainer& trainer, const Exercise& exercise)
{
    Console& console = trainer.console;
    const std::size_t base = 3 * beginTimedTask(trainer, exercise) - 2;
    drawTaskBox(console, 2);
    console.locate(6, 26);
    console.printLine("Steigere folgendes Adjektiv !"_cp437);
    const Cp437Text& baseForm = trainer.wordList.item(base);
    console.locate(8, centredColumn(baseForm));
    console.setColour(15, 0);
    console.printLine(baseForm);
    console.setColour(7, 0);
    console.locate(11, 28);
    const Cp437Text second = console.inputText("2.Form: "_cp437);
    console.locate(12, 28);
    const Cp437Text third = console.inputText("3.Form: "_cp437);

    // Joined before the comparison: where one form ends and the next begins
    // does not count, only the letters of both together.
    const Cp437Text& correctSecond = trainer.wordList.item(base + 1);
    const Cp437Text& correctThird = trainer.wordList.item(base + 2);
    judgeTimedAnswer(trainer, second + third == correctSecond + correctThird,
                     comparisonWrongAnswer(correctSecond, correctThird, second, third));
}

}  // namespace grammatikus
