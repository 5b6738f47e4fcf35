#include "postingwrite.h"
#include "vouchers.h"
#include "data/dictionary.h"
#include "data/tablesql.h"
#include "periods/periodbalance.h"
#include "platform/crashpoint.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include "platform/table/reservations.h"
#include "platform/table/tableerror.h"
#include <algorithm>
#include <vector>

namespace {
using Write = RelationManager::Write;


struct PeriodRef {
    QString aar;
    int periode = 0;
    qint64 from = 0;   // the balance is written from this number on
};

// The period row's incoming balance and lock, read inside the transaction
// and held against a closing until it ends; a period without its row has
// none.
bool readPeriod(const PeriodRef &p, Money *incoming, bool *locked)
{
    FileManager &pf = fm(TableId::Periode);
    pf.open();
    PeriodForWrite row;
    const bool ok = pf.useFile() == Level::Benign && readPeriodForWrite(pf.table(), p.aar, p.periode, &row);
    if (ok) {
        *incoming = row.incoming;
        *locked = row.locked;
    }
    const int code = err();
    const QString text = ThreadContext::current().errorText();
    pf.close();
    ThreadContext::current().setError(code, text);
    return ok;
}

const QString PeriodLocked = QStringLiteral("Perioden er låst!");

// A reservation the write may not take.
enum class Refusal {
    None,
    InUse,            // a running form holds its lock
    SavedMeanwhile,   // its form saved it since it was read
};

// What to tell the user once the transaction has ended.
struct Outcome {
    int message = 0;   // an ErrorManager message, 0 none
    QString key;
    int code = 0;
    QString text;
    bool reread = false;   // the buffer shows the row as another station left it
    bool locked = false;   // refused: the posting's period is closed
    qint64 takenAway = 0;  // the reserved number, when its row was taken away meanwhile
    Refusal refusal = Refusal::None;
};

void showLocked()
{
    Dialogs::instance().message(PeriodLocked, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
}

void tell(const Outcome &o, const QString &file)
{
    ErrorManager &em = ErrorManager::global();
    em.setFile(file);
    em.setError(o.code, o.text);
    em.setKey(QString());
    em.setMessage(o.key);
    em.throwMessage(o.message);
}
}

// Another station's renumbering may have moved a reserved row since it was
// reserved (the save writes the fields it changed, never the number): the
// buffer takes the number the row holds now, so the running balance starts
// where the row stands and the form shows its number.
static bool takeStoredNumber(Table &t)
{
    bool ran = false;
    const QVariant now = TableSql::value(t,
                                         QStringLiteral("SELECT ") + TableSql::col(t, K_B::BILAGSNR) + QStringLiteral(" FROM ")
                                             + TableSql::name(t) + QStringLiteral(" WHERE ") + TableSql::col(t, -1)
                                             + QStringLiteral(" = ?"),
                                         {QVariant::fromValue(t.rowId())}, &ran);
    if (!ran)
        return false;
    const qint64 number = now.isNull() ? t.rec().num(K_B::BILAGSNR) : t.numberValue(K_B::BILAGSNR, now);
    if (number != t.rec().num(K_B::BILAGSNR)) {
        Record asRead = t.asRead();
        asRead.setNum(K_B::BILAGSNR, number);
        t.rec().setNum(K_B::BILAGSNR, number);
        t.setCurrent(t.rowId(), asRead);
    }
    return true;
}

namespace {
// writePosting; with onlyLeft a delete removes the row only as a
// reservation left behind, decided under its registration's lock.
int write(Write kind, bool fromForm, bool onlyLeft)
{
    FileManager &f = fm(TableId::Kassebok);
    if (f.useFile() != Level::Benign)
        return Level::Notify;
    Table &t = f.table();
    const Record mine = t.rec();
    const Record before = t.asRead();
    const qint64 id = kind == Write::Insert && f.reserved() ? f.reservedId() : t.rowId();
    Outcome out;
    RenumberResult renumbered;
    qint64 takenOver = 0;   // the lock of a reservation left behind, taken to delete it
    std::vector<PeriodRef> periods;
    auto failWith = [&](int message) {
        out.message = message;
        out.code = err();
        out.text = ThreadContext::current().errorText();
        if (out.code == TableError::DuplicateKey)
            out.key = f.keyDescription(t.duplicateKey());
        return false;
    };

    // 1 when the period is closed (the write is refused), 0 open, -1 when
    // its row could not be read.
    auto closed = [&](const QString &aar, qint64 periode) {
        Money incoming;
        bool locked = false;
        if (!readPeriod({aar, int(periode), 0}, &incoming, &locked))
            return -1;
        if (!locked)
            return 0;
        out.locked = true;
        ThreadContext::current().setError(TableError::AccessDenied, PeriodLocked);
        return 1;
    };
    auto refusedFor = [&](const Record &row, int message) {
        const int c = closed(row.text(K_B::AAR), row.num(K_B::PERIODE));
        if (c < 0)
            failWith(message);
        return c != 0;
    };

    auto body = [&]() -> bool {
        if (!t.lockForWriting())
            return failWith(kind == Write::Insert ? ErrorManager::RecordInsertError : ErrorManager::RecordWasNotUpdated);
        const Record &r = t.rec();
        switch (kind) {
        case Write::Insert: {
            if (refusedFor(r, ErrorManager::RecordInsertError))
                return false;
            bool newNumber = false;
            if (f.reserved()) {
                // The posting takes its reservation's place: the
                // registration goes with this write.
                qint64 dropped = 0;
                if (!Reservations::drop(*t.session(), t.nameInUse(), f.reservedId(), &dropped))
                    return failWith(ErrorManager::RecordInsertError);
                t.setCurrent(f.reservedId(), f.reservedRow());
                t.put();
                if (err() == TableError::RecordNotAvailable) {
                    // The reserved row was taken away meanwhile: the typed
                    // posting is saved under the next free number instead,
                    // and the clerk is told which (the shown one may be on
                    // the paper voucher already).
                    ThreadContext::current().clearError();
                    const qint64 shown = r.num(K_B::BILAGSNR);
                    if (!f.takeNextNumber())
                        return failWith(ErrorManager::RecordInsertError);
                    t.add();
                    newNumber = true;
                    out.takenAway = shown;
                }
            } else {
                t.add();
            }
            if (err())
                return failWith(err() == TableError::DuplicateKey ? ErrorManager::DuplicateKeyError
                                                                 : ErrorManager::RecordInsertError);
            crashPoint("posting.inserted");
            if (f.reserved() && !newNumber && !takeStoredNumber(t))
                return failWith(ErrorManager::RecordInsertError);
            periods.push_back({r.text(K_B::AAR), int(r.num(K_B::PERIODE)), r.num(K_B::BILAGSNR)});
            break;
        }
        case Write::Update: {
            if (refusedFor(before, ErrorManager::RecordWasNotUpdated) || refusedFor(r, ErrorManager::RecordWasNotUpdated))
                return false;
            // A row a running form holds reserved is that form's to write.
            // One left behind becomes a posting with this change, taken
            // over under its registration's lock inside this transaction,
            // as the list's delete takes it: a form that took its lock back
            // keeps it, and one that saved it meanwhile keeps its posting.
            Reservations::State state = Reservations::State::None;
            qint64 dropped = 0;
            if (!Reservations::stateOf(*t.session(), t.nameInUse(), id, &state))
                return failWith(ErrorManager::RecordWasNotUpdated);
            if (state == Reservations::State::Mine) {
                if (!Reservations::drop(*t.session(), t.nameInUse(), id, &dropped))
                    return failWith(ErrorManager::RecordWasNotUpdated);
            } else if (state != Reservations::State::None) {
                switch (Reservations::takeOver(*t.session(), t.nameInUse(), id, &takenOver)) {
                case Reservations::Takeover::Removed:
                    break;
                case Reservations::Takeover::InUse:
                    ThreadContext::current().setError(TableError::RecordHeld, TableError::text(TableError::RecordHeld));
                    out.refusal = Refusal::InUse;
                    return failWith(ErrorManager::RecordWasNotUpdated);
                case Reservations::Takeover::Gone:
                    ThreadContext::current().setError(TableError::RecordChanged,
                                                      TableError::text(TableError::RecordChanged));
                    out.reread = true;
                    out.refusal = Refusal::SavedMeanwhile;
                    return failWith(ErrorManager::RecordChangedByOtherForm);
                case Reservations::Takeover::Failed:
                    return failWith(ErrorManager::RecordWasNotUpdated);
                }
            }
            t.put(true);
            if (err() == TableError::RecordChanged) {
                out.reread = true;
                // A reservation when read, its form saved it since.
                if (isUnsavedReservation(before))
                    out.refusal = Refusal::SavedMeanwhile;
                return failWith(fromForm ? ErrorManager::RecordChangedByOtherForm : ErrorManager::RecordChangedByOther);
            }
            if (err())
                return failWith(err() == TableError::DuplicateKey ? ErrorManager::DuplicateKeyError
                                                                 : ErrorManager::RecordWasNotUpdated);
            crashPoint("posting.changed");
            if (Collation::equal(before.text(K_B::AAR), r.text(K_B::AAR)) && before.num(K_B::PERIODE) == r.num(K_B::PERIODE)) {
                periods.push_back({r.text(K_B::AAR), int(r.num(K_B::PERIODE)),
                                   std::min(before.num(K_B::BILAGSNR), r.num(K_B::BILAGSNR))});
            } else {
                periods.push_back({before.text(K_B::AAR), int(before.num(K_B::PERIODE)), before.num(K_B::BILAGSNR)});
                periods.push_back({r.text(K_B::AAR), int(r.num(K_B::PERIODE)), r.num(K_B::BILAGSNR)});
            }
            break;
        }
        case Write::Delete: {
            if (!id) {
                ThreadContext::current().setError(TableError::RecordNotAvailable,
                                                  TableError::text(TableError::RecordNotAvailable));
                return false;
            }
            t.getById(id);
            if (err())
                return false;
            const DeletedVoucher deleted{r.text(K_B::AAR), int(r.num(K_B::PERIODE)), int(r.num(K_B::BILAGSNR)),
                                         r.money(K_B::DEBET_KASSE) - r.money(K_B::KREDIT_KASSE)};
            // A row a running form holds reserved is never taken away. One
            // left behind goes with its registration, taken over under its
            // lock, and the period is renumbered as after any delete; this
            // form's own reservation goes as its release would, leaving the
            // numbers as they are.
            Reservations::State state = Reservations::State::Left;
            if (!onlyLeft && !Reservations::stateOf(*t.session(), t.nameInUse(), id, &state))
                return false;
            if (state == Reservations::State::Running) {
                ThreadContext::current().setError(TableError::RecordHeld, TableError::text(TableError::RecordHeld));
                return false;
            }
            qint64 dropped = 0;
            if (state == Reservations::State::Left) {
                switch (Reservations::takeOver(*t.session(), t.nameInUse(), id, &takenOver)) {
                case Reservations::Takeover::Removed:
                    break;
                case Reservations::Takeover::InUse:
                    ThreadContext::current().setError(TableError::RecordHeld, TableError::text(TableError::RecordHeld));
                    return false;
                case Reservations::Takeover::Gone:
                    // A row of an earlier version, never registered (told by
                    // its values, as the list tells it), goes as it is.
                    if (onlyLeft && isUnsavedReservation(r))
                        break;
                    // Saved by its form since it was read: a posting now.
                    ThreadContext::current().setError(TableError::RecordChanged,
                                                      TableError::text(TableError::RecordChanged));
                    return false;
                case Reservations::Takeover::Failed:
                    return false;
                }
            } else if (state != Reservations::State::None
                       && !Reservations::drop(*t.session(), t.nameInUse(), id, &dropped)) {
                return false;
            }
            const bool reservation = state != Reservations::State::None || isUnsavedReservation(r);
            // A closed period keeps its postings; only a reservation (this
            // form's own, or one left behind) may still go.
            const bool ownReservation = state == Reservations::State::Mine || (f.reserved() && id == f.reservedId());
            const int locked = closed(deleted.aar, deleted.periode);
            if (locked < 0 || (locked && !reservation && !ownReservation))
                return false;
            out.locked = false;
            t.remove();
            if (err())
                return false;
            crashPoint("posting.deleted");
            if (!locked && !ownReservation) {
                renumbered = renumberPeriod(t, deleted);
                if (renumbered.kind == RenumberResult::Failed)
                    return false;   // the database's error is on the context
            }
            // The postings after the deleted one may hold lower numbers now.
            periods.push_back({deleted.aar, deleted.periode,
                               renumbered.kind == RenumberResult::Done ? renumbered.balanceFrom : deleted.bilagsnr});
            break;
        }
        }
        for (const PeriodRef &p : periods) {
            Money incoming;
            bool locked = false;
            if (!readPeriod(p, &incoming, &locked) || !writePeriodBalance(t, p.aar, p.periode, incoming, p.from))
                return failWith(kind == Write::Insert ? ErrorManager::RecordInsertError : ErrorManager::RecordWasNotUpdated);
            crashPoint("balance.written");
        }
        return true;
    };

    bool ok;
    {
        TransactionGuard tx(*t.session(), TransactionGuard::Own, PostingWriteWaitMs);
        if (!tx.begun()) {
            out.message = ErrorManager::TransactionCancelled;
            out.code = err();
            out.text = ThreadContext::current().errorText();
            ok = false;
        } else {
            ok = body() && tx.commit();
            if (ok)
                crashPoint("posting.committed");
            else if (!out.message && kind != Write::Delete && out.code == 0)
                failWith(kind == Write::Insert ? ErrorManager::RecordInsertError : ErrorManager::RecordWasNotUpdated);
        }
    }   // rolled back here unless committed
    Reservations::release(*t.session(), takenOver);

    t.forgetReadAhead();
    if (!ok) {
        const int code = err() ? err() : out.code;
        const QString text = err() ? ThreadContext::current().errorText() : out.text;
        if (kind == Write::Delete) {
            t.rec() = mine;
            t.setCurrent(id, before);
            ThreadContext::current().setError(code ? code : TableError::DriverError, text);
            if (out.locked) {
                showLocked();
                return Level::Notify;   // refused and told; no question to try again
            }
            return Level::Failed;
        }
        if (kind == Write::Insert && f.reserved())
            t.setCurrent(f.reservedId(), f.reservedRow());
        else if (id)
            t.setCurrent(id, before);
        if (out.reread || kind == Write::Update)
            t.reread();   // the buffer holds what the database holds again
        if (!out.reread)
            t.rec() = mine;
        if (out.locked)
            showLocked();
        else if (out.refusal == Refusal::InUse)
            tellNumberInUse(before.num(K_B::BILAGSNR));
        else if (out.refusal == Refusal::SavedMeanwhile)
            tellSavedMeanwhile(before.num(K_B::BILAGSNR), kind);
        else
            tell(out, f.name());
        ThreadContext::current().setError(out.code ? out.code : code, out.text.isEmpty() ? text : out.text);
        return Level::Failed;
    }

    if (kind == Write::Delete) {
        ThreadContext::current().clearError();
        showRenumberMessage(renumbered);
        return Level::Benign;
    }
    if (kind == Write::Insert)
        f.forgetReservation();

    // The running balance the save gave the posting, into the buffer.
    const qint64 rowId = t.rowId();
    bool ran = false;
    const QVariant saldo = TableSql::value(t,
                                           QStringLiteral("SELECT ") + TableSql::col(t, K_B::SALDO) + QStringLiteral(" FROM ")
                                               + TableSql::name(t) + QStringLiteral(" WHERE ") + TableSql::col(t, -1)
                                               + QStringLiteral(" = ?"),
                                           {QVariant::fromValue(rowId)}, &ran);
    if (ran && !saldo.isNull()) {
        const Money s = Money::fromOre(t.numberValue(K_B::SALDO, saldo));
        Record asRead = t.asRead();
        asRead.setMoney(K_B::SALDO, s);
        t.setCurrent(rowId, asRead);
        t.rec().setMoney(K_B::SALDO, s);
    }
    if (out.takenAway && out.takenAway != t.rec().num(K_B::BILAGSNR))
        Dialogs::instance().message(QStringLiteral("Bilag nr. %1 ble slettet mens bilaget ble registrert.|Bilaget er "
                                                   "lagret med nummer %2.")
                                        .arg(out.takenAway)
                                        .arg(t.rec().num(K_B::BILAGSNR)),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    ThreadContext::current().clearError();
    return Level::Benign;
}

}

int writePosting(Write kind, bool fromForm) { return write(kind, fromForm, false); }

void tellNumberInUse(qint64 bilagsnr)
{
    Dialogs::instance().message(QStringLiteral("Bilag nr. %1 registreres nå i et annet vindu eller på en annen "
                                               "stasjon!|Det kan ikke endres eller slettes før det er lagret.")
                                    .arg(bilagsnr),
                                QStringLiteral("Advarsel!"), Dialogs::Exclamation);
}

void tellSavedMeanwhile(qint64 bilagsnr, Write kind)
{
    const QString text = kind == Write::Delete
                             ? QStringLiteral("Bilag nr. %1 ble lagret i mellomtiden og er ikke slettet.|Listen er oppdatert.")
                             : QStringLiteral("Bilag nr. %1 ble lagret i mellomtiden og er ikke endret.|Bilaget vises "
                                              "slik det ble lagret.");
    Dialogs::instance().message(text.arg(bilagsnr), QStringLiteral("Advarsel!"), Dialogs::Exclamation);
}

LeftRemoval deleteLeftReservation()
{
    const int r = write(Write::Delete, false, true);
    if (r == Level::Benign)
        return LeftRemoval::Deleted;
    if (r != Level::Failed)
        return LeftRemoval::Told;
    switch (err()) {
    case TableError::RecordHeld: return LeftRemoval::InUse;
    case TableError::RecordChanged: return LeftRemoval::Saved;
    default: return LeftRemoval::Failed;
    }
}

void installPostingWriter()
{
    RelationManager::setWriter(tableDef(TableId::Kassebok), [](RelationManager &, Write kind, bool fromForm) {
        return writePosting(kind, fromForm);
    });
}
