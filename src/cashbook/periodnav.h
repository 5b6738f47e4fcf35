#pragma once
#include <QString>
#include <optional>

class Table;

// The periods the cash-book list moves between: rows of Periode in
// PER:PERIODE_KEY order (year, then period), across years. Each works on
// the Periode table block it is given (the window's own), with the table
// layer's direct operations; the buffer holds the last row read.

struct PeriodKey {
    QString aar;
    int periode = 0;
    bool operator==(const PeriodKey &o) const;
};

// The last registered period: the highest year and period. None when the
// table has no rows (or cannot be read).
std::optional<PeriodKey> lastRegisteredPeriod(Table &periode);

// The row after (forward) or before `from` in key order, also when `from`
// itself is not registered; none at the last (first) row.
std::optional<PeriodKey> neighbourPeriod(Table &periode, const PeriodKey &from, bool forward);

// Reads the row of a period into the buffer. When there is none the buffer
// is left cleared (year blank, period 0) and the answer is false.
bool fetchPeriod(Table &periode, const PeriodKey &p);

// The period a year and period typed in the spins leads to: that period
// when it is registered, else the last registered one; none when the table
// has no rows.
std::optional<PeriodKey> periodToShow(Table &periode, const PeriodKey &asked);
