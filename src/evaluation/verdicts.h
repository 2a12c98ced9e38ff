#pragma once

#include "console/console.h"
#include "trainer/trainer.h"

namespace grammatikus {

// What a wrong-answer screen shows: the correct answer (bright) and the
// pupil's answer (grey), each already in the shape of its exercise.
struct WrongAnswer {
    Cp437Text correct;
    Cp437Text given;
};

WrongAnswer articleWrongAnswer(const Cp437Text& correctArticle, const Cp437Text& noun, const Cp437Text& answer);
// Singular/plural and the plain exercises show the texts unchanged.
WrongAnswer plainWrongAnswer(const Cp437Text& correct, const Cp437Text& answer);
WrongAnswer comparisonWrongAnswer(const Cp437Text& correctSecond, const Cp437Text& correctThird,
                                  const Cp437Text& givenSecond, const Cp437Text& givenThird);

void showRightAnswer(Trainer& trainer);
void showWrongBanner(Trainer& trainer);
void showWrongAnswer(Trainer& trainer, const WrongAnswer& wrong);

// Updates the percentage and moves the task loop on; the loop decides what follows.
void endTask(Trainer& trainer);

void drawShadedBox(Console& console, int topRow);
// One step is a millisecond.
void pause(Console& console, int steps);

}  // namespace grammatikus
