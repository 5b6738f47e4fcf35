#pragma once
#include "platform/money.h"
#include <QString>
#include <functional>

// The closing of a year and period ("Avslutt periode") as plain steps on the
// current context: the count check, the period balance, the summary pass
// that locks the postings, the archived period-summary PDF and the store of
// the period with the next one added.
//
// The closing proper is one write transaction: the period is closed for
// every writer first (a save into it refuses from then on), then the
// running balances, the summary rows and the postings' locks, the period's
// balances, its count list and the next period are written. A run stopped
// or failing before its commit leaves the period open and as it was. The
// report is written after the commit and stored into the closed period in
// a transaction of its own. After each write the crash point
// "closing.write" is passed (crashpoint.h), where the crash tests stop the
// process.

// What one run of the closing works on: taken when the chain starts and
// passed on to every step.
struct PeriodClosing {
    QString aar;
    int periode = 0;
    Money inngSaldo;        // PER:INNG_SALDO of the period row
    Money bokSaldo;         // book balance after the count check
    Money utbetalinger;     // the period's cash payments
    Money utgSaldo;         // closing balance of the summary pass
    int posteringer = 0;    // postings of the summary pass
    QString pdf;            // the archived summary this run wrote; blank when none
    QString melding;        // why a step failed, shown once its transaction has ended
};

// The procedures the chain calls that live in folders above this one; the
// cash book installs them. Tests put their own in place.
namespace ClosingCalls {
// FormKasseBok with request insert on the primed Kassebok buffer; answers
// ThreadResponse (1 saved, 2 cancelled). The stand-in answers cancelled.
void setEntryForm(std::function<int()> form);
// Skjema_telleliste with the request set by the caller; answers
// ThreadResponse. Skjema_telleliste by default.
void setCountListForm(std::function<int()> form);
// Runs the catalogue entry in the context's Rapport buffer into the PDF
// file named (no preview). The default runs Rapport01 or Rapport10 with the
// name when the entry is one of them, any other entry through SkrivRapport.
void setReportRun(std::function<bool(const QString &pdf)> run);
void resetToDefaults();
}

// The period-summary PDF: the archive directory, "Periodesammendrag-",
// datasett, "-", year, "-", the period right-aligned in two characters,
// ".pdf".
QString periodesammendragPdf(const QString &arkivkatalog, const QString &datasett, const QString &aar, int periode);
// The name stored with a period's report (PER:FILNAVN_PERIODERAPPORT): the
// same without the directory, so beginning with the separator. The table is
// shared by every station, whose archive directories may differ.
QString periodesammendragStoredName(const QString &datasett, const QString &aar, int periode);

// The difference question's amount: right-aligned in 10, decimal comma,
// no thousands separator.
QString differanseTekst(Money differanse);

// The count check. Sums the book balance and the payments of the period,
// compares with the count list (opening the count-list form when they
// differ) and offers a posting for a remaining difference. Answers true to
// go on with the closing.
bool KontrollerTelleliste(PeriodClosing &c);

// The summary pass, inside the closing's transaction (or one of its own):
// replaces the period's Sammendrag rows by one row per account group,
// sums the closing balance and locks every posting of the period. False
// with c.melding set after a failure (the caller rolls back and shows it).
bool OppdaterSammendrag(PeriodClosing &c);

// Runs the period-summary report into its PDF in the archive directory and
// hands it to the printer. Sets c.pdf only when this run wrote the file.
void SkrivPeriodeavslutning(PeriodClosing &c);

// Inside the closing's transaction (or one of its own): the period row
// locked with its closing and holding balances, the count list locked and
// the next period added. False with c.melding set after a failure.
bool LagrePeriodeavslutning(PeriodClosing &c);

// After the report: stores the PDF the run wrote (c.pdf) and its name in
// the closed period row; without one, "Noe gikk galt ved lagring av
// perioderapport". Leaves the period row in the Periode buffer. False when
// the report could not be stored.
bool LagrePerioderapport(PeriodClosing &c);
