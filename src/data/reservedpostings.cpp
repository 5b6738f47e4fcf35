#include "reservedpostings.h"
#include "dictionary.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"

namespace {
Reserved markOf(Reservations::State state, const Record &row)
{
    switch (state) {
    case Reservations::State::Mine:
    case Reservations::State::Running: return Reserved::Running;
    case Reservations::State::Left: return Reserved::Left;
    case Reservations::State::None: break;
    }
    return isUnsavedReservation(row) ? Reserved::Left : Reserved::No;
}
}

bool isUnsavedReservation(const Record &r)
{
    return r.text(K_B::HOVEDBOKKONTO).trimmed().isEmpty() && r.money(K_B::DEBET).isZero()
        && r.money(K_B::KREDIT).isZero() && r.money(K_B::DEBET_KASSE).isZero() && r.money(K_B::KREDIT_KASSE).isZero();
}

bool ReservationMarks::read(Table &t)
{
    m_states.clear();
    if (!t.session())
        return false;
    const bool ok = Reservations::states(*t.session(), t.nameInUse(), &m_states);
    // A connection that came back (found so now or before) gives back what
    // this station left; then read again.
    if (Reservations::afterReconnection(*t.session()))
        return Reservations::states(*t.session(), t.nameInUse(), &m_states);
    return ok;
}

Reserved ReservationMarks::of(qint64 rowId, const Record &row) const
{
    return markOf(m_states.value(rowId, Reservations::State::None), row);
}

bool reservationOf(Table &t, qint64 rowId, const Record &row, Reserved *out)
{
    Reservations::State state = Reservations::State::None;
    if (!t.session() || !Reservations::stateOf(*t.session(), t.nameInUse(), rowId, &state))
        return false;
    *out = markOf(state, row);
    return true;
}

bool reservationsInPeriod(Table &t, const QString &aar, int periode, int *running, int *left)
{
    *running = *left = 0;
    ReservationMarks marks;
    if (!marks.read(t))
        return false;
    RecordBufferGuard keep(t, RecordBufferGuard::KeepRow);
    const auto inPeriod = [&](const Record &r) {
        return Collation::equal(r.text(K_B::AAR), aar) && r.num(K_B::PERIODE) == periode;
    };
    const auto take = [&](Reserved mark, int voucher) {
        int *slot = mark == Reserved::Running ? running : mark == Reserved::Left ? left : nullptr;
        if (slot && (!*slot || voucher < *slot))
            *slot = voucher;
    };
    for (qint64 id : marks.rows()) {
        t.getById(id);
        if (err() == TableError::RecordNotFound)
            continue;   // saved or released meanwhile
        if (err())
            return false;
        if (inPeriod(t.rec()))
            take(marks.of(id, t.rec()), int(t.rec().num(K_B::BILAGSNR)));
    }
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, aar);
    t.rec().setNum(K_B::PERIODE, periode);
    t.set(K_B::KASSEBOK_KEY1);
    for (t.next(); !err() && inPeriod(t.rec()) && t.rec().text(K_B::HOVEDBOKKONTO).trimmed().isEmpty(); t.next())
        take(marks.of(t.rowId(), t.rec()), int(t.rec().num(K_B::BILAGSNR)));
    if (err() && err() != TableError::RecordNotAvailable)
        return false;
    ThreadContext::current().clearError();
    return true;
}
