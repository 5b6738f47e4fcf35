#include "unfitvalues.h"
#include <QMutex>
#include <QSet>

namespace {
struct Notes {
    QMutex lock;
    QSet<QString> seen;
    QStringList fresh;
};

Notes &notes()
{
    static Notes n;
    return n;
}
}

namespace UnfitValues {
void note(const QString &table, const QString &column, qint64 rowId, const QString &value)
{
    Notes &n = notes();
    const QString key = table + QLatin1Char('\n') + column + QLatin1Char('\n') + QString::number(rowId);
    QMutexLocker hold(&n.lock);
    if (n.seen.contains(key))
        return;
    n.seen.insert(key);
    n.fresh << QStringLiteral("Ugyldig verdi i %1, kolonne %2, rad %3: \"%4\"").arg(table, column).arg(rowId).arg(value);
}

QStringList takeNew()
{
    Notes &n = notes();
    QMutexLocker hold(&n.lock);
    QStringList out;
    out.swap(n.fresh);
    return out;
}

void forget()
{
    Notes &n = notes();
    QMutexLocker hold(&n.lock);
    n.seen.clear();
    n.fresh.clear();
}
}
