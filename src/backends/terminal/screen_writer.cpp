#include "backends/terminal/screen_writer.h"

#include <algorithm>
#include <vector>

#include "text/cp437.h"

namespace grammatikus {

namespace {

constexpr int rows = Screen::rows;
constexpr int columns = Screen::columns;
// Beyond any cell's possible glyph: a cell nobody knows compares unequal to all.
constexpr char32_t unknownGlyph = 0xFFFFFFFF;
// A screen change of more cells than this is also tried on a cleared screen.
constexpr int manyChanges = 200;

static_assert(rows == Capabilities::rows && columns == Capabilities::columns);

std::size_t at(int row, int column)
{
    return static_cast<std::size_t>(row * columns + column);
}

// What a blank shows: its background, which reverse takes from the foreground.
struct BlankLook {
    int colour;
    bool reverse;
    bool bold;
    bool operator==(const BlankLook&) const = default;
};

BlankLook blankLook(const Pen& pen)
{
    if (pen.reverse) return {pen.foreground, true, pen.bold};
    return {pen.background, false, false};
}

bool writableWith(const ShownCell& cell, const Pen& pen)
{
    return cell.pen == pen || (cell.glyph == U' ' && blankLook(cell.pen) == blankLook(pen));
}

// The bytes from one pen to another; none known: from whatever the terminal had.
std::string penBytes(const std::optional<Pen>& current, const Pen& to, const Capabilities& caps)
{
    const auto attributes = [&](const Pen& from) {
        std::string bytes;
        if (to.bold && !from.bold) bytes += caps.bold;
        if (to.blink && !from.blink) bytes += caps.blink;
        if (to.reverse && !from.reverse) bytes += caps.reverse;
        if (to.foreground >= 0 && to.foreground != from.foreground)
            bytes += caps.foreground[static_cast<std::size_t>(to.foreground)];
        if (to.background >= 0 && to.background != from.background)
            bytes += caps.background[static_cast<std::size_t>(to.background)];
        return bytes;
    };
    if (current && *current == to) return {};
    std::string fresh = caps.resetAttributes + attributes(Pen{});
    if (!current) return fresh;
    const Pen& from = *current;
    // Terminfo has no way to end one attribute alone: only a reset does.
    const bool ends = (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse) ||
                      (from.foreground >= 0 && to.foreground < 0) || (from.background >= 0 && to.background < 0);
    if (ends) return fresh;
    std::string added = attributes(from);
    return added.size() <= fresh.size() ? added : fresh;
}

// Breaks a text at blanks into lines of at most width characters; a word
// longer than a line is cut.
std::vector<std::u32string> wrapWords(const std::u32string& text, int width)
{
    const auto limit = static_cast<std::size_t>(width < 1 ? 1 : width);
    std::vector<std::u32string> lines;
    std::u32string line;
    auto endLine = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(U' ', start);
        if (end == std::u32string::npos) end = text.size();
        std::u32string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > limit) endLine();
        while (word.size() > limit) {
            endLine();
            lines.push_back(word.substr(0, limit));
            word.erase(0, limit);
        }
        if (!line.empty()) line += U' ';
        line += word;
    }
    endLine();
    return lines;
}

std::string repeated(const std::string& step, int count)
{
    std::string bytes;
    if (step.empty()) return bytes;
    for (int i = 0; i < count; ++i) bytes += step;
    return bytes;
}

// The shortest of the ways that exist (non-empty ones; "" is a way only when `none` says so).
struct Shortest {
    std::optional<std::string> best;
    void offer(std::string bytes)
    {
        if (!best || bytes.size() < best->size()) best = std::move(bytes);
    }
    void offerIfAny(std::string bytes)
    {
        if (!bytes.empty()) offer(std::move(bytes));
    }
};

// The new screen as the terminal would show it, cell by cell when asked,
// and the rows to be brought up to date.
class Wanted {
public:
    Wanted(const Screen& screen, const Capabilities& caps)
        : screen_(screen)
        , caps_(caps)
    {
    }

