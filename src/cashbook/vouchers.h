#pragma once
#include "platform/money.h"
#include <QString>
#include <optional>

class Table;

// The voucher that was deleted from a period: taken by the cash-book list
// when "&Slette" is pressed.
struct DeletedVoucher {
    DeletedVoucher(QString aar_ = QString(), int periode_ = 0, int bilagsnr_ = 0, std::optional<Money> kasse_ = {})
        : aar(std::move(aar_)), periode(periode_), bilagsnr(bilagsnr_), kasse(kasse_)
    {
    }
    QString aar;
    int periode = 0;
    int bilagsnr = 0;
    // The deleted posting's cash debit minus its cash credit, when the
    // renumbering is to move the running balances of the postings numbered
    // after it along with their numbers (in the same statement).
    std::optional<Money> kasse;
};

// What renumbering a period came to, and the message to show once the
// transaction it ran in has ended.
struct RenumberResult {
    enum Kind {
        Done,      // the period's numbers are consecutive (written or already so)
        Nothing,   // nothing to do: empty period, or the deleted posting was the last
        Refused,   // a new number could not be given; nothing written
        Failed,    // the database failed; the caller rolls back
    };
    Kind kind = Nothing;
    QString message;
    bool warning = false;   // shown as "Advarsel!" with an exclamation icon
    // Done: the number the first posting after the deleted one holds now
    // (lower than the deleted number when the numbers moved down from an
    // earlier gap): the running balance is written again from there.
    qint64 balanceFrom = 0;
    bool ok() const { return kind == Done || kind == Nothing; }
};

// Renumbers the postings of the deleted voucher's period inside the write
// transaction the caller holds on the table's session, which it keeps
// other writers of the table out of until it ends. The period's numbers
// become base + 1, base + 2, ... in voucher order (rows that shared a
// number keep sharing one), base being the highest number of the year's
// earlier periods. The numbers are computed before anything is written:
// nothing is written when the earlier periods already hold a higher number
// than the period's first, when a new number is held by a posting of the
// same year in another period, or when it does not fit the field. Only rows
// whose number changes are written, a run of numbers with the same shift
// in one statement (with deleted.kasse, the running balance of the rows
// numbered after the deleted one moves in the same statement), and the
// attachment name of a stored copy follows its new number. Only the
// period's distinct numbers and its postings with a stored copy are read;
// no row is written twice and no BLOB is read. Shows no message.
RenumberResult renumberPeriod(Table &kassebok, const DeletedVoucher &deleted);
// Shows the message of a result that has one.
void showRenumberMessage(const RenumberResult &result);

// Renumbers the deleted voucher's period after a delete that completed, in
// a write transaction of its own on the current context's Kassebok table
// (see renumberPeriod). Nothing is changed when the period is locked.
// A refusal or failure is reported and leaves the period as it was; returns
// false then. The buffer and the current row of the table are kept.
bool KontrollerBilagsnummer(const DeletedVoucher &deleted, bool periodLocked);
