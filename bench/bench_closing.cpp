// bench_closing: closing a period of --postings postings (10,000 by
// default) in --groups account groups with AvsluttPeriode (count check,
// running balance, summary rows, locks, the period stored and the next one
// added; the report step writes a small stand-in file, the final day book
// itself is measured by bench_report), against raw SQL doing the same sums
// and updates on the same database. Prints both times and their ratio.
//
//   bench_closing [--postings N] [--groups N] [--repeat N] [--dir PATH]
#include "app/globals.h"
#include "app/windowdatasett.h"
#include "benchsupport.h"
#include "data/dictionary.h"
#include "periods/periodclosing.h"
#include "periods/periodprocs.h"
#include "platform/threadcontext.h"
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {
using Bench::median;
using Bench::ms;

const QString Prefix = QStringLiteral("B1");
QString kb() { return TableNames::nameFor(TableId::Kassebok, Prefix); }
QString per() { return TableNames::nameFor(TableId::Periode, Prefix); }
QString sam() { return TableNames::nameFor(TableId::Sammendrag, Prefix); }
QString tel() { return TableNames::nameFor(TableId::Telleliste, Prefix); }

bool exec(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

bool fill(QSqlDatabase db, int postings, int groups)
{
    QSqlQuery q(db);
    bool ok = exec(q, QStringLiteral("BEGIN"));
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\") "
                                  "VALUES ('2024', 5, 'Mai', 5000000)")
                       .arg(per()));
    ok = ok
        && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", "
                                    "\"KOSTSTED\", \"TEKST\", \"DEBET\", \"KREDIT\", \"KREDIT_KASSE\", \"DEBET_KASSE\", "
                                    "\"KASSE_HOVEDBOKKONTO\") VALUES ('2024', 5, ?, ?, '100', ?, ?, ?, ?, ?, '1900')")
                         .arg(kb()));
    qint64 saldo = 5000000;
    for (int i = 1; ok && i <= postings; ++i) {
        const qint64 amount = 1 + qint64(i) * 37 % 100003;
        const bool expense = i % 3 != 0;
        saldo += expense ? -amount : amount;
        q.bindValue(0, i);
        q.bindValue(1, QString::number(60000000 + (i * 7919) % groups));
        q.bindValue(2, QStringLiteral("Utlegg %1").arg(i));
        q.bindValue(3, expense ? amount : 0);
        q.bindValue(4, expense ? 0 : amount);
        q.bindValue(5, expense ? amount : 0);
        q.bindValue(6, expense ? 0 : amount);
        ok = q.exec();
    }
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"SUM_TELLELISTE\") VALUES ('2024', 5, %2)")
                       .arg(tel())
                       .arg(saldo));
    return ok && exec(q, QStringLiteral("COMMIT"));
}

// Back to an open period: no locks, balances or summary rows, no period 6.
bool reopen(QSqlDatabase db)
{
    QSqlQuery q(db);
    return exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 0, \"SALDO\" = 0").arg(kb()))
        && exec(q, QStringLiteral("DELETE FROM \"%1\"").arg(sam()))
        && exec(q, QStringLiteral("DELETE FROM \"%1\" WHERE \"PERIODE\" = 6").arg(per()))
        && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 0, \"UTG_SALDO\" = 0, \"BEH_SALDO\" = 0").arg(per()))
        && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 0").arg(tel()));
}

