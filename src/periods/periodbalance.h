#pragma once
#include "data/reservedpostings.h"
#include "platform/money.h"
#include <QString>
#include <limits>

class Record;
class Table;


// The period row of a year and period as a write sees it: read inside the
// caller's write transaction on the Periode table's session and held
// against other writers (a closing) until that transaction ends, so a
// period found open stays open until the write commits.
struct PeriodForWrite {
    bool found = false;
    bool locked = false;   // PER:LOCK set: the period is closed
    Money incoming;        // PER:INNG_SALDO
};
// False with the error on the context; a missing row is found false.
bool readPeriodForWrite(Table &periode, const QString &aar, int periodeNr, PeriodForWrite *out);

// Writes the running cash balance K_B:SALDO of a year and period, in
// voucher order: the period's incoming balance plus, up to and including
// each posting, its cash debit minus its cash credit, summed exactly by the
// database. Only the postings from voucher number fromNumber on are
// written, and of those only the ones whose balance changes; the balance
// carried into them is summed from the postings before. One statement, no
// BLOB read. Runs inside the write transaction the caller holds on the
// table's session; shows no message. False with the error on the context.
// With lockPostings (the closing) the same statement sets K_B:LOCK of
// every posting written from, so each row is written once.
bool writePeriodBalance(Table &kassebok, const QString &aar, int periode, Money inngaendeSaldo,
                        qint64 fromNumber = std::numeric_limits<qint16>::min(), bool lockPostings = false);

// The same in a write transaction of its own on the current context's
// Kassebok table. The buffer and the current row of the table are kept
// (the row is read again). A failure is reported and nothing is written;
// returns false then.
bool BeregnPeriodesaldo(const QString &aar, int periode, Money inngaendeSaldo,
                        qint64 fromNumber = std::numeric_limits<qint16>::min());
