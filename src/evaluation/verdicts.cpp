#include "evaluation/verdicts.h"

#include <cmath>
#include <cstdlib>

#include "console/box_line.h"
#include "console/cp437.h"

namespace grammatikus {

WrongAnswer articleWrongAnswer(const std::string& correctArticle, const std::string& noun, const std::string& answer)
{
    return {correctArticle + " " + noun, answer + " " + noun};
}

WrongAnswer plainWrongAnswer(const std::string& correct, const std::string& answer)
{
    return {correct, answer};
}

WrongAnswer comparisonWrongAnswer(const std::string& correctSecond, const std::string& correctThird,
                                  const std::string& givenSecond, const std::string& givenThird)
{
    return {correctSecond + ", " + correctThird, givenSecond + ", " + givenThird};
}

void drawShadedBox(Console& console, int topRow)
{
    console.locate(topRow, 25);
    console.printLine(boxLine('\xC9', 30, '\xCD', '\xBB'));
    for (int row = topRow + 1; row <= topRow + 3; ++row) {
        console.locate(row, 25);
        console.printLine(boxLine('\xBA', 30, '\xB0', '\xBA'));
    }
    console.locate(topRow + 4, 25);
    console.printLine(boxLine('\xC8', 30, '\xCD', '\xBC'));
}

void pause(Console& console, int steps)
{
    console.sleepMilliseconds(steps);
}

void showRightAnswer(Trainer& trainer)
{
    Console& console = trainer.console;
    console.clearScreen();
    trainer.score.right += 1;
    for (int i = 1; i <= 23; ++i) {
        console.locate(i, 3 * i);
        console.printLine("RICHTIG !");
        console.locate(i, 70 - 3 * i);
        console.printLine("RICHTIG !");
        console.tone(250.0 * i + 100.0, 0.1);
    }
    pause(console, 400);
}

void showWrongBanner(Trainer& trainer)
{
    Console& console = trainer.console;
    console.clearScreen();
    drawShadedBox(console, 6);
    console.locate(8, 28);
    console.setColour(31, 0);
    console.printLine(" LEIDER     F A L S C H !");
    console.setColour(7, 0);
    trainer.score.wrong += 1;
    for (int v = 650; v >= -646; v -= 6) console.tone(780 - std::abs(v), 0.3);
    pause(console, 150);
}

void showWrongAnswer(Trainer& trainer, const WrongAnswer& wrong)
{
    Console& console = trainer.console;
    showWrongBanner(trainer);
    console.locate(16, 5);
    console.print("Das richtige Ergebnis lautet:   ");
    console.setColour(15, 0);
    console.print(wrong.correct);
    console.setColour(7, 0);
    pause(console, 150);
    console.locate(18, 5);
    console.print("Du hattest als Antwort:         ");
    console.print(wrong.given);
    console.locate(21, 37);
    console.printLine("- Taste -");
    console.waitKey();
}

void endTask(Trainer& trainer)
{
    ScoreBoard& score = trainer.score;
    score.percentRight = std::floor(score.right * 100.0f / score.tasks);
    trainer.loop.taskNumber += 1;
}

}  // namespace grammatikus
