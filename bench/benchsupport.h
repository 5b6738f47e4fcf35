#pragma once
// What the benchmarks share: timing, a message service that answers
// without a window, the PostgreSQL server of the environment, the tables
// of a region in a fresh database, and the frame of filling such a
// database.
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/table/schema.h"
#include "platform/table/sqlsession.h"
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace Bench {

inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The PostgreSQL server the PV_PG_* variables name (scripts/lib's
// throwaway server exports them); none when PV_PG_DSN is not set.
inline std::optional<ConnectionSettings> postgres()
{
    const QString dsn = qEnvironmentVariable("PV_PG_DSN");
    if (dsn.isEmpty())
        return std::nullopt;
    ConnectionSettings pg;
    pg.server = dsn;
    pg.database = qEnvironmentVariable("PV_PG_DATABASE");
    pg.user = qEnvironmentVariable("PV_PG_USER");
    pg.password = qEnvironmentVariable("PV_PG_PASSWORD");
    return pg;
}

// The line that sets PostgreSQL's time of a measure against SQLite's,
// whose target is twice it.
inline void printServerRatio(const char *measure, double pg, double sqlite)
{
    std::printf("PostgreSQL / SQLite %s %.2f (target 2.0) %s\n", measure, pg / sqlite, pg <= 2 * sqlite ? "met" : "MISSED");
}

// The folder the --dir option names, else the temporary one; made when
// it is missing. Always absolute: a benchmark may change into it and still
// name files by it.
inline QString workDir(const QCommandLineParser &parser, const QTemporaryDir &tmp)
{
    const QString dir = parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) : tmp.path();
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// No benchmark prints: what the program hands to the print system (a
// period closing's summary, a report) reaches the tests' stand-in print
// commands, put first on PATH before main runs, with one queue of their
// own as the default. A job is recorded only where PV_PRINT_LOG names a
// file.
inline const bool NeverPrints = [] {
    const QByteArray printDir(PV_BENCH_PRINT_DIR);
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(printDir + ':'))
        qputenv("PATH", printDir + ':' + path);
    qputenv("PV_PRINTERS", "Benkskriver");
    qputenv("PV_PRINT_DEFAULT", "Benkskriver");
    return true;
}();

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

// Opens `file` as an SQLite database on a connection of its own, lets
// `tables(db, dialect, error)` create the tables, then runs `rows(query)`
// inside one transaction and commits it. The connection is closed and
// removed again; on a failure without a message the query's error is given.
template <class Tables, class Rows>
bool fillSqlite(const QString &file, Tables tables, Rows rows, QString *error)
{
    ConnectionSettings cs;
    cs.server = QStringLiteral("sqlite");
    cs.database = file;
    const QString name = QStringLiteral("bench-fill");
    Dialect d;
    if (!SqlSession::openConnection(cs, name, error, &d))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ok = tables(db, d, error);
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("BEGIN"));
        ok = ok && rows(q);
        ok = ok && QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        if (!ok && error && error->isEmpty())
            *error = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The same with every SQL table of a region under each of the prefixes.
template <class Rows>
bool fillSqlite(const QString &file, const QStringList &prefixes, Rows rows, QString *error)
{
    const auto tables = [&prefixes](QSqlDatabase db, Dialect d, QString *e) {
        for (const QString &prefix : prefixes)
            if (!createTables(db, d, prefix, e))
                return false;
        return true;
    };
    return fillSqlite(file, tables, rows, error);
}

}
