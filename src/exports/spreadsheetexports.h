#pragma once
#include "platform/money.h"
#include "platform/table/record.h"
#include "platform/workbook/grid.h"
#include <QString>
#include <optional>
#include <vector>

// The three spreadsheet exports in parts: value formats, the data each
// export reads, and plain functions that turn that data into the workbook's
// cells (what the tests call directly). Rapport12, Rapport14 and Rapport19
// (exports.h) put the parts together.

// --- value formats: each value right-aligned within its width ---------------------------------
namespace Verdiformat {
// 11 positions, decimal comma, thousands grouped with "." while the amount
// has at most six digits before the comma (seven or more are written
// without grouping), minus sign before the first digit, blank when zero.
QString belopA(Money amount);
// 11 positions, no grouping, minus sign, blank when zero.
QString belopB(Money amount);
// 10 positions, no grouping, blank when zero. A negative amount keeps its
// minus sign (the classic layout had no place for it and dropped it, which
// showed a withdrawal as a deposit); so it is written as belopD.
QString belopC(Money amount);
// 10 positions, no grouping, minus sign, blank when zero.
QString belopD(Money amount);
// " 6.04.16": day in two positions (a space for a leading zero), month and
// year in two digits; blank for no date.
QString dato(qint32 day);
// Four positions, blank when zero.
QString bilagsnr(qint64 number);
// Two positions.
QString periode(qint64 period);
}

// --- count list and cash holding of every datasett --------------------------------------------

// The heading of the count-list and cash-holding workbooks.
struct RegionHode {
    QString regionNr;      // INN:REGION_NR
    QString beskrivelse;   // INN:BESKRIVELSE
    QString aar;           // GLO:AAR
    int periode = 0;       // GLO:PERIODE
    qint32 idag = 0;       // today, a day number
};

// One datasett of the region as the walk read it.
struct DatasettTall {
    Record datasett;                      // its Datasett row
    bool lest = false;                    // its tables opened and were read
    std::optional<Money> telleliste;      // TEL:SUM_TELLELISTE of the period, when it has a count list
    // Its postings of the period in account order from ledger account "0855"
    // on (at least up to the first that does not count, when there is one).
    std::vector<Record> kasseposteringer;
};

// True when a datasett is shown for the year: it is operative, or it was
// taken out of operation during that year or later. One taken out without
// a date counts as taken out long ago.
bool visesForAar(const Record &datasett, const QString &aar);

// True for a ledger account whose postings count towards the cash holding:
// its first four characters are "0855" or "0856".
bool kassebeholdningskonto(const QString &hovedbokkonto);

// The cash holding of a datasett: the debits of its postings from "0855" on,
// up to the first whose account does not count, plus its count-list total.
Money kassebeholdning(const DatasettTall &tall);

// The workbooks' cells: the heading, then from row 6 one row per datasett
// shown for the year whose tables were read: for the count list only those
// with a count list (its total), for the cash holding every one (the
// holding, an empty cell when zero). The amounts are number cells.
Grid tellelisteGrid(const RegionHode &hode, const std::vector<DatasettTall> &datasett);
Grid kassebeholdningGrid(const RegionHode &hode, const std::vector<DatasettTall> &datasett);

// Reads every Datasett row in key order into its own record, and for each
// one shown for the year its tables under the names its own prefix gives
// them: the count list of the period and, with kassebok, the postings from
// "0855" on. Nothing process-wide is changed: the shared Datasett buffer
// and the table names keep the current datasett. A datasett whose table
// cannot be opened or read gives the plain message "Kan ikke åpne: <table>
// Feil: <reason>" and is not read (lest false). nullopt, after a message,
// when the Datasett table itself cannot be read.
std::optional<std::vector<DatasettTall>> lesDatasettTall(const QString &aar, int periode, bool kassebok);

// --- preliminary cash day book of one datasett ------------------------------------------------

struct ForelopigKassebok {
    QString aar;                        // GLO:AAR
    Record periode;                     // the period row; all blank and zero when there is none
    QString kasseHovedbokkonto;         // DAT:KASSE_HOVEDBOKKONTO
    QString kasseKoststed;              // DAT:KASSE_KOSTSTED
    std::vector<Record> posteringer;    // the period's postings in voucher order
};

// The day book's cells, all of them text cells: the heading, the incoming
// balance, one row per posting from row 7, the outgoing balance and the sums
// of debits and credits.
Grid forelopigKassebokGrid(const ForelopigKassebok &bok);

// Reads the period row and the period's postings of the datasett in the
// record, under the names its prefix gives its tables. nullopt, after the
// plain message "Kan ikke åpne: ...", when a table cannot be opened or read.
std::optional<ForelopigKassebok> lesForelopigKassebok(const Record &datasett, const QString &aar, int periode);

// "nnn Posteringer er skrevet": the count right-aligned in three positions.
QString posteringerSkrevet(int antall);
