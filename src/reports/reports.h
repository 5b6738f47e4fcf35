#pragma once
#include "platform/report/run.h"
#include <QString>
#include <functional>
#include <optional>

class Record;

// The report dispatcher and the built-in reports of this folder.
//
// SkrivRapport runs the catalogue entry in the current context's Rapport
// buffer: a built-in entry by its name (RAPPORT01 ... RAPPORT19), any other
// through the external report writer. The built-in names are a table that
// each folder fills at program start with registerBuiltinReport, the way
// the frame's windows are installed; a name of the table that nobody has
// registered says plainly that the report is not built yet.
namespace Reports {

// A built-in report: runs to its end and answers true when its pages went
// to the printer or a file (false: cancelled, no records, failed).
using BuiltinReport = std::function<bool()>;

enum class RunOn {
    CallerContext,   // a plain call on the caller's context; returns when the report is over
    OwnContext,      // started on a context of its own; SkrivRapport returns at once
};

// Puts a report under its catalogue name (compared without regard to case
// and trailing blanks). An empty function takes the name out again.
void registerBuiltinReport(const QString &name, BuiltinReport report, RunOn runOn = RunOn::CallerContext);
bool isRegistered(const QString &name);
// The names of the dispatch table, in its order.
QStringList builtinNames();
// "Rapporten RAPPORT03 er ikke bygget ennå i denne versjonen av Pollendravikt."
QString notBuiltText(const QString &name);
// Takes every report out of the table.
void clearBuiltinReports();

// Registers this folder's reports: RAPPORT01 to 11, 13, 15, 16, 17.
void installReports();

// Runs the entry in the current context's Rapport buffer. The caller has
// set GLO:AAR, GLO:PERIODE and GLO:FORHANDSVISNING, and the printer a
// report prints on when it goes to the printer: Report::processPrinter()
// (device and copies; the catalogue from GLO:PRINTERDEVICE and GLO:KOPIER).
// Fetches the
// user's name for the report writer into a record of its own (the shared
// Saksbehandler buffer is left as it was). True when a built-in report put
// out its pages, or the report writer was started; false otherwise (an
// unknown or unbuilt name, a cancelled or empty report). An external entry
// whose report writer is not set or does not start says so in one plain
// message (reportWriterMissingText).
bool SkrivRapport();

// SkrivRapport on the given printer and copies, the process printer put back
// afterwards for the reports printed after it (the receipt on its own
// printer; the count list on the report printer).
bool SkrivRapport(const QString &printer, int copies);

// The report printer's copies as GLO:KOPIER holds them, 1 to 128.
int reportCopies();

// The report-writer hand-over: writes "KasseRapport.ini" into the
// temporary directory, whole or not at all (the name is returned; blank
// when it could not be written, failure then holds the message naming the
// file, and SkrivRapport shows it and starts nothing), then starts the
// report writer program detached with "/I" and the file's full name as one
// argument. Part of SkrivRapport, open for tests.
QString writeHandOver(const QString &userName, QString *failure = nullptr);
bool startReportWriter(const QString &handOverFile);
// What the user is told when the report writer (GLO:RAPPGENRUNFILE, the
// local settings key RappGenRunFile) is blank or could not be started for
// the catalogue entry named entry.
QString reportWriterMissingText(const QString &entry);

// The name of the archived period summary when the caller gives none: the
// temporary directory, "Periodesammendrag-", datasett, "-", year, "-", the
// period right-aligned in two characters, ".pdf".
QString temporaryArchiveName(const QString &datasett, const QString &aar, int periode);

// The day books by entry number of GLO:AAR / GLO:PERIODE.
// Rapport01 and Rapport10 are the archive reports: always a PDF, never a
// preview, written to archivePdf, or to temporaryArchiveName() when it is
// blank. Period closing passes the archive name; nothing is taken from or
// left in a global.
Report::Result Rapport01(const QString &archivePdf = QString());
Report::Result Rapport02();
Report::Result Rapport04();
Report::Result Rapport10(const QString &archivePdf = QString());
Report::Result Rapport15();
// The day books by account of GLO:AAR / GLO:PERIODE: one line per account
// group; Rapport05 the locked postings with the signature block, Rapport03
// every posting.
Report::Result Rapport03();
Report::Result Rapport05();
// The cash settlement (count-list totals) and the cash holdings (count-list
// total plus the period's debits on the accounts 0855*/0856*) of every
// datasett of the region, one line each.
Report::Result Rapport11();
Report::Result Rapport13();

// The register of regions and datasett: every region of the local settings
// with the datasett of its own database and each one's share of the year
// of `today` (0: today's date) in operation. Always previewed; a PDF is
// archived as "Rapport brukersteder dd-mm-yy.pdf" in the current
// datasett's archive directory and handed to the desktop to print.
Report::Result Rapport09(qint32 today = 0);
// A datasett's share of the year in tenths (nearest): from its creation, or
// from the year's start when created before it, to its stop or the year's
// end. None when it stopped in an earlier year (not listed). `counted`:
// the share goes into the region's sum (operative datasett only).
struct YearShare {
    int tenths = 0;
    bool counted = false;
};
std::optional<YearShare> yearShare(const Record &datasett, int year);
// The archived register's name in a directory.
QString registerArchiveName(const QString &archiveDirectory, qint32 today);

// The monthly (month GLO:MND of GLO:AAR) and yearly (GLO:AAR) statistics
// across every region of the local settings: one column per region, in
// blocks of five, with the incoming balance, payments out and in, outgoing
// balance, postings and users, then every datasett's balance at the end of
// the period. Run beside the windows (on a context of their own).
Report::Result Rapport16();
Report::Result Rapport17();
// A region's short title: the first of "Nord", "Sør", "Vest", "Midt" and
// "Øst" whose upper-case form the description holds; blank for none.
QString regionTitle(const QString &beskrivelse);
// The month the monthly statistics show: GLO:MND, or the current month
// when it is not 1 to 12.
int statisticsMonth(int mnd);
// Period summary of the year, count list of the period, receipt of
// GLO:BILAGSNR (always on the process printer).
Report::Result Rapport06();
Report::Result Rapport07();
Report::Result Rapport08();

}
