// bench_collation: the removal docs/ADMIN.md section 7 tells an
// administrator to run (DELETE FROM "<TABELL>" WHERE "ID" = <RAD>) on a
// cash-book table of --rows postings (default 1,000,000), --deletes rows
// (default 20,000; once at random, once consecutive rows of one year) in
// one transaction that is rolled back after each round, as the median of
// --repeat rounds after one warm-up. A delete
// takes the row out of the table's four keys, each found by comparing key
// texts with the collation "PVCI", so the comparison is most of the work.
//
// The same rounds on the same connection, the collation's function
// replaced in turn:
//   ours    the program's (pvci.h: UTF-8 compared as stored, ASCII byte
//           by byte);
//   QString the comparison as the program made it before: both sides
//           decoded into QString at every call, then compared;
//   raw     a plain byte comparison (SQLite's BINARY): the floor.
// It prints the three times, QString / ours and ours / raw.
//
//   bench_collation [--rows N] [--deletes N] [--repeat N] [--dir PATH]
//
// Exit status 0, or 1 on an error.
#include "benchsupport.h"
#include "data/tabledefs.h"
#include "platform/table/collation.h"
#include "platform/table/pvci.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <cstring>
#include <sqlite3.h>

namespace {

int ours(void *, int la, const void *a, int lb, const void *b)
{
    return Pvci::compareUtf8(a, std::size_t(la), b, std::size_t(lb));
}

int throughQString(void *, int la, const void *a, int lb, const void *b)
{
    const QString sa = QString::fromUtf8(static_cast<const char *>(a), la);
    const QString sb = QString::fromUtf8(static_cast<const char *>(b), lb);
    return Collation::compare(sa, sb);
}

int bytes(void *, int la, const void *a, int lb, const void *b)
{
    const int c = std::memcmp(a, b, std::size_t(std::min(la, lb)));
    return c ? c : la - lb;
}

const char *const Table = "BENCH_Kassebok";

// Ten years of postings, vouchers of four lines on four accounts, voucher
// numbers running through each year.
bool fill(QSqlQuery &q, int rows)
{
    if (!q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", \"KOSTSTED\", "
                                  "\"PROSJEKT\", \"FORMAAL\", \"LNR\", \"DATO\", \"TEKST\", \"DEBET_KASSE\", \"SALDO\") "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(QLatin1String(Table))))
        return false;
    const char *const accounts[] = {"6800", "6860", "7140", "7350"};
    const int perYear = (rows + 9) / 10;
    for (int i = 0; i < rows; ++i) {
        const int year = 2015 + i / perYear, inYear = i % perYear;
        const int voucher = 1 + inYear / 4, line = inYear % 4;
        q.addBindValue(QString::number(year));
        q.addBindValue(1 + inYear * 12 / perYear);
        q.addBindValue(voucher);
        q.addBindValue(QLatin1String(accounts[line]));
        q.addBindValue(QStringLiteral("%1").arg(1000 * (1 + line)));
        q.addBindValue(line == 2 ? QStringLiteral("10020") : QStringLiteral(""));
        q.addBindValue(QStringLiteral("%1").arg(100 * (1 + line % 3)));
        q.addBindValue(line + 1);
        q.addBindValue(81453 + inYear / 100);
        q.addBindValue(QStringLiteral("Bilag %1 linje %2").arg(voucher).arg(line + 1));
        q.addBindValue(100 * (1 + i % 997));
        q.addBindValue(i);
        if (!q.exec())
            return false;
    }
    return true;
}

