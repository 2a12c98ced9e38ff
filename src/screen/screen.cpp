/*
 * Keeps the cells, cursor and colours of the text screen. Text passes through put one code at a
 * time, which wraps through lineEnd, and that scrolls on the last row.
 */
#include "screen/screen.h"

#include <algorithm>

namespace grammatikus {

void Screen::clear()
{
    // The scroll count is left as it is.
    cells_.fill(Cell{32, attribute_.withoutBlink()});
    row_ = 1;
    column_ = 1;
}

void Screen::locate(int row, int column)
{
    row_ = clampRow(row);
    column_ = clampColumn(column);
}

void Screen::setColours(int foreground, int background)
{
    attribute_ = Attribute::fromColours(foreground, background);
}

void Screen::put(std::uint8_t code)
{
    if (column_ > columns) lineEnd();
    cells_[index(row_, column_)] = Cell{code, attribute_};
    ++column_;  // may stand at 81: the wrap waits for the next character
}

void Screen::write(const Cp437Text& text)
{
    for (char c : text.bytes()) put(static_cast<std::uint8_t>(c));
}

void Screen::lineEnd()
{
    column_ = 1;
    if (row_ < rows) {
        ++row_;
    } else {
        scrollUp();
    }
}

void Screen::scrollUp()
{
    // Source and target overlap, which a forward copy allows because the target starts first.
    std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns, cells_.end(), Cell{32, attribute_.withoutBlink()});
    ++scrolls_;
}

}  // namespace grammatikus
