#include "daydate.h"
#include <QString>

namespace {
const QDate &epoch()
{
    static const QDate e(1800, 12, 28);
    return e;
}
}

namespace DayDate {
qint32 fromDate(const QDate &date)
{
    if (!date.isValid())
        return 0;
    const qint64 d = epoch().daysTo(date);
    return d > 0 ? qint32(d) : 0;
}

QDate toDate(qint32 day)
{
    if (day <= 0)
        return QDate();
    return epoch().addDays(day);
}

qint32 today() { return fromDate(QDate::currentDate()); }

QString format(qint32 day)
{
    const QDate d = toDate(day);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString formatShort(qint32 day)
{
    const QDate d = toDate(day);
    if (!d.isValid())
        return QString();
    return QStringLiteral("%1.%2.%3")
        .arg(d.day(), 2, 10, QLatin1Char(' '))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'));
}

qint32 fromTime(const QTime &time)
{
    if (!time.isValid())
        return 0;
    return time.msecsSinceStartOfDay() / 10 + 1;
}

QTime toTime(qint32 stored)
{
    if (stored <= 0)
        return QTime();
    return QTime::fromMSecsSinceStartOfDay((stored - 1) * 10);
}
}
