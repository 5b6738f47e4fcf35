#include "grid.h"
#include <algorithm>

QString CelleRC(int row, int column)
{
    return QLatin1Char('R') + QString::number(row) + QLatin1Char('C') + QString::number(column);
}

namespace {
// Digits without a leading zero, as a positive number; 0 when not.
int positiveNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == u'0')
        return 0;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}
}

bool parseCellAddress(const QString &address, int *row, int *column)
{
    if (address.size() < 4 || address.front() != u'R')
        return false;
    const qsizetype c = address.indexOf(u'C', 1);
    if (c < 0)
        return false;
    const int r = positiveNumber(QStringView(address).mid(1, c - 1));
    const int k = positiveNumber(QStringView(address).mid(c + 1));
    if (r == 0 || k == 0)
        return false;
    *row = r;
    *column = k;
    return true;
}

const char *numberFormatCode(NumberFormat format)
{
    switch (format) {
    case NumberFormat::Decimal2:
        return "0.00";
    case NumberFormat::Grouped2:
        return "#,##0.00";
    case NumberFormat::General:
        break;
    }
    return "General";
}

bool Grid::put(int row, int column, Cell cell)
{
    if (row < 1 || column < 1)
        return false;
    if (cell.kind == Cell::Kind::Text && cell.text.trimmed().isEmpty()) {
        m_cells.erase({row, column});
        return true;
    }
    m_cells[{row, column}] = std::move(cell);
    return true;
}

bool Grid::setText(int row, int column, const QString &text)
{
    Cell c;
    c.text = text;
    return put(row, column, std::move(c));
}

bool Grid::setNumber(int row, int column, double value, NumberFormat format, const QString &shown)
{
    Cell c;
    c.kind = Cell::Kind::Number;
    c.number = value;
    c.format = format;
    c.text = shown;
    return put(row, column, std::move(c));
}

bool Grid::setText(const QString &address, const QString &text)
{
    int r = 0, c = 0;
    return parseCellAddress(address, &r, &c) && setText(r, c, text);
}

bool Grid::setNumber(const QString &address, double value, NumberFormat format, const QString &shown)
{
    int r = 0, c = 0;
    return parseCellAddress(address, &r, &c) && setNumber(r, c, value, format, shown);
}

const Cell *Grid::cell(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? nullptr : &it->second;
}

const Cell *Grid::cell(const QString &address) const
{
    int r = 0, c = 0;
    return parseCellAddress(address, &r, &c) ? cell(r, c) : nullptr;
}

QString Grid::text(const QString &address) const
{
    const Cell *c = cell(address);
    return c ? c->text : QString();
}

int Grid::lastRow() const { return m_cells.empty() ? 0 : m_cells.rbegin()->first.first; }

int Grid::lastColumn() const
{
    int last = 0;
    for (const auto &[position, cell] : m_cells)
        last = std::max(last, position.second);
    return last;
}