    ShownCell at(int row, int column) const
    {
        const Cell& cell = screen_.at(row + 1, column + 1);
        ShownCell shown{cp437ToUnicode(cell.code), penOf(cell.attribute, caps_.colours)};
        // What the terminal cannot show is not there, so that pens compare as shown.
        if (caps_.bold.empty()) shown.pen.bold = false;
        if (caps_.blink.empty()) shown.pen.blink = false;
        if (caps_.reverse.empty()) shown.pen.reverse = false;
        return shown;
    }

    std::array<bool, rows> changed{};

private:
    const Screen& screen_;
    const Capabilities& caps_;
};

class Writer {
public:
    Writer(Display& display, const Capabilities& caps, const Wanted& wanted, std::string& out)
        : display_(display)
        , caps_(caps)
        , wanted_(wanted)
        , out_(out)
    {
    }

    // Starts from a blank screen in the look of `blank` (or the terminal's own
    // where an erase cannot give that look).
    void clearTo(const ShownCell& blank)
    {
        if (caps_.clearScreen.empty()) {
            // Every cell gets written.
            for (ShownCell& cell : display_.cells) cell.glyph = unknownGlyph;
            return;
        }
        setPen(erasePenFor(blankLook(blank.pen), blank.pen).value_or(Pen{}));
        out_ += caps_.clearScreen;
        display_.cells.fill({U' ', *display_.pen});
        display_.row = 0;
        display_.column = 0;
    }

    void changedRows()
    {
        for (int row = 0; row < rows; ++row)
            if (wanted_.changed[static_cast<std::size_t>(row)]) rowFrom(row, 0, true);
    }

    void placeCursor(int row, int column) { moveTo(row, column); }

    int changedCells() const
    {
        int count = 0;
        for (int row = 0; row < rows; ++row) {
            if (!wanted_.changed[static_cast<std::size_t>(row)]) continue;
            for (int column = 0; column < columns; ++column)
                if (!looksSame(display_.cells[at(row, column)], want(row, column))) ++count;
        }
        return count;
    }

private:
    ShownCell want(int row, int column) const { return wanted_.at(row, column); }

    void rowFrom(int row, int column, bool mayErase)
    {
        auto trail = mayErase ? erasableTrail(row) : std::nullopt;
        for (; column < columns; ++column) {
            if (looksSame(display_.cells[at(row, column)], want(row, column))) continue;
            if (row == rows - 1 && column == columns - 1 && caps_.autoMargin && !caps_.lastColumnWaits) {
                // That cell would scroll the whole screen up.
                continue;
            }
            // Weighed once a row, at the first change among the trailing blanks.
            if (trail && column >= trail->start) {
                if (tryErase(row, column, trail->pen)) return;
                trail.reset();
            }
            moveTo(row, column);
            put(row, column);
        }
    }

    struct Trail {
        int start;
        Pen pen;
    };

    // The blanks at the end of a row, when an erase can draw them.
    std::optional<Trail> erasableTrail(int row) const
    {
        if (caps_.eraseToLineEnd.empty()) return std::nullopt;
        const ShownCell last = want(row, columns - 1);
        if (last.glyph != U' ') return std::nullopt;
        const BlankLook look = blankLook(last.pen);
        int start = columns - 1;
        while (start > 0 && want(row, start - 1).glyph == U' ' && blankLook(want(row, start - 1).pen) == look) --start;
        const auto pen = erasePenFor(look, want(row, start).pen);
        if (!pen) return std::nullopt;
        return Trail{start, *pen};
    }

    // A pen whose erase leaves blanks of that look, the current one if it does.
    std::optional<Pen> erasePenFor(const BlankLook& look, const Pen& fallback) const
    {
        if (look.reverse) return std::nullopt;  // an erase never reverses
        if (look.colour >= 0 && !caps_.backColourErase) return std::nullopt;
        if (display_.pen && !display_.pen->reverse && display_.pen->background == look.colour) return display_.pen;
        if (look.colour < 0) return Pen{};
        Pen pen = fallback;
        pen.reverse = false;
        return pen;
    }

