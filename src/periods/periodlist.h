#pragma once
#include "platform/money.h"
#include <QString>
#include <optional>

class Record;
class Table;

// The rules of the period list that need no window: the check of a new
// period row, the incoming balance it carries, the removal of a year, and
// the period-summary PDF stored in a period row.
namespace PeriodList {

// Why a new period row is refused; blank when it is accepted. The year
// must be four digits and, as a number, 1999 or later (1999 from period
// 12); the period must be given.
QString newPeriodRefusal(const Record &periode);

// The closing balance of the period before the one given, in year and
// period order (across years); none when there is no earlier period. Reads
// through the table given (its buffer and position change).
std::optional<Money> previousClosingBalance(Table &table, const QString &aar, int periode);

// The year a list opened without one shows: the year of the last period
// registered, or the current year when there is none. Reads through the
// table given (its buffer and position change).
QString yearToShow(Table &periode);

// Removes every posting, summary row, count list and period of a year of
// the current context's datasett, in one transaction: all of it or, after
// a failure, nothing (the failure is told). Answers whether it was removed.
bool removeYear(const QString &aar);

// True when the file is a PDF: its name ends in ".pdf" and it begins with
// the PDF signature.
bool isPdfFile(const QString &path);

// Stores a PDF file as the report of the period row current in the table
// (read just before), under storedName, in a write transaction that also
// checks the row is as it was read. Nothing is changed when the file
// cannot be read or is empty, or the write fails. Shows no message.
enum class StoreResult { Stored, NotPdf, ReadFailed, WriteFailed };
StoreResult storePeriodReport(Table &periode, const QString &file, const QString &storedName);

// Writes the stored report of the period row current in the table into
// directory under the file name of PER:FILNAVN_PERIODERAPPORT (stored as
// "/Periodesammendrag-..."; rows written by older versions hold a station's
// full archive path, with "\\" or "/", and open the same way): the full
// name written, or blank when the row holds no report or the write failed
// (failed tells which; failure then holds the message naming the file).
QString writeStoredReport(Table &periode, const QString &directory, bool *failed = nullptr,
                          QString *failure = nullptr);
}
