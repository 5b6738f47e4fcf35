#include "periodnav.h"
#include "data/tabledefs.h"
#include "platform/table/collation.h"
#include "platform/table/table.h"
#include "platform/threadcontext.h"

namespace {

PeriodKey keyOf(const Record &r) { return {r.text(PER::AAR), int(r.num(PER::PERIODE))}; }

void setKey(Record &r, const PeriodKey &p)
{
    r.setText(PER::AAR, p.aar);
    r.setNum(PER::PERIODE, p.periode);
}
}

bool PeriodKey::operator==(const PeriodKey &o) const
{
    return periode == o.periode && Collation::equal(aar, o.aar);
}

std::optional<PeriodKey> lastRegisteredPeriod(Table &periode)
{
    periode.rec().clear(Mark::High);
    periode.set(PER::PERIODE_KEY);
    periode.previous();
    if (err())
        return std::nullopt;
    return keyOf(periode.rec());
}

std::optional<PeriodKey> neighbourPeriod(Table &periode, const PeriodKey &from, bool forward)
{
    periode.rec().clear();
    setKey(periode.rec(), from);
    periode.set(PER::PERIODE_KEY);
    // the first row at or after (at or before) `from`; past `from` itself
    if (forward)
        periode.next();
    else
        periode.previous();
    if (!err() && keyOf(periode.rec()) == from) {
        if (forward)
            periode.next();
        else
            periode.previous();
    }
    if (err())
        return std::nullopt;
    return keyOf(periode.rec());
}

bool fetchPeriod(Table &periode, const PeriodKey &p)
{
    periode.rec().clear();
    setKey(periode.rec(), p);
    periode.get(PER::PERIODE_KEY);
    if (!err())
        return true;
    // An empty buffer (period 0) is how the entry form sees that the period
    // is not registered; the key must not be put back.
    periode.rec().clear();
    return false;
}

std::optional<PeriodKey> periodToShow(Table &periode, const PeriodKey &asked)
{
    if (fetchPeriod(periode, asked))
        return keyOf(periode.rec());
    return lastRegisteredPeriod(periode);
}