    // Erases from the cursor to the row's end when that is shorter than
    // writing what changed there.
    bool tryErase(int row, int column, const Pen& pen)
    {
        std::string erase = path(row, column) + penChange(pen) + caps_.eraseToLineEnd;
        Display copy = display_;
        std::string written;
        Writer scratch(copy, caps_, wanted_, written);
        scratch.rowFrom(row, column, false);
        if (erase.size() >= written.size()) return false;
        moveTo(row, column);
        setPen(pen);
        out_ += caps_.eraseToLineEnd;
        for (int c = column; c < columns; ++c) display_.cells[at(row, c)] = {U' ', pen};
        return true;
    }

    void put(int row, int column)
    {
        const ShownCell cell = want(row, column);
        if (!display_.pen || !writableWith(cell, *display_.pen)) setPen(cell.pen);
        appendUtf8(out_, cell.glyph);
        display_.cells[at(row, column)] = {cell.glyph, *display_.pen};
        ++display_.column;
        if (display_.column == columns && caps_.autoMargin && !caps_.lastColumnWaits) {
            // Moved on to the next row, or scrolled: not ours to guess.
            display_.row = -1;
            display_.column = -1;
        }
    }

    std::string penChange(const Pen& to) const { return penBytes(display_.pen, to, caps_); }

    void setPen(const Pen& to)
    {
        out_ += penChange(to);
        display_.pen = to;
    }

    std::optional<std::string> horizontal(int row, int from, int to) const
    {
        if (from == to) return std::string{};
        Shortest way;
        way.offerIfAny(caps_.toColumn(to));
        const int n = to > from ? to - from : from - to;
        if (to > from) {
            way.offerIfAny(repeated(caps_.right, n));
            way.offerIfAny(caps_.rightBy(n));
            // Writing the cells on the way again, when they are in the current look.
            if (display_.pen) {
                std::string cells;
                int column = from;
                for (; column < to; ++column) {
                    const ShownCell cell = want(row, column);
                    if (!writableWith(cell, *display_.pen) || !looksSame(display_.cells[at(row, column)], cell)) break;
                    appendUtf8(cells, cell.glyph);
                }
                if (column == to) way.offer(cells);
            }
        } else {
            way.offerIfAny(repeated(caps_.left, n));
            way.offerIfAny(caps_.leftBy(n));
        }
        return way.best;
    }

    std::optional<std::string> vertical(int from, int to) const
    {
        if (from == to) return std::string{};
        Shortest way;
        way.offerIfAny(caps_.toRow(to));
        const int n = to > from ? to - from : from - to;
        if (to > from) {
            way.offerIfAny(repeated(caps_.down, n));
            way.offerIfAny(caps_.downBy(n));
        } else {
            way.offerIfAny(repeated(caps_.up, n));
            way.offerIfAny(caps_.upBy(n));
        }
        return way.best;
    }

    // The fewest bytes that take the cursor to the cell.
    std::string path(int row, int column) const
    {
        if (display_.row == row && display_.column == column) return {};
        Shortest way;
        way.offer(caps_.moveTo(row, column));
        if (row == 0 && column == 0) way.offerIfAny(caps_.home);
        if (display_.row >= 0 && display_.column >= 0) {
            const auto down = vertical(display_.row, row);
            if (down && display_.column < columns) {
                // Relative moves only from a cell: after the last column the
                // terminal's own rules for the next move differ.
                if (auto across = horizontal(row, display_.column, column)) way.offer(*down + *across);
            }
            if (down && !caps_.carriageReturn.empty()) {
                if (auto across = horizontal(row, 0, column)) way.offer(caps_.carriageReturn + *down + *across);
            }
        }
        return *way.best;
    }

    void moveTo(int row, int column)
    {
        out_ += path(row, column);
        display_.row = row;
        display_.column = column;
    }

    Display& display_;
    const Capabilities& caps_;
    const Wanted& wanted_;
    std::string& out_;
};

}  // namespace

bool looksSame(const ShownCell& a, const ShownCell& b)
{
    if (a.glyph != b.glyph) return false;
    if (a.glyph == U' ') return blankLook(a.pen) == blankLook(b.pen);
    return a.pen == b.pen;
}

