#include "reservedpostings.h"
#include "dictionary.h"
#include "platform/table/table.h"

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