// One round: the deletes in a transaction, timed, then rolled back.
double round(sqlite3 *h, const std::vector<qint64> &ids, QString *error)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("DELETE FROM \"") + Table + "\" WHERE \"ID\" = ?";
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK
        || sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
        return -1;
    }
    QElapsedTimer t;
    t.start();
    for (qint64 id : ids) {
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(h) != 1) {
            *error = QStringLiteral("delete of row %1: %2").arg(id).arg(QString::fromUtf8(sqlite3_errmsg(h)));
            break;
        }
        sqlite3_reset(st);
    }
    const double elapsed = Bench::ms(t);
    sqlite3_finalize(st);
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    return error->isEmpty() ? elapsed : -1;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.addHelpOption();
    const QCommandLineOption rowsOpt(QStringLiteral("rows"), QStringLiteral("postings in the table"), QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption deletesOpt(QStringLiteral("deletes"), QStringLiteral("rows deleted per round"), QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption repeatOpt(QStringLiteral("repeat"), QStringLiteral("timed rounds"), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption dirOpt(QStringLiteral("dir"), QStringLiteral("directory of the database file"), QStringLiteral("PATH"));
    cl.addOptions({rowsOpt, deletesOpt, repeatOpt, dirOpt});
    cl.process(app);
    const int rows = std::max(1000, cl.value(rowsOpt).toInt());
    const int deletes = std::clamp(cl.value(deletesOpt).toInt(), 1, rows);
    const int repeat = std::max(1, cl.value(repeatOpt).toInt());
    QTemporaryDir tmp;
    const QString file = QDir(Bench::workDir(cl, tmp)).absoluteFilePath(QStringLiteral("bench_collation.db"));
    QFile::remove(file);

    QString error;
    QElapsedTimer load;
    load.start();
    const auto tables = [](QSqlDatabase db, Dialect d, QString *e) {
        return Schema::createTable(db, d, tableDef(TableId::Kassebok), QLatin1String(Table), e);
    };
    if (!Bench::fillSqlite(file, tables, [&](QSqlQuery &q) { return fill(q, rows); }, &error)) {
        std::fprintf(stderr, "filling %s: %s\n", qPrintable(file), qPrintable(error));
        return 1;
    }
    std::printf("%d postings loaded in %.0f ms (not measured)\n", rows, Bench::ms(load));

    ConnectionSettings cs;
    cs.server = QStringLiteral("sqlite");
    cs.database = file;
    const QString name = QStringLiteral("bench-collation");
    Dialect dialect;
    if (!SqlSession::openConnection(cs, name, &error, &dialect)) {
        std::fprintf(stderr, "opening %s: %s\n", qPrintable(file), qPrintable(error));
        return 1;
    }
    int status = 0;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        sqlite3 *h = *static_cast<sqlite3 *const *>(db.driver()->handle().data());
        // (a) random postings across the table; (b) the first --deletes
        // postings of one year, one after the other, as the rows of a
        // datasett's earliest period are removed: the pages are at hand, so
        // the comparisons are what remains.
        std::vector<qint64> scattered, consecutive;
        QRandomGenerator random(4711);
        for (int i = 0; i < deletes; ++i)
            scattered.push_back(1 + qint64(random.bounded(rows)));
        std::sort(scattered.begin(), scattered.end());
        scattered.erase(std::unique(scattered.begin(), scattered.end()), scattered.end());
        std::shuffle(scattered.begin(), scattered.end(), random);
        for (int i = 0; i < deletes; ++i)
            consecutive.push_back(1 + qint64(rows / 10) + i);

        struct Way {
            const char *name;
            int (*compare)(void *, int, const void *, int, const void *);
        } ways[] = {{"ours", ours}, {"QString", throughQString}, {"raw", bytes}};
        for (const auto &[what, ids] : {std::pair{"random postings", &scattered}, std::pair{"consecutive postings", &consecutive}}) {
            std::vector<double> times[3];
            for (int r = 0; r <= repeat && error.isEmpty(); ++r)
                for (int w = 0; w < 3 && error.isEmpty(); ++w) {
                    sqlite3_create_collation(h, Collation::SqliteName, SQLITE_UTF8, nullptr, ways[w].compare);
                    const double t = round(h, *ids, &error);
                    if (t >= 0 && r > 0)   // round 0 warms the cache
                        times[w].push_back(t);
                }
            if (!error.isEmpty())
                break;
            const double o = Bench::median(times[0]), q = Bench::median(times[1]), raw = Bench::median(times[2]);
            std::printf("%zu deletes of section 7, %s, of %d, median of %d rounds:\n", ids->size(), what, rows, repeat);
            std::printf("  ours    %8.1f ms\n  QString %8.1f ms   QString / ours %.2f\n  raw     %8.1f ms   ours / raw %.2f\n",
                        o, q, q / o, raw, o / raw);
        }
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            status = 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return status;
}
