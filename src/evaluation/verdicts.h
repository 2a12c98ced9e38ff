#pragma once

#include "console/console.h"
#include "text/cp437.h"

namespace grammatikus {

// What a wrong-answer screen shows: the correct answer (bright) and the
// pupil's answer (grey), each already in the shape of its exercise.
struct WrongAnswer {
    Cp437Text correct;
    Cp437Text given;
    bool operator==(const WrongAnswer&) const = default;
};

WrongAnswer articleWrongAnswer(const Cp437Text& correctArticle, const Cp437Text& noun, const Cp437Text& answer);
// Singular/plural and the plain exercises show the texts unchanged.
WrongAnswer plainWrongAnswer(const Cp437Text& correct, const Cp437Text& answer);
WrongAnswer comparisonWrongAnswer(const Cp437Text& correctSecond, const Cp437Text& correctThird,
                                  const Cp437Text& givenSecond, const Cp437Text& givenThird);

// The verdict screens draw and sound; the score is the runner's.
void showRightAnswer(Console& console);
void showWrongBanner(Console& console);
void showWrongAnswer(Console& console, const WrongAnswer& wrong);

void drawShadedBox(Console& console, int topRow);

}  // namespace grammatikus
