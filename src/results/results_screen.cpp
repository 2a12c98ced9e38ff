#include "results/results_screen.h"

#include "console/box_line.h"
#include "console/cp437.h"
#include "results/report.h"

namespace grammatikus {

namespace {

void drawResults(Trainer& trainer)
{
    Console& console = trainer.console;
    const ScoreBoard& score = trainer.score;
    console.clearScreen();
    console.textMode();
    for (int i = 0; i < 3; ++i) console.printLine();
    console.printLine(toCp437("                            Ü B U N G S E N D E !"));
    const std::string margin = "\xFF\xFF";
    console.printLine(margin + boxLine('\xDA', 72, '\xC4', '\xBF'));
    for (int row = 6; row <= 15; ++row) console.printLine(margin + boxLine('\xB3', 72, '\xB0', '\xB3'));
    console.printLine(margin + boxLine('\xC0', 72, '\xC4', '\xD9'));

    console.locate(7, 24);
    console.printLine("Dein aktueller Leistungsstand !");
    console.locate(10, 10);
    console.print("AUFGABEN:");
    console.printNumber(score.tasks);
    console.spaces(5);
    console.print("RICHTIG:");
    console.printNumber(score.right);
    console.spaces(5);
    console.print("FALSCH:");
    console.printNumber(score.wrong);
    console.spaces(5);
    console.print("Z-Fehler:");
    console.printNumber(score.timeErrors);
    console.printLine();
    console.locate(12, 18);
    console.setColour(31, 0);
    console.printNumber(score.percentRight);
    console.setColour(7, 0);
    console.printLine(toCp437("% aller Aufgaben hast du richtig gelöst !"));
    console.locate(14, 15);
    console.print(toCp437("Trainierte Übung:    "));
    console.printLine(trainer.settings.title);
}

// Two rows under the box, clipped so that the prompt below stays clear.
void showPrintFailure(Console& console, const std::string& reason)
{
    std::string text = toCp437("Drucken nicht möglich: " + reason);
    std::string more = toCp437("Antworte N, um ohne Ausdruck weiterzumachen.");
    for (auto* line : {&text, &more}) {
        if (line->size() > 72) line->resize(72);
    }
    console.locate(18, 8);
    console.printLine(text);
    console.locate(19, 8);
    console.printLine(more);
}

void leaveResults(Trainer& trainer)
{
    trainer.score.clear();
    trainer.settings.subChoice = 0;
    trainer.wordList.file.close();
}

}  // namespace

std::optional<std::string> printReport(Trainer& trainer, const std::string& name)
{
    return trainer.printer.print(buildReport(trainer.score, trainer.settings.title, name, trainer.console.dateText()));
}

void showResults(Trainer& trainer)
{
    Console& console = trainer.console;
    std::optional<std::string> failure;
    for (;;) {
        drawResults(trainer);
        if (failure) showPrintFailure(console, *failure);
        console.locate(21, 8);
        const std::string answer = console.inputText("Drucken (J/N)");
        if (answer == "n" || answer == "N") break;
        if (answer != "j" && answer != "J") {
            failure.reset();
            continue;
        }
        const std::string name = console.inputText("Gib bitte Deinen Namen ein:");
        failure = printReport(trainer, name);
        // Nothing is cleared while the report is not on paper.
        if (!failure) break;
    }
    leaveResults(trainer);
}

}  // namespace grammatikus
