#pragma once
#include "masterlists.h"
#include <QString>
#include <functional>

// Importing a master-data list's table from a ".sdv" file (see sdvreader.h
// for the format): each record gives a code (its first 8 characters) and a
// text (50 characters). Every record whose code is not in the table yet
// becomes a new row; a record whose code is there already (or came earlier
// in the same file) or is blank is skipped without a word.
//
// - In the ledger-account and purpose lists every "*" among the code's 8
//   characters becomes "5" before the code is cut to the table's width.
// - The file is opened read-only and is named by the caller.
// - Rows are written in chunks, one transaction per chunk. A failure that
//   is not a code already taken ends the import: the chunk in hand is rolled
//   back, the message says how many rows were saved, and those stay.
// - The stored-row count is the list window's: the cost-centre, project and
//   budget-item imports start it at zero, the ledger-account and purpose
//   imports go on from where the window's previous import left it.
// - A file that cannot be opened gives "Kan ikke åpne: <file>|Feil: <why>".
namespace SdvImport {

struct Result {
    enum Status { Completed, NotOpened, Stopped };
    Status status = Completed;
    int stored = 0;   // rows this import saved
};

// Told the window's running count after each saved chunk and at the end.
using Progress = std::function<void(int count)>;

// Records per transaction.
inline constexpr int ChunkRows = 2000;

// The message line: "Lagrer post " and the count right-aligned in four
// positions (a larger count takes the room it needs).
QString progressText(int count);

// The text a file that cannot be opened gets after "Kan ikke åpne: ...|Feil: ".
QString openErrorText(const QString &fileName);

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
