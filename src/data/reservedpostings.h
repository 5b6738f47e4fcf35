#pragma once
#include "platform/table/reservations.h"
#include <QHash>

class Record;
class Table;

// What a Kassebok row is: a saved posting, a number reserved by a running
// form (on this or another station), or a reservation left behind by a
// station that ended.
enum class Reserved { No, Running, Left };

// A row reserved by an earlier version of the program, which registered
// nothing: no ledger account and no amounts (a saved posting always has
// both).
bool isUnsavedReservation(const Record &kassebok);

// The reservations of one Kassebok table as they stood when read (one
// read for a whole list or pass), and what each row of it is. A registered
// reservation is told by its lock (Reservations), whatever its values; an
// unregistered row only by isUnsavedReservation.
class ReservationMarks {
public:
    // False with the error on the current context.
    bool read(Table &kassebok);
    Reserved of(qint64 rowId, const Record &row) const;
    // The identities of the registered reservations read.
    QList<qint64> rows() const { return m_states.keys(); }

private:
    QHash<qint64, Reservations::State> m_states;
};

// The same for one row, read now. False with the error on the context.
bool reservationOf(Table &kassebok, qint64 rowId, const Record &row, Reserved *out);

// The reserved numbers of one year and period, as the closing and the
// export must refuse them: the lowest one a running form holds (*running)
// and the lowest one left behind (*left), 0 where there is none. The
// registered ones are read by their rows; those of an earlier version by
// the rows with a blank ledger account, which its first key puts first in
// the period. The table's buffer and current row are kept. False with the
// error on the context.
bool reservationsInPeriod(Table &kassebok, const QString &aar, int periode, int *running, int *left);
