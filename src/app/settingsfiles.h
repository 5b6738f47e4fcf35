#pragma once
#include <QDate>
#include <QString>
#include <QtGlobal>
#include <functional>

class CommandLine;

// The two settings files "Pollendravikt.ini": the shared one in the start
// directory (sections System and RAPPORT, common to everyone who starts the
// program there) and the local one in the effective temporary directory
// (the user's printers, period and choices). The frame reads them step by
// step during its initialisation and writes them in its close-down; the
// functions below work on glo() and show no message themselves.
namespace SettingsFiles {

inline constexpr const char *FileName = "Pollendravikt.ini";
inline constexpr const char *Version = "2.20 - 26.04.16";
// The program that hands a file to the desktop's program for its type.
inline constexpr const char *DesktopOpener = "xdg-open";

// directory (trailing spaces removed) + "/" + name; no second "/" when the
// directory already ends with one.
QString joinPath(const QString &directory, const QString &name);

// STARTKATALOG + "/Pollendravikt.ini".
QString sharedFilePath();
// The local file: where it was read at start (glo().localSettingsFile), or,
// before that, TEMP_KATALOG + "/Pollendravikt.ini".
QString localFilePath();

// --- The "$" rule for a stored directory ---
// The first "$" of stored is replaced by tempOption with its trailing
// spaces removed; the rest of the stored value is kept whole. Without a
// "$" the stored value is the effective directory.
QString applyTempOption(const QString &stored, const QString &tempOption);
// True when stored holds a "$" and tempOption is blank: the start cannot
// know the directory and must ask for the option.
bool needsTempOption(const QString &stored, const QString &tempOption);

// --- Reading, in the frame's order ---

// Step 1: STARTKATALOG := the current directory (full path), TEMP_PARAMETER
// := the option "Temp" of the program's command line, KOPIER := "1".
void readStartValues(const CommandLine &commandLine);
// The same with the two values given (tests, and the frame when it has
// them at hand).
void setStartValues(const QString &startDirectory, const QString &tempOption);

// Step 2: the shared file. Reads Temp_katalog, sets IniFileName (the
// stored directory + "/Pollendravikt.ini", "$" kept), computes TEMP_KATALOG
// and checks it; then Temp_katalog_dokumenter the same way; then WordFile,
// ExcelFile and the three report names. A blank ExcelFile becomes the
// desktop's opener (DesktopOpener, found on the PATH) where there is one, so
// a workbook opens in the desktop's spreadsheet program. It stops at the
// first problem and says which; the caller shows the message (and beeps for
// a failed check).
struct SharedReadResult {
    enum Status { Ok, NeedsTempOption, DirectoryCheckFailed };
    enum Directory { NoDirectory, TempDirectory, DocumentDirectory };
    Status status = Ok;
    Directory directory = NoDirectory;
    QString path;   // the effective directory that failed its check

    bool ok() const { return status == Ok; }
    // The text of the plain message the frame shows for this stop; empty
    // when the read succeeded.
    QString message() const;
};
// Answers whether the directory exists at the end (it may ask the user and
// create it). An empty function checks nothing.
using DirectoryCheck = std::function<bool(const QString &directory)>;
SharedReadResult readShared(const DirectoryCheck &check);

// Step 3: VERSJON := "2.20 - 26.04.16".
void setVersion();

// The external report writer of this station, in the local file's section
// RAPPORT: its runtime program (RAPPGENRUNFILE), its designer
// (RAPPGENFILE) and the default report library (STANDARDRAPPORTFILE).
// The site administrator sets them in the file; no window changes them,
// and the close-down leaves them as they are.
inline constexpr const char *ReportWriterKey = "RappGenRunFile";
inline constexpr const char *ReportDesignerKey = "RappGenFile";
inline constexpr const char *ReportLibraryKey = "StandardRapportFile";

// Step 4: the local file, once the frame window is open: Forhandsvisning,
// Auto_ny_Post, PrinterDevice and PrinterDevice_Kvittering (blank: the
// default printer's name), AAR := today's year, Periode (0: today's month;
// a negative or out-of-range value counts as 0), Kappost, Xlsx, and the
// three report-writer keys above; a number that does not fit its global
// reads as 0. The file's path is fixed here for the close-down.
void readLocal(const QDate &today = QDate::currentDate());

// The name of the system's default printer (empty when there is none).
// Tests replace it; an empty function restores the system's.
QString defaultPrinterName();
void setDefaultPrinterFunction(std::function<QString()> function);

// --- Writing, in the frame's close-down ---

// When rightsLevel is 4 or more: Temp_katalog, Temp_katalog_dokumenter,
// WordFile, ExcelFile, Rapport_Kvittering, Rapport_Telleliste,
// Rapport_Periodeavslutning, in this order. Below 4 the file is not
// touched. All keys in one write, whole or not at all; false (with the
// reason in error) only when it failed.
bool writeShared(quint8 rightsLevel, QString *error = nullptr);

// Region_nr (regionNr, 2 characters), Datasett, PrinterDevice,
// PrinterDevice_Kvittering, Periode, Auto_ny_Post, Kappost, Versjon,
// Forhandsvisning, Xlsx, in this order, into the file read at start. When
// the local file was never read this run nothing is written (the user's
// stored choices are not replaced by blanks) and the answer is true.
// All keys in one write, whole or not at all; false (with the reason in
// error) only when it failed.
bool writeLocal(const QString &regionNr, const QString &datasett, QString *error = nullptr);

} // namespace SettingsFiles
