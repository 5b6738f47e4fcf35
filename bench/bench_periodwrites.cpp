// bench_periodwrites: the writes that follow a change in a large period,
// on SQLite and (when PV_PG_DSN names a PostgreSQL data source, as
// scripts/lib's throwaway server exports it) on PostgreSQL.
//
// (r) Renumbering: a period of --renumber postings (numbers 1..N), the
//     posting numbered 2 deleted, then KontrollerBilagsnummer; beside it the
//     raw SQL UPDATE that shifts the same numbers down by one. Each round
//     starts from freshly loaded rows. Target: ours within 2 x raw.
// (s) A period of --large postings (one number per posting on four
//     accounts, the first number held by one posting only):
//     save a new last posting (write + balance from it), save a change of the
//     first posting (every balance moves), delete the first posting (delete,
//     renumbering, balance), each in one transaction as the entry form's
//     save does. Target: each within 1 s; the delete within 1.5 x the raw
//     SQL of the same delete and an UPDATE that shifts the same numbers,
//     timed on a fresh load of the same period.
// (l) The cash-book list opening on that period: its totals (one
//     aggregate query without a filter; beside it the row-by-row sum that a
//     filter needs, over a filter every posting passes) and its last page.
//     Target: PostgreSQL within 2 x SQLite.
//
//   bench_periodwrites [--renumber N] [--large N] [--repeat N] [--sqlite-only]
#include "benchsupport.h"
#include "cashbook/listtotals.h"
#include "cashbook/postingwrite.h"
#include "cashbook/vouchers.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "periods/periodbalance.h"
#include "platform/dialogs.h"
#include "platform/table/schema.h"
#include "platform/window/browsemodel.h"
#include "platform/threadcontext.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
const QString Prefix = QStringLiteral("BW");

using Bench::median;
using Bench::ms;
using Bench::SilentDialogs;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_periodwrites: %s\n", qPrintable(why));
    std::exit(1);
}

SqlSession &session() { return ThreadContext::current().session(); }

void exec(const QString &sql)
{
    QSqlQuery q(session().database());
    if (!q.exec(sql))
        die(sql + QStringLiteral(": ") + q.lastError().text());
}

QString kassebok() { return QLatin1Char('"') + TableNames::nameFor(TableId::Kassebok, Prefix) + QLatin1Char('"'); }

// n postings of 2024-1: numbers 1..n on one account, or (four) one number
// per four postings on four accounts with number 1 held once.
void load(qint64 n, bool four, bool sqlite)
{
    exec(QStringLiteral("DELETE FROM ") + kassebok());
    const QString amount = sqlite ? QStringLiteral("(i % 7) * 100") : QStringLiteral("(i % 7)");
    const QString number = four ? QStringLiteral("CASE WHEN i = 1 THEN 1 ELSE 2 + (i - 2) / 4 END")
                                : QStringLiteral("i");
    const QString account = four ? QStringLiteral("CAST(4000 + i % 4 AS VARCHAR(9))") : QStringLiteral("'4000'");
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO %2 (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", \"TEKST\", "
                        "\"DEBET\", \"KREDIT_KASSE\", \"DEBET_KASSE\") "
                        "SELECT '2024', 1, %3, %4, 'Postering', %5, %5, 0 FROM n")
             .arg(n)
             .arg(kassebok(), number, account, amount));
    if (sqlite)
        exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    else
        exec(QStringLiteral("ANALYZE ") + kassebok());
}

Table &table() { return tbl(TableId::Kassebok); }

void findNumber(int nr)
{
    Table &t = table();
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, QStringLiteral("2024"));
    t.rec().setNum(K_B::PERIODE, 1);
    t.rec().setNum(K_B::BILAGSNR, nr);
    t.set(K_B::KASSEBOK_KEY2);
    t.next();
    if (ThreadContext::current().hasError() || t.rec().num(K_B::BILAGSNR) != nr)
        die(QStringLiteral("posting %1 not found").arg(nr));
}

