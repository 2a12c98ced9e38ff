/*
 * Builds the score page as a string of CP437 bytes, row by row, through a small print head that
 * knows its column. Text with umlauts is converted before it is printed, because the head counts
 * bytes as columns. The frame closes only if the fixed widths of text and shading add up, so a
 * changed label needs its shading changed too.
 */
#include "results/report.h"

#include "console/box_line.h"
#include "console/cp437.h"
#include "console/number_format.h"

namespace grammatikus {

namespace {

// The print head: tab and the line end behave on paper as on the screen,
// but a line is as long as its content (the printer wraps, if it must).
class Paper {
public:
    void print(const std::string& text)
    {
        out_ += text;
        column_ += static_cast<int>(text.size());
    }
    void printLine(const std::string& text = {})
    {
        print(text);
        out_ += "\r\n";
        column_ = 1;
    }
    void printNumber(float value) { print(formatNumber(value)); }
    // The count must not be negative, as the cast would make it huge; tab calls this only when
    // there is a gap to fill.
    void repeat(int count, char code) { print(std::string(static_cast<std::size_t>(count), code)); }
    void tab(int column)
    {
        // Starts a new line when the column is already behind the head; being exactly there adds
        // nothing.
        if (column_ > column) printLine();
        if (column_ < column) repeat(column - column_, ' ');
    }
    const std::string& text() const { return out_; }

private:
    std::string out_;
    int column_ = 1;
};

const std::string margin = "\xFF\xFF";
const std::string plainRow = margin + boxLine('\xB3', 72, '\xB0', '\xB3');

}  // namespace

std::string buildReport(const ScoreBoard& score, const std::string& title, const std::string& name,
                        const std::string& dateText)
{
    const auto part = [&](std::size_t from, std::size_t length) {
        // Guards substr, which throws for a start past the end; an empty date leaves just the
        // dots.
        return from < dateText.size() ? dateText.substr(from, length) : std::string{};
    };
    Paper paper;
    paper.tab(5);
    paper.print(name);
    paper.tab(45);
    paper.printLine(toCp437("Übung  vom: ") + part(3, 2) + "." + part(0, 2) + "." + part(6, 4));
    paper.printLine(margin + boxLine('\xDA', 72, '\xC4', '\xBF'));
    paper.printLine(plainRow);
    paper.printLine(margin + "\xB3" + std::string(20, '\xB0') + "DEIN AKTUELLER LEISTUNGSSTAND !" +
                    std::string(21, '\xB0') + "\xB3");
    paper.printLine(plainRow);

    paper.print(margin + "\xB3" + std::string(6, '\xB0'));
    // Two margin columns, the edge and 6 shades already put the head at 10, so this adds no space.
    paper.tab(10);
    paper.print("AUFGABEN:");
    paper.printNumber(score.tasks);
    // The label ends in column 18, which leaves 6 characters for the number; a longer one would
    // push the next field to a new line.
    paper.tab(25);
    paper.print("RICHTIG:");
    paper.printNumber(score.right);
    paper.tab(39);
    paper.print("FALSCH:");
    paper.printNumber(score.wrong);
    paper.tab(53);
    paper.print("Z-Fehler:");
    paper.printNumber(score.timeErrors);
    // The number before this is not padded: with three characters it ends in column 64, and 11
    // shades bring the edge to 76 as in the title row.
    paper.printLine(std::string(11, '\xB0') + "\xB3");

    paper.printLine(plainRow);
    paper.printLine(plainRow);
    paper.print(margin + "\xB3" + std::string(8, '\xB0'));
    paper.tab(13);
    // Starts in column 13 and has 8 columns before the text at 21.
    paper.printNumber(score.percentRight);
    paper.tab(21);
    paper.printLine(toCp437("% aller Aufgaben hast du richtig gelöst ! ") + std::string(13, '\xB0') + "\xB3");
    paper.printLine(plainRow);
    paper.printLine(margin + boxLine('\xC0', 72, '\xC4', '\xD9'));
    paper.tab(15);
    paper.printLine(toCp437("Trainierte Übung:   ") + title);
    for (int i = 0; i < 10; ++i) paper.printLine();
    return paper.text();
}

}  // namespace grammatikus
