#pragma once
// What the benchmarks share: timing, a message service that answers
// without a window, and the tables of a region in a fresh database.
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/table/schema.h"
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace Bench {

inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every box answers its first button and is counted; a benchmark expects none.
class SilentDialogs : public Dialogs {
public:
    int message(const QString &text, const QString &, Icon, const QString &, int) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++shown;
        return 1;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseDirectory(const QString &, const QString &) override { return {}; }
    QString choosePrinter(const QString &, const QString &) override { return {}; }
    int shown = 0;
};

// Every SQL table of a region, the datasett's under the prefix.
inline bool createTables(QSqlDatabase db, Dialect d, const QString &prefix, QString *error)
{
    for (int i = 0; i < TableCount; ++i) {
        const TableId id = TableId(i);
        if (tableDef(id).storage == TableDef::Storage::Sql
            && !Schema::createTable(db, d, tableDef(id), TableNames::nameFor(id, prefix), error))
            return false;
    }
    return true;
}

}
