#pragma once
#include <QString>
#include <QStringView>

// How key texts compare: without regard to case (æ/Æ, ø/Ø, å/Å included)
// and without trailing spaces. The letters Æ, Ø and Å sort after Z as in a
// Norwegian alphabet; every other character sorts by its folded code point.
// The SQLite collation "PVCI" registered on every connection, and the
// loadable extension that gives it to the sqlite3 shell, compare with the
// same code (pvci.h), so the database and the program agree on key order.
namespace Collation {
inline constexpr const char *SqliteName = "PVCI";
int compare(QStringView a, QStringView b);
inline bool equal(QStringView a, QStringView b) { return compare(a, b) == 0; }
}
