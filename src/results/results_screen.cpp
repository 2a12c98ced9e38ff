/*
 * Shows a run's score in a shaded box, asks whether to print it, and goes on asking until the
 * pupil declines or a printout succeeds. Each pass of the loop draws the whole screen again, so a
 * message below the box lasts only if it is drawn again too. The reason of a failed print is
 * therefore carried over into the next pass and shown above the question on row 21.
 */
#include "results/results_screen.h"

#include <string_view>
#include <utility>

#include "screen/frame.h"
#include "printing/report.h"
#include "score/score_fields.h"

namespace grammatikus {

namespace {

void drawResults(Console& console, const ScoreBoard& score, const Cp437Text& title)
{
    console.clearScreen();
    console.textMode();
    // Three empty lines and the heading take rows 1 to 4, so the top edge lands on row 5 and the
    // loop below counts real screen rows.
    for (int i = 0; i < 3; ++i) console.printLine();
    console.printLine("                            Ü B U N G S E N D E !"_cp437);
    const Cp437Text margin = Cp437Text::repeated(glyph::boxInside, 2);
    console.printLine(margin + frameRow(singleLine, FrameRow::Top, 72, glyph::lightShade));
    for (int row = 6; row <= 15; ++row) {
        console.printLine(margin + frameRow(singleLine, FrameRow::Inside, 72, glyph::lightShade));
    }
    console.printLine(margin + frameRow(singleLine, FrameRow::Bottom, 72, glyph::lightShade));

    // The texts are written over the shading, so the box has to be drawn first.
    console.locate(7, 24);
    console.printLine("Dein aktueller Leistungsstand !"_cp437);
    console.locate(10, 10);
    for (std::size_t i = 0; i < scoreLineFields; ++i) {
        if (i > 0) console.spaces(5);
        console.print(Cp437Text::fromUtf8(scoreFields[i].resultLabel));
        console.printNumber(score.*scoreFields[i].value);
    }
    console.printLine();
    console.locate(12, 18);
    console.setColour(31, 0);
    console.printNumber(score.percentRight);
    console.setColour(7, 0);
    console.printLine("% aller Aufgaben hast du richtig gelöst !"_cp437);
    console.locate(14, 15);
    console.print("Trainierte Übung:    "_cp437);
    console.printLine(title);
}

// Two rows under the box, clipped so that the prompt below stays clear.
void showPrintFailure(Console& console, const std::string& reason)
{
    // Cut after the conversion, when one byte is one screen cell: 72 cells from column 8 end at
    // column 79, and no row wraps.
    const auto clipped = [](std::string_view utf8) {
        std::string bytes = Cp437Text::fromUtf8(utf8).bytes();
        if (bytes.size() > 72) bytes.resize(72);
        return Cp437Text::fromBytes(std::move(bytes));
    };
    console.locate(18, 8);
    console.printLine(clipped("Drucken nicht möglich: " + reason));
    console.locate(19, 8);
    console.printLine(clipped("Antworte N, um ohne Ausdruck weiterzumachen."));
}

// A slow print server must not look like a hung program. The note takes
// the rows of an earlier failure, which no longer holds.
void showPrinting(Console& console)
{
    console.locate(18, 8);
    console.print("Der Ausdruck ist unterwegs zum Drucker ..."_cp437);
    // The note's 42 characters and these 31 blanks overwrite 73 cells, enough for the 72 a failure
    // text may fill.
    console.spaces(31);
    console.locate(19, 8);
    console.spaces(72);
    console.flush();
}

}  // namespace

std::optional<std::string> printReport(Console& console, Printer& printer, const ScoreBoard& score,
                                       const Cp437Text& title, const Cp437Text& name)
{
    return printer.print(buildReport(score, title, name, console.dateText()));
}

void showResults(Console& console, Printer& printer, const ScoreBoard& score, const Cp437Text& title,
                 const RunWatch& watch, int choice)
{
    std::optional<std::string> failure;
    for (;;) {
        watch.reached(Whereabouts::Results, choice);
        drawResults(console, score, title);
        if (failure) showPrintFailure(console, *failure);
        console.locate(21, 8);
        const Cp437Text answer = console.inputText("Drucken (J/N)"_cp437);
        if (answer == "n"_cp437 || answer == "N"_cp437) break;
        // Any other input, an empty line included, drops the old failure and asks again.
        if (answer != "j"_cp437 && answer != "J"_cp437) {
            failure.reset();
            continue;
        }
        watch.reached(Whereabouts::Print, choice);
        const Cp437Text name = console.inputText("Gib bitte Deinen Namen ein:"_cp437);
        showPrinting(console);
        failure = printReport(console, printer, score, title, name);
        // No reason means the report was printed; otherwise the next pass shows the reason, and a
        // new attempt asks for the name again.
        if (!failure) break;
    }
}

}  // namespace grammatikus