// The same work in raw SQL: book balance and payments, running balance,
// summary rows per group, locks, the period row, the count list and the
// next period, in one transaction.
bool rawClosing(QSqlDatabase db)
{
    QSqlQuery q(db);
    const QString where = QStringLiteral(" WHERE \"AAR\" = '2024' AND \"PERIODE\" = 5");
    bool ok = exec(q, QStringLiteral("BEGIN IMMEDIATE"));
    ok = ok
        && exec(q, QStringLiteral("SELECT SUM(\"DEBET_KASSE\" - \"KREDIT_KASSE\"), SUM(CASE WHEN \"KREDIT_KASSE\" > "
                                  "\"DEBET_KASSE\" THEN \"KREDIT_KASSE\" - \"DEBET_KASSE\" ELSE 0 END) FROM \"%1\"")
                       .arg(kb())
                       + where)
        && q.next();
    const qint64 sum = q.value(0).toLongLong(), payments = q.value(1).toLongLong();
    ok = ok && exec(q, QStringLiteral("SELECT \"SUM_TELLELISTE\" FROM \"%1\"").arg(tel()) + where) && q.next();
    ok = ok && q.value(0).toLongLong() == 5000000 + sum;
    ok = ok
        && exec(q, QStringLiteral("UPDATE \"%1\" AS k SET \"SALDO\" = s.saldo FROM (SELECT rowid AS id, 5000000 + "
                                  "SUM(\"DEBET_KASSE\" - \"KREDIT_KASSE\") OVER (ORDER BY \"BILAGSNR\", rowid) AS saldo "
                                  "FROM \"%1\"")
                           .arg(kb())
                       + where + QStringLiteral(") AS s WHERE k.rowid = s.id"));
    ok = ok && exec(q, QStringLiteral("DELETE FROM \"%1\"").arg(sam()) + where);
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"HOVEDBOKKONTO\", \"KOSTSTED\", "
                                  "\"PROSJEKT\", \"FORMAAL\", \"DEBET\", \"KREDIT\") SELECT '2024', 5, \"HOVEDBOKKONTO\", "
                                  "\"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", SUM(\"DEBET\"), SUM(\"KREDIT\") FROM \"%2\"")
                           .arg(sam(), kb())
                       + where
                       + QStringLiteral(" GROUP BY \"HOVEDBOKKONTO\" COLLATE NOCASE, \"KOSTSTED\" COLLATE NOCASE, "
                                        "\"PROSJEKT\" COLLATE NOCASE, \"FORMAAL\" COLLATE NOCASE"));
    ok = ok && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 1").arg(kb()) + where);
    ok = ok
        && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 1, \"EKSPORTERT\" = 0, \"UTG_SALDO\" = %2, "
                                  "\"BEH_SALDO\" = %3")
                           .arg(per())
                           .arg(5000000 + sum)
                           .arg(5000000 + sum + payments)
                       + where);
    ok = ok && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 1").arg(tel()) + where);
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\") VALUES ('2024', "
                                  "6, 'Juni', %2)")
                       .arg(per())
                       .arg(5000000 + sum));
    return ok && exec(q, QStringLiteral("COMMIT"));
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("postings"), QStringLiteral("postings in the period"), QStringLiteral("N"),
                      QStringLiteral("10000")});
    parser.addOption({QStringLiteral("groups"), QStringLiteral("account groups"), QStringLiteral("N"),
                      QStringLiteral("40")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed runs"), QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("work directory"), QStringLiteral("PATH")});
    parser.process(app);
    const int postings = parser.value(QStringLiteral("postings")).toInt();
    const int groups = qMax(1, parser.value(QStringLiteral("groups")).toInt());
    const int repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    QTemporaryDir tmp;
    const QString dir = Bench::workDir(parser, tmp);
    QDir::setCurrent(dir);
    const QString dbFile = QDir(dir).filePath(QStringLiteral("closing.db"));
    QFile::remove(dbFile);

    ThreadContext first(1);
    ContextScope firstScope(first);
    installDictionary();
    DictionaryStart(first);
    Bench::SilentDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = dbFile;
    Record dat(&tableDef(TableId::Datasett));
    dat.setText(DAT::DATASETT, QStringLiteral("Bench"));
    dat.setText(DAT::DATAFILE, Prefix);
    dat.setText(DAT::ARKIVKATALOG, QDir(dir).filePath(QStringLiteral("arkiv")));
    dat.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    WindowDatasett::setCurrent(dat);
    SettTabellnavn(dat);
    Record &inn = rec(TableId::Innstillinger);
    inn.setText(INN::ANT_PERIODER, QStringLiteral("12"));
    inn.setText(INN::TEKST + 5, QStringLiteral("Juni"));
    {
        Table rap(tableDef(TableId::Rapport));
        rap.create();
        rap.open();
        rap.rec().clear();
        rap.rec().setText(RAP::RAPPORT, QStringLiteral("Endelig kassadagbok (Pdf)"));
        rap.rec().setText(RAP::RAPPORTNAVN, QStringLiteral("RAPPORT01"));
        rap.add();
        rap.close();
    }
    glo().RAPPORT_PERIODEAVSLUTNING = QStringLiteral("Endelig kassadagbok (Pdf)");
    ClosingCalls::setReportRun([](const QString &pdf) {
        QFile f(pdf);
        return f.open(QIODevice::WriteOnly) && f.write("%PDF-1.4 benk") > 0;
    });

    QString error;
    if (!first.session().ensureOpen()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    QSqlDatabase db = first.session().database();
    if (!Bench::createTables(db, Dialect::Sqlite, Prefix, &error) || !fill(db, postings, groups)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return 1;
    }
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        fm(id).open(true);

    std::vector<double> ours, raw;
    for (int r = 0; r < repeat + 1; ++r) {
        if (!reopen(db))
            return 1;
        Table &p = tbl(TableId::Periode);
        p.rec().clear();
        p.rec().setText(PER::AAR, QStringLiteral("2024"));
        p.rec().setNum(PER::PERIODE, 5);
        p.get(PER::PERIODE_KEY);
        QElapsedTimer t;
        t.start();
        if (AvsluttPeriode(QStringLiteral("2024"), 5) != 0) {
            std::fprintf(stderr, "the closing failed\n");
            return 1;
        }
        const double oursMs = ms(t);
        if (!reopen(db))
            return 1;
        t.start();
        if (!rawClosing(db)) {
            std::fprintf(stderr, "the raw closing failed\n");
            return 1;
        }
        const double rawMs = ms(t);
        if (r == 0)
            continue;   // warm-up
        ours.push_back(oursMs);
        raw.push_back(rawMs);
    }
    const double o = median(ours), w = median(raw);
    std::printf("postings                 %d in %d groups\n", postings, groups);
    std::printf("AvsluttPeriode           %.1f ms\n", o);
    std::printf("raw SQL, same work       %.1f ms\n", w);
    std::printf("ratio ours / raw         %.1f\n", w > 0 ? o / w : 0.0);
    return 0;
}
