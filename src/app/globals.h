#pragma once
#include "platform/text.h"
#include <QString>
#include <QtGlobal>
#include <vector>

// The program's run-time state shared by every window: who is logged in,
// the current region and datasett, year and period, directories, program
// files, printers, report choices and list filters.
//
// Texts are QString: blank is the empty string, and a text taken from
// outside (a settings file, the command line, a window) is cut to its
// width with Glo::fit(). Paths are the exception: a directory or file name
// is never cut (a cut path names another file), so their widths below are
// only the sizes the stored settings were made for.
//
// The rights level of the running window (GLO:RETTIGHET) is per context:
// ThreadContext::rights. The SQL table names of the per-datasett tables
// belong to the data layer.

// Widths in characters of the width-limited texts.
namespace GloWidth {
constexpr int IDENT = 10;
constexpr int REGION_NR = 2;
constexpr int TILKOBLING = 200;
constexpr int DATASETT = 200;
constexpr int VERSJON = 20;
constexpr int KALLER = 20;
constexpr int AAR = 4;
constexpr int KAPPOST = 6;
constexpr int PRINTERDEVICE = 200;
constexpr int KOPIER = 200;
constexpr int RAPPORT = 80;          // RAPPORT_KVITTERING, _TELLELISTE, _PERIODEAVSLUTNING
constexpr int FILTER = 200;          // FILTER, FILTER_SAMMENDRAG, FILTER_STANDARDPOSTERINGER
constexpr int FILTER_KONTO = 50;     // FILTER_HOVEDBOKKONTO ... FILTER_KAPPOST
constexpr int RETTIGHET_TEKST = 20;  // R_Q text and rights table names
}

namespace Glo {
// value cut to width characters, trailing spaces removed.
QString fit(const QString &value, int width);
// value with trailing spaces removed (platform/text.h).
using ::rightTrimmed;
}

// One entry of the rights vocabulary R_Q.
struct RightsWord {
    quint8 KLASSE = 0;           // R_Q:KLASSE, the level
    QString RETTIGHET_TEKST;     // R_Q:RETTIGHET_TEKST, text 20
};

struct Globals {
    // --- User, region and datasett ---
    QString IDENT;                  // text 10, upper case; "ADMIN" in the administrator route
    qint16 ANTALL_DAGER = 0;        // days left before the password must be changed
    quint8 PASSORD_ENDRES = 0;      // 1 while the user form runs for password ageing
    QString REGION_NR;              // text 2, region chosen at start
    QString TILKOBLING;             // text 200, SQL connection text of every SQL table
    QString DATASETT;               // text 200, current datasett
    QString VERSJON;                // text 20, "2.20 - 26.04.16" from every start on
    QString KALLER;                 // text 20, window that started the next one

    // --- Directories, files and programs (paths: never cut) ---
    QString STARTKATALOG;                // path 500, current directory at start; holds the shared settings file
    QString TEMP_PARAMETER;              // 200, value of the command-line option "Temp" (a path part: not cut)
    QString TEMP_KATALOG_INI;            // path 255, local directory as stored; may hold one "$"
    QString TEMP_KATALOG;                // path 255, effective local directory
    QString TEMP_KATALOG_DOKUMENTER_INI; // path 255, temporary document directory as stored
    QString TEMP_KATALOG_DOKUMENTER;     // path 255, effective temporary document directory
    QString IniFileName;                 // path 255, TEMP_KATALOG_INI + "/Pollendravikt.ini", "$" kept
    QString WORDFILE;                    // path 500, word processor
    QString EXCELFILE;                   // path 500, spreadsheet program
    QString RAPPGENRUNFILE;              // path 1000, report-writer runtime (local settings file)
    QString RAPPGENFILE;                 // path 1000, report designer (local settings file)
    QString REGNEARKFILE;                // path 1000, spreadsheet program (nothing sets it)
    QString STANDARDRAPPORTFILE;         // path 1000, default report library (local settings file)
    QString FILNAVN;                     // path 200, flat file in use
    QString AGRESSOFILE;                 // path 500, Agresso export file
    quint8 AGRESSOHEADING = 0;           // the Agresso export writes its heading line; off at every start
    QString PERIODERAPPORT_PDF;          // path 500, PDF of the period summary being written
    QString REGNEARK_UTFIL;              // path 500, workbook of the current spreadsheet export
    QString BRUKERSTEDER_PDF;            // path 600, PDF of the region and datasett register report
    QString HelpFile;                    // help file, "POLLENDRAVIKT.HLP" once the program has started

    // --- Work settings ---
    QString AAR;                         // text 4, current year of the lists
    qint16 PERIODE = 0;                  // current period
    QString KAPPOST;                     // text 6, default budget item of new postings
    quint8 AUTO_NY_POST = 0;             // a saved posting starts the next insert at once
    quint8 FORHANDSVISNING = 0;          // print preview wanted
    quint8 XLSX = 0;                     // spreadsheet exports write ".xlsx" when non-zero, else ".xls"
    QString PRINTERDEVICE;               // text 200, printer for reports
    QString PRINTERDEVICE_KVITTERING;    // text 200, printer for receipts
    QString KOPIER;                      // text 200, copies for the report writer; "1" at every start
    QString RAPPORT_KVITTERING;          // text 80, catalogue key of the receipt report
    QString RAPPORT_TELLELISTE;          // text 80, catalogue key of the count-list report
    QString RAPPORT_PERIODEAVSLUTNING;   // text 80, catalogue key of the period-closing report
    quint8 MND = 0;                      // month 1..12 for the monthly statistics
    qint16 BILAGSNR = 0;                 // voucher number of the receipt being printed
    qint32 DDEKANAL = 0;                 // the one document/spreadsheet conversation in use
    QString FILTER;                      // text 200, cash-book list (and user list) filter
    QString FILTER_SAMMENDRAG;           // text 200
    QString FILTER_STANDARDPOSTERINGER;  // text 200
    QString FILTER_HOVEDBOKKONTO;        // text 50
    QString FILTER_KOSTSTED;             // text 50
    QString FILTER_PROSJEKT;             // text 50
    QString FILTER_FORMAAL;              // text 50
    QString FILTER_KAPPOST;              // text 50

    // --- Global queues ---
    std::vector<RightsWord> R_Q;              // rights vocabulary: level and its word
    std::vector<QString> RightsTableNames;    // table names used for rights, text 20 each, sorted

    // Where the local settings file was read from at start; close-down
    // writes it there even when the temporary directory changed since.
    // Empty until the local file has been read.
    QString localSettingsFile;
};

// The one process-wide instance.
Globals &glo();

// Blank texts, zero numbers, empty queues: the state of a fresh process.
void resetGlobals();
