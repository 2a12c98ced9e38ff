/*
 * Runs one article task: shows the noun, reads the article typed in front of it and hands back the
 * judged answer together with the texts for the wrong-answer screen.
 */
#include "exercises/article_exercise.h"

#include "exercises/exercise_screen.h"

namespace grammatikus {

Outcome runArticleTask(Console& console, const Entry& entry, ExerciseState& /*state*/)
{
    drawTaskBox(console, 3);
    console.locate(6, 24);
    console.printLine(" Setze die fehlenden Artikel ein !"_cp437);
    console.locate(8, 24);
    console.setColour(15, 0);
    console.printLine("          der - die - das         "_cp437);
    console.setColour(7, 0);
    const Cp437Text& noun = entry.item(2);
    console.locate(12, 40);
    console.print(noun);
    // Typed over the noun from four columns to its left.
    console.locate(12, 36);
    // A three-letter article fills columns 36 to 38, so column 39 stays as the gap before the
    // noun.
    const Cp437Text answer = console.inputText({});

    const Cp437Text& article = entry.item(1);
    return Outcome::judged({noun, article, answer, answer == article}, articleWrongAnswer(article, noun, answer));
}

}  // namespace grammatikus
