#pragma once
#include "masterlists.h"
#include "sdvreader.h"
#include <QString>
#include <functional>

// Importing a master-data list's table from a ".sdv" file (see sdvreader.h
// for the format): each record gives a code (its first 8 characters) and a
// text (50 characters). Every record whose code is not in the table yet
// becomes a new row; a record whose code is there already (or came earlier
// in the same file) or is blank is skipped and counted as skipped.
//
// - In the ledger-account and purpose lists every "*" among the code's 8
//   characters becomes "5" before the code is cut to the table's width.
// - Only a regular file is opened (a named pipe or a device is refused
//   without waiting on it), read-only; the caller names it.
// - Before anything is stored the whole file is checked (sdvreader.h): a
//   file that is plainly no ".sdv" file is refused with a message naming
//   its first such line, and nothing is stored.
// - Rows are written in chunks, one transaction per chunk. A failure that
//   is not a code already taken ends the import: the chunk in hand is rolled
//   back, the message says how many rows were saved, and those stay.
// - The stored-row count is the list window's: the cost-centre, project and
//   budget-item imports start it at zero, the ledger-account and purpose
//   imports go on from where the window's previous import left it.
// - A file that cannot be opened gives "Kan ikke åpne: <file>|Feil: <why>".
namespace SdvImport {

struct Result {
    enum Status { Completed, NotOpened, Refused, Stopped };
    Status status = Completed;
    int stored = 0;    // rows this import saved
    int skipped = 0;   // records whose code was blank or taken (in the table or earlier in the file)
};

// Told the window's running count after each saved chunk and at the end.
using Progress = std::function<void(int count)>;

// Records per transaction.
inline constexpr int ChunkRows = 2000;

// The message line: "Lagrer post " and the count right-aligned in four
// positions (a larger count takes the room it needs).
QString progressText(int count);

// The text a file that cannot be opened gets after "Kan ikke åpne: ...|Feil: "
// (blank when it can be).
QString openErrorText(const QString &fileName);
// What a completed import says at its end: the rows stored and skipped.
QString summaryText(int stored, int skipped);
// The message for a refused file: its name and the first line refused.
QString refusalText(const QString &fileName, const SdvReader::Refusal &refusal);

// The code a record's code field gives in a list: cut to 8 characters, the
// "*" rule where the list has it, then cut to the table's width.
QString storedCode(MasterList list, const QString &fileCode);

Result importFile(MasterList list, const QString &fileName, int &count, const Progress &progress = {});
}

// The five lists' import routines.
SdvImport::Result LesInnHovedbokkonto(const QString &fileName, int &count, const SdvImport::Progress &progress = {});
SdvImport::Result LesInnKoststed(const QString &fileName, int &count, const SdvImport::Progress &progress = {});
SdvImport::Result LesInnProsjekt(const QString &fileName, int &count, const SdvImport::Progress &progress = {});
SdvImport::Result LesInnFormaal(const QString &fileName, int &count, const SdvImport::Progress &progress = {});
SdvImport::Result LesInnKappost(const QString &fileName, int &count, const SdvImport::Progress &progress = {});
