/*
 * Lays the score out as a framed page in CP437 and converts such a page to UTF-8. Paper collects
 * the text and tracks the column, which lets the report place its fields with tabs as on a screen.
 * buildReport writes strictly from top to bottom, since nothing already printed can be changed.
 */
#include "printing/report.h"

#include "screen/frame.h"
#include "score/score_fields.h"
#include "text/number_format.h"

namespace grammatikus {

namespace {

// The print head: tab and the line end behave on paper as on the screen,
// but a line is as long as its content (the printer wraps, if it must).
class Paper {
public:
    void print(const Cp437Text& text)
    {
        out_ += text;
        // CP437 has one byte for each character, so the size is also the number of columns.
        column_ += static_cast<int>(text.size());
    }
    void printLine(const Cp437Text& text = {})
    {
        print(text);
        out_ += "\r\n"_cp437;
        column_ = 1;
    }
    void printNumber(float value) { print(Cp437Text::fromBytes(formatNumber(value))); }
    void tab(int column)
    {
        // A column already passed is reached on the next line: a name of 41 characters from column
        // 5 ends with the head at 46, so tab(45) breaks the line.
        if (column_ > column) printLine();
        if (column_ < column) print(Cp437Text::repeated(' ', column - column_));
    }
    const Cp437Text& text() const { return out_; }

private:
    Cp437Text out_;
    int column_ = 1;
};

const Cp437Text margin = Cp437Text::repeated(glyph::boxInside, 2);
const Cp437Text edge = Cp437Text::repeated(singleLine.vertical, 1);

Cp437Text shade(int count)
{
    return Cp437Text::repeated(glyph::lightShade, count);
}

Cp437Text boxRow(FrameRow row)
{
    return margin + frameRow(singleLine, row, 72, glyph::lightShade);
}

}  // namespace

Cp437Text buildReport(const ScoreBoard& score, const Cp437Text& title, const Cp437Text& name,
                      const std::string& dateText)
{
    const auto part = [&](std::size_t from, std::size_t length) {
        // substr throws when it starts beyond the end, so a date that is too short gives empty
        // parts instead. "05-17-2024" yields 17, 05 and 2024.
        return Cp437Text::fromBytes(from < dateText.size() ? dateText.substr(from, length) : std::string{});
    };
    Paper paper;
    paper.tab(5);
    paper.print(name);
    paper.tab(45);
    paper.printLine("Übung  vom: "_cp437 + part(3, 2) + "."_cp437 + part(0, 2) + "."_cp437 + part(6, 4));
    paper.printLine(boxRow(FrameRow::Top));
    paper.printLine(boxRow(FrameRow::Inside));
    // The widths must fill the frame: 20 shades, 31 characters of text and 21 shades make the 72
    // columns between the edges.
    paper.printLine(margin + edge + shade(20) + "DEIN AKTUELLER LEISTUNGSSTAND !"_cp437 + shade(21) + edge);
    paper.printLine(boxRow(FrameRow::Inside));

    paper.print(margin + edge + shade(6));
    for (std::size_t i = 0; i < scoreLineFields; ++i) {
        const ScoreField& field = scoreFields[i];
        paper.tab(field.paperColumn);
        paper.print(Cp437Text::fromUtf8(field.resultLabel));
        paper.printNumber(score.*field.value);
    }
    paper.printLine(shade(11) + edge);

    paper.printLine(boxRow(FrameRow::Inside));
    paper.printLine(boxRow(FrameRow::Inside));
    paper.print(margin + edge + shade(8));
    paper.tab(13);
    paper.printNumber(score.percentRight);
    paper.tab(21);
    // From column 21, 42 characters and 13 shades put the edge in column 76, under that of the
    // title row. The tab before it keeps this so for numbers of up to 8 characters.
    paper.printLine("% aller Aufgaben hast du richtig gelöst ! "_cp437 + shade(13) + edge);
    paper.printLine(boxRow(FrameRow::Inside));
    paper.printLine(boxRow(FrameRow::Bottom));
    paper.tab(15);
    paper.printLine("Trainierte Übung:   "_cp437 + title);
    for (int i = 0; i < 10; ++i) paper.printLine();
    return paper.text();
}

std::string paperText(const Cp437Text& job)
{
    std::string utf8;
    // Just an estimate: frame characters take three bytes in UTF-8, and the string grows if
    // needed.
    utf8.reserve(job.size() * 2);
    for (std::size_t i = 0; i < job.size(); ++i) {
        const std::uint8_t code = job[i];
        if (code == '\r' || code == '\n') {
            utf8.push_back(static_cast<char>(code));
        } else {
            appendUtf8(utf8, cp437ToUnicode(code));
        }
    }
    return utf8;
}

}  // namespace grammatikus
