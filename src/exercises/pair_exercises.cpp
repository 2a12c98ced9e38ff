#include "exercises/pair_exercises.h"

#include "exercises/exercise_screen.h"
#include "exercises/timed_task.h"

namespace grammatikus {

void runPairTask(Trainer& trainer, const Exercise& exercise, const Cp437Text& heading, int headingColumn)
{
    Console& console = trainer.console;
    const std::size_t entry = beginTimedTask(trainer, exercise);
    drawTaskBox(console, 3);
    console.locate(6, headingColumn);
    console.printLine(heading);
    const Cp437Text& shown = trainer.wordList.item(2 * entry - 1);
    // The answer is typed four rows below the shown word's first letter.
    const int column = centredColumn(shown);
    console.locate(8, column);
    console.setColour(15, 0);
    console.printLine(shown);
    console.setColour(7, 0);
    console.locate(12, column);
    const Cp437Text answer = console.inputText({});

    const Cp437Text& correct = trainer.wordList.item(2 * entry);
    judgeTimedAnswer(trainer, answer == correct, plainWrongAnswer(correct, answer));
}

void runOppositesTask(Trainer& trainer, const Exercise& exercise)
{
    runPairTask(trainer, exercise, " Wie heißt der Gegensatz zu :"_cp437, 26);
}

void runSpellingTask(Trainer& trainer, const Exercise& exercise)
{
    runPairTask(trainer, exercise, " Wie könnte dieses Wort wohl richtig heißen ? "_cp437, 17);
}

}  // namespace grammatikus
