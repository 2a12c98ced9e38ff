#include "exercises/article_exercise.h"

#include "evaluation/time_limit.h"
#include "evaluation/verdicts.h"
#include "exercises/entries.h"
#include "exercises/exercise_screen.h"

namespace grammatikus {

void runArticleTask(Trainer& trainer)
{
    Console& console = trainer.console;
    const std::size_t entry = drawEntry(trainer);
    trainer.stopwatch.restart();
    trainer.score.tasks += 1;
    drawTaskBox(console, 3);
    console.locate(6, 24);
    console.printLine(" Setze die fehlenden Artikel ein !");
    console.locate(8, 24);
    console.setColour(15, 0);
    console.printLine("          der - die - das         ");
    console.setColour(7, 0);
    const std::string& noun = trainer.wordList.item(2 * entry);
    console.locate(12, 40);
    console.print(noun);
    console.locate(12, 36);
    const std::string answer = console.inputText("");

    if (isTimeExceeded(trainer)) {
        showTimeExceeded(trainer);
        return;
    }
    const std::string& article = trainer.wordList.item(2 * entry - 1);
    if (answer == article) {
        showRightAnswer(trainer);
    } else {
        showWrongAnswer(trainer, articleWrongAnswer(article, noun, answer));
    }
}

}  // namespace grammatikus
