#pragma once
#include <QString>

class Record;
class Table;

// What the report list decides without a window: which catalogue entries a
// user and a caller see, the upper bound of the period chooser, and the
// period check before a list opens or an entry that needs a period runs.
namespace Catalogue {

// An entry of the Rapport table is listed unless its category is exactly
// "x" (hidden from everybody), or "S"/"s" for a user who is not "ADMIN" or
// "SYSTEM" and has a level below 4, or the caller is "BrowKassebok" and the
// entry is one of the region-wide reports (09, 11 to 14, 16, 17).
bool entryVisible(const Record &rapport, const QString &ident, int level, const QString &caller);

// The period chooser's upper bound: the region's number of periods, or 52
// when that is not a number from 1 to 52.
int periodUpperBound(const QString &antPerioder);

// Makes GLO:AAR / GLO:PERIODE name a registered period: kept when it
// exists, else the datasett's last period. Without any period row it shows
// "Ingen perioder er registrert!|Registrer den 1. perioden i Tabell
// perioder." and answers false. Works on the Periode table block given.
bool checkPeriod(Table &periode);

}
