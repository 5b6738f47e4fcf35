#pragma once
#include "platform/money.h"
#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <vector>

// The batch file for the ERP system: the cash postings of one year and
// period for any number of datasett of the region, as fixed-width lines of
// 819 characters in 55 fields, written in Windows-1252 with CR LF.
namespace Agresso {

inline constexpr int LineWidth = 819;

// The fields of the batch record E_A, in column order.
enum Field : int {
    BUNTNUMMER, FORSYSTEM, BILAGSART, TRANSAKSJONSTYPE, FIRMAKODE, HOVEDBOKKONTO, KOSTSTED, PROSJEKT,
    FORMAAL, KAPPOST, KLIENTNUMMER, DIM6, DIM7, AVGIFTSKODE, AVGIFTSSYSTEM, VALUTAKODE, DEBET_KREDIT,
    VALUTABELOP, BELOP, ANTALL, BELOP2, BELOP3, BELOP4, TEKST, VALUTERINGSDATO, BILAGSDATO,
    BILAGSNUMMER, PERIODE, ESL, FAKTURANR, FORFALLSDATO, RABATTFORFALL, RABATT, AVTALE_KONTRAKT,
    ORDRENUMMER, KID, BETALINGSOVERF_MET, STATUS, RESKONTROTYPE, RESKONTRONR, FORSKUDD, FAKTURAREF1,
    FAKTURAREF2, INKASSOKODE, BETALINGSMOTTAKER, ATT_ANSVARLIG, RESKONTRO_NAVN, POSTADRESSE,
    STAT_PROVINS, POSTSTED, BANKKONTO, BETALINGSMAATE, MVA_REG_NR, POSTNUMMER, VALUTA_DOK,
    FieldCount
};

struct FieldSpec {
    const char *label;     // "E_A:BUNTNUMMER"
    int column;            // first column, counted from 1
    int width;
    const char *heading;   // the title in the heading line (UTF-8)
};
const FieldSpec &fieldSpec(Field field);

// One line of the batch record, cleared to spaces. Texts are left-aligned
// and cut to their field; characters Windows-1252 lacks become "?" and are
// counted.
class Line {
public:
    Line();
    void setText(Field field, QStringView value);
    // Whole øre, right-aligned, a leading minus sign, 0 for zero.
    void setAmount(Field field, Money amount);
    // The 819 bytes, without the line end.
    const QByteArray &bytes() const { return m_bytes; }
    int replaced() const { return m_replaced; }

private:
    QByteArray m_bytes;
    int m_replaced = 0;
};

// The line of column titles.
Line headingLine();

// The batch number: the region number as stored (two characters, a
// one-character number keeps its trailing space), "REG" and the period in
// two digits.
QString batchNumber(const QString &regionNr, int periode);

// The proposed file name: the archive directory, the region number (two
// characters), "REG", the period in two digits and ".d".
QString proposedFileName(const QString &arkivkatalog, const QString &regionNr, int periode);
}

// One datasett of the export list (D_Q): its name, table prefix, cash
// accounts and cash-withdrawal ledger account, and whether it is marked.
struct AgressoDatasett {
    QString datasett;
    QString datafile;
    QString kasseHovedbokkonto;
    QString kasseKoststed;
    QString kasseProsjekt;
    QString kasseFormaal;
    QString kontantuttakHovedbokkonto;
    bool mark = true;
};

// The datasett of the region that are in operation, in order of name, each
// marked, read from the Datasett table on the current context's connection
// (the shared Datasett buffer is not touched). Empty with the error on the
// context when the table cannot be read.
std::vector<AgressoDatasett> AgressoDatasettliste();

// What one export run works on.
struct AgressoInput {
    QString regionNr;   // INN:REGION_NR
    QString bilagsart;  // INN:BILAGSART
    QString aar;
    int periode = 0;
    QString fil;        // the batch file
    bool heading = false;
    std::vector<AgressoDatasett> datasett;   // only the marked ones are exported
    QDate exportDate;   // the run's date; invalid: today
};

struct AgressoResult {
    enum class Outcome {
        NoFile,        // no file name: nothing done
        Stopped,       // stopped before the file was touched ("&Nei", a period table that cannot be opened)
        OpenFailed,    // the file could not be created
        Failed,        // writing, renaming or stamping failed: no file, nothing stamped
        NothingWritten,   // every marked datasett was passed over: no file, nothing stamped
        Completed,
    };
    Outcome outcome = Outcome::NoFile;
    int datasettWritten = 0;
    int vouchersWritten = 0;     // posting lines plus withdrawal lines
    int replacedCharacters = 0;  // characters written as "?"
    QString melding1;            // the window's two message lines after the run
    QString melding2;
    bool messagesChanged = false;   // false: the lines keep what they showed
};

// Progress while writing: the two message lines; answering false cancels the
// run (no file, nothing stamped).
using AgressoProgress = std::function<bool(const QString &melding1, const QString &melding2)>;

// EksporterAgresso: checks the period of every marked datasett (asking
// whether to go on with one that is not registered or not closed), writes
// the batch file whole under a temporary name, stamps each written
// datasett's period as exported in one transaction and puts the file in
// place after the commit: the file and the stamps come both or neither,
// also when the process is killed part-way (see finishPendingExports).
// When no datasett is written (each passed over: a period with an unsaved
// voucher number, not registered, a table that cannot be opened) no file
// is made, an earlier file of the same name stays as it was, and the
// message lines name each datasett and why. Messages and questions go
// through Dialogs.
AgressoResult EksporterAgresso(const AgressoInput &input, const AgressoProgress &progress = {});

// Finishes the runs that were killed between their commit and the rename of
// their file in directory: a run whose stamps were committed gets its file
// put in place, one whose stamps were not has its file removed. Runs at the
// start of every export and when the export window opens; silent.
void finishPendingExports(const QString &directory);
