/*
 * Shapes the pair of texts a wrong answer is shown with, and plays the verdict screens. The
 * builders give the correct and the given text the same form, so the pupil can compare them line
 * by line. The screens draw first, then sound, then pause.
 */
#include "evaluation/verdicts.h"

#include <cstdlib>

#include "screen/frame.h"

namespace grammatikus {

WrongAnswer articleWrongAnswer(const Cp437Text& correctArticle, const Cp437Text& noun, const Cp437Text& answer)
{
    return {correctArticle + " "_cp437 + noun, answer + " "_cp437 + noun};
}

WrongAnswer plainWrongAnswer(const Cp437Text& correct, const Cp437Text& answer)
{
    return {correct, answer};
}

WrongAnswer comparisonWrongAnswer(const Cp437Text& correctSecond, const Cp437Text& correctThird,
                                  const Cp437Text& givenSecond, const Cp437Text& givenThird)
{
    return {correctSecond + ", "_cp437 + correctThird, givenSecond + ", "_cp437 + givenThird};
}

void drawShadedBox(Console& console, int topRow)
{
    // Callers write their text at topRow + 2, the middle of the three inner rows.
    drawFrame(console.draw(), topRow, 25, 30, 3, doubleLine, glyph::lightShade);
}

void showRightAnswer(Console& console)
{
    console.clearScreen();
    // The two texts cross: one moves from column 3 to 69, the other from 67 to 1, while the tone
    // climbs from 350 to 5850.
    for (int i = 1; i <= 23; ++i) {
        console.locate(i, 3 * i);
        console.printLine("RICHTIG !"_cp437);
        console.locate(i, 70 - 3 * i);
        console.printLine("RICHTIG !"_cp437);
        console.tone(250.0 * i + 100.0, 0.1);
    }
    pause(console, 400);
}

void showWrongBanner(Console& console)
{
    console.clearScreen();
    drawShadedBox(console, 6);
    console.locate(8, 28);
    console.setColour(31, 0);
    console.printLine(" LEIDER     F A L S C H !"_cp437);
    console.setColour(7, 0);
    // The absolute value makes the tone rise and fall: 130 at the start, 778 at v = 2, 134 at the
    // end.
    for (int v = 650; v >= -646; v -= 6) console.tone(780 - std::abs(v), 0.3);
    pause(console, 150);
}

void showWrongAnswer(Console& console, const WrongAnswer& wrong)
{
    // Comes first because the banner clears the screen; the answers go on the rows below its box.
    showWrongBanner(console);
    console.locate(16, 5);
    console.print("Das richtige Ergebnis lautet:   "_cp437);
    console.setColour(15, 0);
    console.print(wrong.correct);
    console.setColour(7, 0);
    pause(console, 150);
    console.locate(18, 5);
    console.print("Du hattest als Antwort:         "_cp437);
    console.print(wrong.given);
    console.locate(21, 37);
    console.printLine("- Taste -"_cp437);
    console.waitKey();
}

}  // namespace grammatikus
