#include "exercises/comparison_exercise.h"

#include "exercises/exercise_screen.h"

namespace grammatikus {

Outcome runComparisonTask(Console& console, const Entry& entry, ExerciseState& /*state*/)
{
    drawTaskBox(console, 2);
    console.locate(6, 26);
    console.printLine("Steigere folgendes Adjektiv !"_cp437);
    const Cp437Text& baseForm = entry.item(1);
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
    const Cp437Text& correctSecond = entry.item(2);
    const Cp437Text& correctThird = entry.item(3);
    const bool right = second + third == correctSecond + correctThird;
    // One answer of both forms, judged together as above.
    return Outcome::judged({baseForm, correctSecond + ", "_cp437 + correctThird, second + ", "_cp437 + third, right},
                           comparisonWrongAnswer(correctSecond, correctThird, second, third));
}

}  // namespace grammatikus