void run(const QString &label, bool sqlite, int renumberRows, int largeRows, int repeat)
{
    ThreadContext::current().session().reset();
    // the tables of the region, made afresh
    {
        QSqlDatabase db = session().ensureOpen() ? session().database() : QSqlDatabase();
        if (!db.isOpen())
            die(ThreadContext::current().errorText());
        for (TableId id : {TableId::Kassebok, TableId::Periode}) {
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(TableNames::nameFor(id, Prefix)));
            QString error;
            if (!Schema::createTable(db, session().dialect(), tableDef(id), TableNames::nameFor(id, Prefix), &error))
                die(error);
        }
    }
    if (fm(TableId::Kassebok).open(true) != Level::Benign || fm(TableId::Periode).open(true) != Level::Benign)
        die(ThreadContext::current().errorText());
    exec(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"INNG_SALDO\") VALUES ('2024', 1, 1000)")
             .arg(TableNames::nameFor(TableId::Periode, Prefix)));

    // (r) renumbering against the raw UPDATE of the same shift
    std::vector<double> ours, raw;
    for (int round = 0; round <= repeat; ++round) {
        load(renumberRows, false, sqlite);
        findNumber(2);
        table().remove();
        QElapsedTimer clock;
        clock.start();
        if (!KontrollerBilagsnummer({QStringLiteral("2024"), 1, 2}, false))
            die(QStringLiteral("renumbering failed"));
        if (round)
            ours.push_back(ms(clock));
        load(renumberRows, false, sqlite);
        findNumber(2);
        table().remove();
        clock.restart();
        exec(QStringLiteral("BEGIN"));
        exec(QStringLiteral("UPDATE %1 SET \"BILAGSNR\" = \"BILAGSNR\" - 1 WHERE \"AAR\" = '2024' AND \"PERIODE\" = 1 "
                            "AND \"BILAGSNR\" > 2")
                 .arg(kassebok()));
        exec(QStringLiteral("COMMIT"));
        if (round)
            raw.push_back(ms(clock));
    }
    const double o = median(ours), r = median(raw);
    std::printf("%-10s (r) renumber %6d postings: ours %8.1f ms, raw UPDATE %8.1f ms, ratio %.2f (target 2.0) %s\n",
                qPrintable(label), renumberRows, o, r, o / r, o / r <= 2.0 ? "met" : "MISSED");

    // (s) the saves of a large period
    load(largeRows, true, sqlite);

    // (l) the list opening on it: totals and the last page
    std::vector<double> totals, filtered, page;
    for (int round = 0; round <= repeat; ++round) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<ListTotals> all = sumPostings(QStringLiteral("2024"), 1, QString());
        const double t = ms(clock);
        if (!all || all->rows != largeRows)
            die(QStringLiteral("the totals were not read"));
        clock.restart();
        const std::optional<ListTotals> some = sumPostings(QStringLiteral("2024"), 1, QStringLiteral("Postering"));
        const double f = ms(clock);
        if (!some || some->debet != all->debet)
            die(QStringLiteral("the filtered totals differ"));
        clock.restart();
        BrowseModel model(tableDef(TableId::Kassebok));
        model.setTableName(TableNames::nameFor(TableId::Kassebok, Prefix));
        model.setPageRows(30);
        model.setOrder(K_B::KASSEBOK_KEY2, {{K_B::AAR, QStringLiteral("2024"), {}}, {K_B::PERIODE, 1, {}}});
        model.addColumn(BrowseColumn(QStringLiteral("Bilagsnr"), K_B::BILAGSNR));
        model.addColumn(BrowseColumn(QStringLiteral("Tekst"), K_B::TEKST));
        if (!model.loadLast())
            die(QStringLiteral("the list is empty"));
        const double p = ms(clock);
        if (round) {
            totals.push_back(t);
            filtered.push_back(f);
            page.push_back(p);
        }
    }
    std::printf("%-10s (l) list on %d postings: totals %.1f ms (row by row through a filter %.1f ms), last page %.1f ms, "
                "opening %.1f ms\n",
                qPrintable(label), largeRows, median(totals), median(filtered), median(page),
                median(totals) + median(page));

    std::vector<double> add, change, del;
    for (int round = 0; round < repeat; ++round) {
        Table &t = table();
        // a new posting at the end: the reserved row is written, then saved
        t.rec().clear();
        t.rec().setText(K_B::AAR, QStringLiteral("2024"));
        t.rec().setNum(K_B::PERIODE, 1);
        t.rec().setNum(K_B::BILAGSNR, 30000 + round);
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        t.add();
        t.rec().setMoney(K_B::DEBET, Money::fromOre(12345));
        t.rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(12345));
        QElapsedTimer clock;
        clock.start();
        if (!(writePosting(RelationManager::Write::Update) == Level::Benign))
            die(QStringLiteral("save failed"));
        add.push_back(ms(clock));
        // a change of the first posting
        findNumber(1);
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(100 + round));
        clock.restart();
        if (!(writePosting(RelationManager::Write::Update) == Level::Benign))
            die(QStringLiteral("change failed"));
        change.push_back(ms(clock));
    }
    std::vector<double> rawDel;
    // the period as the program keeps it: every running balance written
    const Money incoming = Money::fromOre(sqlite ? 1000 : 100000);
    for (int round = 0; round <= repeat; ++round) {
        load(largeRows, true, sqlite);
        ThreadContext::current().session().reset();
        if (!BeregnPeriodesaldo(QStringLiteral("2024"), 1, incoming))
            die(QStringLiteral("the balances were not written"));
        if (fm(TableId::Kassebok).useFile() != Level::Benign)
            die(ThreadContext::current().errorText());
        findNumber(1);
        QElapsedTimer clock;
        clock.start();
        if (!(writePosting(RelationManager::Write::Delete) == Level::Benign))
            die(QStringLiteral("delete failed"));
        if (round)
            del.push_back(ms(clock));
        load(largeRows, true, sqlite);
        if (!BeregnPeriodesaldo(QStringLiteral("2024"), 1, incoming))
            die(QStringLiteral("the balances were not written"));
        clock.restart();
        exec(QStringLiteral("BEGIN"));
        exec(QStringLiteral("DELETE FROM %1 WHERE \"AAR\" = '2024' AND \"PERIODE\" = 1 AND \"BILAGSNR\" = 1").arg(kassebok()));
        exec(QStringLiteral("UPDATE %1 SET \"BILAGSNR\" = \"BILAGSNR\" - 1 WHERE \"AAR\" = '2024' AND \"PERIODE\" = 1 "
                            "AND \"BILAGSNR\" > 1")
                 .arg(kassebok()));
        exec(QStringLiteral("COMMIT"));
        if (round)
            rawDel.push_back(ms(clock));
    }
    std::printf("%-10s (s) %d postings: new last posting %.1f ms, change of the first %.1f ms, delete of the first %.1f ms (target 1000 each) %s\n",
                qPrintable(label), largeRows, median(add), median(change), median(del),
                std::max({median(add), median(change), median(del)}) <= 1000 ? "met" : "MISSED");
    std::printf("%-10s (s) delete of the first: ours %.1f ms, raw DELETE and UPDATE of the numbers %.1f ms, ratio %.2f (target 1.5) %s\n",
                qPrintable(label), median(del), median(rawDel), median(del) / median(rawDel),
                median(del) <= 1.5 * median(rawDel) ? "met" : "MISSED");
    fm(TableId::Kassebok).close();
    fm(TableId::Periode).close();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.addHelpOption();
    QCommandLineOption renumberOpt(QStringLiteral("renumber"), QStringLiteral("postings of the renumbered period"),
                                   QStringLiteral("N"), QStringLiteral("10000"));
    QCommandLineOption largeOpt(QStringLiteral("large"), QStringLiteral("postings of the large period"),
                                QStringLiteral("N"), QStringLiteral("100000"));
    QCommandLineOption repeatOpt(QStringLiteral("repeat"), QStringLiteral("timed rounds"), QStringLiteral("N"),
                                 QStringLiteral("3"));
    QCommandLineOption sqliteOnly(QStringLiteral("sqlite-only"), QStringLiteral("skip the server"));
    cl.addOptions({renumberOpt, largeOpt, repeatOpt, sqliteOnly});
    cl.process(app);
    const int renumberRows = cl.value(renumberOpt).toInt(), largeRows = cl.value(largeOpt).toInt(),
              repeat = qMax(1, cl.value(repeatOpt).toInt());
    if (renumberRows < 10 || renumberRows > 32000 || largeRows < 10 || largeRows > 120000)
        die(QStringLiteral("--renumber 10..32000, --large 10..120000"));

    ThreadContext context(1);
    context.start();
    DictionaryStart(context);
    SilentDialogs dialogs;
    DialogsScope scope(dialogs);
    Record datasett(&tableDef(TableId::Datasett));
    datasett.setText(DAT::DATAFILE, Prefix);
    SettTabellnavn(datasett);

    QTemporaryDir dir;
    ConnectionSettings cs;
    cs.server = QStringLiteral("sqlite");
    cs.database = dir.filePath(QStringLiteral("bench.db"));
    ConnectionSettings::current() = cs;
    run(QStringLiteral("SQLite"), true, renumberRows, largeRows, repeat);

    const auto pg = Bench::postgres();
    if (!cl.isSet(sqliteOnly) && pg) {
        ConnectionSettings::current() = *pg;
        run(QStringLiteral("PostgreSQL"), false, renumberRows, largeRows, repeat);
        exec(QStringLiteral("DROP TABLE IF EXISTS ") + kassebok());
    }
    ThreadContext::current().session().reset();
    return 0;
}
