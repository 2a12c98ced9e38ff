#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screen/attribute.h"
#include "text/cp437.h"

namespace grammatikus {

// The 25 x 80 text screen as pure data, with the printing rules: a character
// after column 80 goes to the next row, a line end after exactly 80
// characters moves down one row only, and a line end on row 25 scrolls.
class Screen {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    // Every cell blank in the current colours (no blink), cursor home.
    void clear();
    // Out-of-range positions clamp to the screen.
    void locate(int row, int column);
    void setColours(int foreground, int background);
    void put(std::uint8_t code);
    void write(const Cp437Text& text);
    void lineEnd();

    int cursorRow() const { return row_; }
    // 81 right after the 80th column was written: the wrap is still pending.
    int cursorColumn() const { return column_; }
    Attribute attribute() const { return attribute_; }

    const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
    // The 80 cells of a row (1 to 25, clamped), for comparing whole rows.
    std::span<const Cell, columns> cellsOfRow(int row) const
    {
        return std::span<const Cell, columns>(&cells_[index(row, 1)], columns);
    }
    void set(int row, int column, Cell cell) { cells_[index(row, column)] = cell; }
    // How often the screen has scrolled; lets the line editor find cells again.
    std::uint32_t scrollCount() const { return scrolls_; }

    bool operator==(const Screen&) const = default;

private:
    static constexpr int clampRow(int row) { return row < 1 ? 1 : (row > rows ? rows : row); }
    static constexpr int clampColumn(int column) { return column < 1 ? 1 : (column > columns ? columns : column); }
    static std::size_t index(int row, int column)
    {
        return static_cast<std::size_t>((clampRow(row) - 1) * columns + (clampColumn(column) - 1));
    }
    void scrollUp();

    std::array<Cell, rows * columns> cells_{};
    int row_ = 1;
    int column_ = 1;
    Attribute attribute_{};
    std::uint32_t scrolls_ = 0;
};

}  // namespace grammatikus
