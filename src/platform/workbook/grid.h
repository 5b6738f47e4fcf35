#pragma once
#include <QString>
#include <map>
#include <utility>

// The cells of one worksheet, addressed as the spreadsheet exports address
// them: "R" + row + "C" + column, both counted from 1 (CelleRC). The exports
// fill a Grid; a workbook writer (workbookfile.h) turns it into a file.

// CelleRC: the address of a cell, "R12C3" for row 12, column 3: decimal
// digits without spaces, signs or leading zeros.
QString CelleRC(int row, int column);

// The row and column of an address CelleRC makes; false for anything else
// ("R0C1", "r1c1", "R01C1", "A1", ...).
bool parseCellAddress(const QString &address, int *row, int *column);

// How a number cell is shown. The codes are the spreadsheet's own
// ("0.00", "#,##0.00"); both file formats know them as built-in formats.
enum class NumberFormat { General, Decimal2, Grouped2 };
const char *numberFormatCode(NumberFormat format);

struct Cell {
    enum class Kind { Text, Number };
    Kind kind = Kind::Text;
    // A text cell's value; for a number cell, the value as the program
    // shows it (for reading the grid in tests and messages).
    QString text;
    double number = 0;
    NumberFormat format = NumberFormat::General;
};

class Grid {
public:
    // Rows and columns are counted from 1; cells are kept in row order, then
    // column order. A text that holds nothing but spaces leaves the cell
    // empty (an empty cell is never written). Setting a cell again replaces
    // it. False (and nothing set) for an address that is not a cell.
    bool setText(const QString &address, const QString &text);
    bool setNumber(const QString &address, double value, NumberFormat format, const QString &shown);
    bool setText(int row, int column, const QString &text);
    bool setNumber(int row, int column, double value, NumberFormat format, const QString &shown);

    // The cell, or nullptr when it is empty.
    const Cell *cell(int row, int column) const;
    const Cell *cell(const QString &address) const;
    // The text of a cell as the program shows it; blank when empty.
    QString text(const QString &address) const;

    bool isEmpty() const { return m_cells.empty(); }
    int cellCount() const { return int(m_cells.size()); }
    // The highest row and column that hold a cell; 0 when empty.
    int lastRow() const;
    int lastColumn() const;

    using Position = std::pair<int, int>;   // row, column
    const std::map<Position, Cell> &cells() const { return m_cells; }

private:
    bool put(int row, int column, Cell cell);
    std::map<Position, Cell> m_cells;
};
