/*
 * Runs a task on a pair of items: the first is shown, the second is compared with what the pupil
 * types. Both exercises differ just in their heading and its column, and neither uses the state.
 */
#include "exercises/pair_exercises.h"

#include "exercises/exercise_screen.h"

namespace grammatikus {

Outcome runPairTask(Console& console, const Entry& entry, const Cp437Text& heading, int headingColumn)
{
    drawTaskBox(console, 3);
    console.locate(6, headingColumn);
    console.printLine(heading);
    const Cp437Text& shown = entry.item(1);
    // The answer is typed four rows below the shown word's first letter.
    const int column = centredColumn(shown);
    console.locate(8, column);
    console.setColour(15, 0);
    console.printLine(shown);
    console.setColour(7, 0);
    console.locate(12, column);
    const Cp437Text answer = console.inputText({});

    const Cp437Text& correct = entry.item(2);
    // The comparison decides the verdict inside judged(). The wrong-answer text is built for a
    // right answer too; the runner shows it only when the verdict is wrong and in time.
    return Outcome::judged({shown, correct, answer, answer == correct}, plainWrongAnswer(correct, answer));
}

Outcome runOppositesTask(Console& console, const Entry& entry, ExerciseState& /*state*/)
{
    return runPairTask(console, entry, " Wie heißt der Gegensatz zu :"_cp437, 26);
}

Outcome runSpellingTask(Console& console, const Entry& entry, ExerciseState& /*state*/)
{
    return runPairTask(console, entry, " Wie könnte dieses Wort wohl richtig heißen ? "_cp437, 17);
}

}  // namespace grammatikus
