#pragma once
#include "platform/table/relationmanager.h"

// Writes the posting in the current context's Kassebok buffer (insert: over
// its reserved row; change: the current row, refused when another station
// changed it since it was read; delete: the current row) together with
// what depends on it, in one write transaction: the running balance of its
// period from the posting on, and after a delete the renumbering of the
// period (unless the period is locked). A failure rolls all of it back and
// is reported as the managers report their writes; a delete that fails is
// left to the caller's "Record Delete Error" question (the error on the
// context). A renumbering that must be refused (a number held elsewhere in
// the year) leaves the gap and says so; the delete stands. A reservation
// left behind (registered with no lock held, or an unregistered row with no
// ledger account and no amounts) is deleted with its registration and the
// period renumbered, as a posting is; this connection's own reservation
// goes without renumbering, as its release would. After a save the
// buffer holds the posting's new running balance. Answers Level::Benign or
// Level::Failed (Level::Notify when the table is not usable).
int writePosting(RelationManager::Write kind, bool fromForm = true);

// What became of the list's delete of a reservation left behind.
enum class LeftRemoval {
    Deleted,   // deleted, and the period renumbered
    InUse,     // a running form holds it again (RecordHeld on the context)
    Saved,     // its form saved it since it was read: a posting now, kept
    Told,      // refused, and the user was told (the table not usable)
    Failed,    // the error on the context, not yet told
};

// The list's "&Slette" on a reservation left behind (the current row of the
// context's Kassebok buffer): writePosting's delete, deciding under the
// registration's lock inside the write transaction, as the clean-up of
// left reservations does. The row goes only while its registration is
// still there and nobody holds its lock; a row whose registration is gone
// is a posting its form saved meanwhile and is never deleted here, unless
// its values still tell an unsaved row of an earlier version (never
// registered: no account, no amounts).
LeftRemoval deleteLeftReservation();

// The boxes of a reservation the list or the entry form may not take: a
// running form holds number `bilagsnr` (neither changed nor deleted); its
// form saved it since it was read (`kind`: the write refused, a delete or a
// change), so it is a posting now and stays as saved.
void tellNumberInUse(qint64 bilagsnr);
void tellSavedMeanwhile(qint64 bilagsnr, RelationManager::Write kind);

// Makes every write of a Kassebok row through the relation managers go
// through writePosting, on every context. Done at program start and by the
// entry form's set-up; doing it again changes nothing.
void installPostingWriter();
