#pragma once
#include "platform/workbook/grid.h"
#include "platform/workbook/workbookfile.h"
#include <QString>

// The workbook conversation of one spreadsheet export: StartExcel has the
// user choose the workbook's file, the export fills the grid, LagreLukkExcel
// writes the workbook and opens it.
struct Regneark {
    QString program;   // GLO:EXCELFILE as the export gave it
    QString fil;       // the chosen file, trailing spaces cut (as in GLO:REGNEARK_UTFIL)
    WorkbookFormat format = WorkbookFormat::Xlsx;
    Grid celler;
};

// The longest workbook name accepted.
inline constexpr int MaksRegnearknavn = 79;

// The proposed workbook name: the document directory (trailing spaces cut)
// "/" text year "-" the period in two digits, ".xlsx" when xlsx is set,
// else ".xls" ("Telleliste 2016-03.xlsx").
QString RegnearkNavn(const QString &dokumentkatalog, const QString &tekst, const QString &aar, int periode,
                     bool xlsx);

// VelgExcelfil: the save dialog "Velg file" on file (its value is the
// proposed name) with the filter. True when a name was chosen (file and
// GLO:FILNAVN hold it) and the file may be written: it is missing in a
// directory we may write in, or it exists, we may write it and no other
// program holds a lock on it. A file we may not write, or one that another
// program holds, gives "Ingen tilgang til <name>!|Fila kan allerede være
// åpen. " (caption "Advarsel!"); any other problem "Ingen tilgang til
// <name>!|Feil: <reason>". An existing file is left as it is: it is
// replaced only when the new workbook has been written in full.
bool VelgExcelfil(QString &file, const QString &filter);

// StartExcel: a blank program (no spreadsheet program set and no desktop
// opener found, see SettingsFiles::readShared) gives the plain message
// "Programfile for regneark er ikke angitt!" and false. Otherwise chooses
// the workbook into GLO:REGNEARK_UTFIL (proposed there by the export) with
// VelgExcelfil, and asks again ("For langt filnavn", "&Gjenta|&Avbryt")
// while the name is longer than 79 characters. True with book ready for
// its cells: program, file, the format by the file's suffix (by GLO:XLSX
// when it is neither ".xlsx" nor ".xls") and an empty grid. False when the
// user cancelled; nothing is written then.
bool StartExcel(Regneark &book, const QString &program);

// LagreLukkExcel: writes the workbook (replacing an existing file only with
// a complete new one) and opens it with the program given to StartExcel,
// or, when that does not start, on the desktop. A failed write is reported
// ("Regnearket ble ikke lagret: ...") and answers false. A written workbook
// is always named to the user in one plain message (workbookSavedText),
// after lead and a line break when the export has more to say.
bool LagreLukkExcel(Regneark &book, const QString &lead = QString());
// "Regnearket er lagret som <full name>." and, when nothing opened it, a
// second line saying so.
QString workbookSavedText(const QString &file, bool opened);
