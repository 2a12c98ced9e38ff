#pragma once

#include <string>

#include "console/console.h"
#include "trainer/trainer.h"

namespace grammatikus {

// What a wrong-answer screen shows: the correct answer (bright) and the
// pupil's answer (grey), each already in the shape of its exercise.
struct WrongAnswer {
    std::string correct;
    std::string given;
};

WrongAnswer articleWrongAnswer(const std::string& correctArticle, const std::string& noun, const std::string& answer);
// Singular/plural and the plain exercises show the texts unchanged.
WrongAnswer plainWrongAnswer(const std::string& correct, const std::string& answer);
WrongAnswer comparisonWrongAnswer(const std::string& correctSecond, const std::string& correctThird,
                                  const std::string& givenSecond, const std::string& givenThird);

void showRightAnswer(Trainer& trainer);
void showWrongBanner(Trainer& trainer);
void showWrongAnswer(Trainer& trainer, const WrongAnswer& wrong);

// Updates the percentage and moves the task loop on; the loop decides what follows.
void endTask(Trainer& trainer);

void drawShadedBox(Console& console, int topRow);
// One step is a millisecond.
void pause(Console& console, int steps);

}  // namespace grammatikus
