#pragma once
#include <QDate>
#include <QTime>
#include <QtGlobal>

// Stored dates are day numbers counted from 28 December 1800 (0 = no date),
// so 1801-01-01 is 4 and 2024-01-01 is 81453. Stored times are hundredths of
// a second since midnight plus one (0 = no time).
namespace DayDate {
qint32 fromDate(const QDate &date);   // 0 for an invalid date
QDate toDate(qint32 day);             // invalid for 0 or less
qint32 today();
// "dd.MM.yyyy", blank for 0
QString format(qint32 day);
// " 6.04.16": the day in two positions (a space for a leading zero), month
// and year in two digits; blank for 0
QString formatShort(qint32 day);
qint32 fromTime(const QTime &time);
QTime toTime(qint32 stored);
}