namespace {

// The commonest blank of the screen: what a clear should leave.
ShownCell commonestBlank(const Screen& screen, const Capabilities& caps)
{
    std::array<int, 256> blanks{};
    for (int row = 1; row <= rows; ++row)
        for (const Cell& cell : screen.cellsOfRow(row))
            if (cell.code == 0 || cell.code == ' ') ++blanks[cell.attribute.value()];
    int commonest = 0;
    for (int value = 1; value < 256; ++value)
        if (blanks[static_cast<std::size_t>(value)] > blanks[static_cast<std::size_t>(commonest)]) commonest = value;
    const Attribute attribute =
        Attribute::fromColours((commonest & 15) + (commonest & 0x80 ? 16 : 0), (commonest >> 4) & 7);
    return {U' ', penOf(attribute, caps.colours)};
}

}  // namespace

std::string writeUpdate(Display& display, const Screen& wanted, bool cursorVisible, const Capabilities& caps)
{
    // Only the rows that differ from the screen written last are looked at:
    // a typed key changes one.
    Wanted want(wanted, caps);
    const bool whole = !display.known || !display.written;
    for (int row = 0; row < rows; ++row)
        want.changed[static_cast<std::size_t>(row)] =
            whole || !std::equal(wanted.cellsOfRow(row + 1).begin(), wanted.cellsOfRow(row + 1).end(),
                                 display.written->cellsOfRow(row + 1).begin());

    std::string out;
    if (display.cursorVisible.value_or(true) && !cursorVisible) {
        out += caps.hideCursor;
        display.cursorVisible = false;
    }

    if (!display.known) {
        // Whatever was there: start from the terminal's own look, then clear.
        out += caps.resetAttributes;
        display.pen = Pen{};
        display.known = true;
        Writer(display, caps, want, out).clearTo(commonestBlank(wanted, caps));
        Writer(display, caps, want, out).changedRows();
    } else if (Writer(display, caps, want, out).changedCells() > manyChanges) {
        // A new screen: from a cleared one it may well be shorter.
        want.changed.fill(true);
        Display cleared = display;
        std::string fromClear;
        Writer clearing(cleared, caps, want, fromClear);
        clearing.clearTo(commonestBlank(wanted, caps));
        clearing.changedRows();
        Display kept = display;
        std::string fromKept;
        Writer(kept, caps, want, fromKept).changedRows();
        if (fromClear.size() < fromKept.size()) {
            display = cleared;
            out += fromClear;
        } else {
            display = kept;
            out += fromKept;
        }
    } else {
        Writer(display, caps, want, out).changedRows();
    }
    display.written = wanted;

    if (cursorVisible) {
        const int column = wanted.cursorColumn() > columns ? columns : wanted.cursorColumn();
        Writer(display, caps, want, out).placeCursor(wanted.cursorRow() - 1, column - 1);
        if (!display.cursorVisible.value_or(false)) {
            out += caps.showCursor;
            display.cursorVisible = true;
        }
    }
    return out;
}

std::string writeNotice(Display& display, const std::u32string& text, int width, int height, const Capabilities& caps)
{
    std::string out;
    if (display.cursorVisible.value_or(true)) out += caps.hideCursor;
    // Grey on black like every other text; without an erase in colour only
    // the text itself can be.
    const Pen grey = penOf(Attribute::fromColours(7, 0), caps.colours);
    out += caps.resetAttributes;
    if (caps.backColourErase) out += penBytes(Pen{}, grey, caps);
    out += caps.clearScreen;
    if (!caps.backColourErase) out += penBytes(Pen{}, grey, caps);
    const auto lines = wrapWords(text, width);
    for (int row = 0; row < height && row < static_cast<int>(lines.size()); ++row) {
        if (row > 0) {
            if (!caps.down.empty() && !caps.carriageReturn.empty()) {
                out += caps.carriageReturn + caps.down;
            } else if (row < rows) {
                out += caps.moveTo(row, 0);
            } else {
                break;
            }
        }
        for (char32_t ch : lines[static_cast<std::size_t>(row)]) appendUtf8(out, ch);
    }
    display = Display{};
    display.pen = grey;
    display.cursorVisible = false;
    return out;
}

}  // namespace grammatikus
