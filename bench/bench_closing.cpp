// bench_closing: closing a period of --postings postings (10,000 by
// default; vouchers of four lines on four accounts) in --groups account groups with AvsluttPeriode (count check,
// running balance, summary rows, locks, the period stored and the next one
// added; the report step writes a small stand-in file, the final day book
// itself is measured by bench_report), against raw SQL doing the same sums
// and updates on the same database. Prints both times and their ratio, on
// SQLite and (when PV_PG_DSN names a PostgreSQL data source, as
// scripts/lib's throwaway server exports it) on PostgreSQL, and the ratio
// of the two closings. Targets: ours within 2 x raw on each database,
// PostgreSQL within 2 x SQLite.
//
//   bench_closing [--postings N] [--groups N] [--repeat N] [--dir PATH] [--sqlite-only]
#include "app/globals.h"
#include "app/shellfiles.h"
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

// Nothing is opened on the desktop (printing reaches the stand-in print
// commands, see benchsupport.h).
class NoShell : public Shell {
public:
    bool openUrl(const QUrl &) override { return true; }
    bool startDetached(const QString &, const QStringList &) override { return true; }
    int execute(const QString &, const QStringList &, const QByteArray &) override { return 0; }
};

bool exec(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Amounts in øre on SQLite, in kroner on a server.
bool g_sqlite = true;
QVariant amountValue(qint64 ore) { return g_sqlite ? QVariant(ore) : QVariant(double(ore) / 100.0); }
QString amountText(qint64 ore) { return g_sqlite ? QString::number(ore) : QString::number(double(ore) / 100.0, 'f', 2); }

bool fill(QSqlDatabase db, int postings, int groups)
{
    QSqlQuery q(db);
    bool ok = exec(q, QStringLiteral("BEGIN"));
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\") "
                                  "VALUES ('2024', 5, 'Mai', %2)")
                       .arg(per(), amountText(5000000)));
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
        q.bindValue(0, (i + 3) / 4);   // vouchers of four lines: a year holds at most 32,767 numbers
        q.bindValue(1, QString::number(60000000 + (i * 7919) % groups));
        q.bindValue(2, QStringLiteral("Utlegg %1").arg(i));
        q.bindValue(3, amountValue(expense ? amount : 0));
        q.bindValue(4, amountValue(expense ? 0 : amount));
        q.bindValue(5, amountValue(expense ? amount : 0));
        q.bindValue(6, amountValue(expense ? 0 : amount));
        ok = q.exec();
    }
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"SUM_TELLELISTE\") VALUES ('2024', 5, %2)")
                       .arg(tel(), amountText(saldo)));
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

// The same work in raw SQL: book balance and payments, running balance
// and lock of every posting in one UPDATE, summary rows per group, the
// period row, the count list and the next period, in one transaction.
bool rawClosing(QSqlDatabase db)
{
    QSqlQuery q(db);
    const QString where = QStringLiteral(" WHERE \"AAR\" = '2024' AND \"PERIODE\" = 5");
    // the row identity and the case-blind grouping of each system
    const QString id = g_sqlite ? QStringLiteral("rowid") : QStringLiteral("\"ID\"");
    const QString ci = g_sqlite ? QStringLiteral(" COLLATE NOCASE") : QString();
    bool ok = exec(q, g_sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    if (!g_sqlite)
        ok = ok && exec(q, QStringLiteral("LOCK TABLE \"%1\" IN SHARE ROW EXCLUSIVE MODE").arg(kb()));
    ok = ok
        && exec(q, QStringLiteral("SELECT SUM(\"DEBET_KASSE\" - \"KREDIT_KASSE\"), SUM(CASE WHEN \"KREDIT_KASSE\" > "
                                  "\"DEBET_KASSE\" THEN \"KREDIT_KASSE\" - \"DEBET_KASSE\" ELSE 0 END) FROM \"%1\"")
                       .arg(kb())
                       + where)
        && q.next();
    const QString sum = q.value(0).toString(), payments = q.value(1).toString();
    ok = ok && exec(q, QStringLiteral("SELECT \"SUM_TELLELISTE\" FROM \"%1\"").arg(tel()) + where) && q.next();
    ok = ok
        && exec(q, QStringLiteral("UPDATE \"%1\" AS k SET \"SALDO\" = s.saldo, \"LOCK\" = 1 FROM (SELECT %2 AS id, %3 + "
                                  "SUM(\"DEBET_KASSE\" - \"KREDIT_KASSE\") OVER (ORDER BY \"BILAGSNR\", %2) AS saldo "
                                  "FROM \"%1\"")
                           .arg(kb(), id, amountText(5000000))
                       + where + QStringLiteral(") AS s WHERE k.%1 = s.id").arg(id));
    ok = ok && exec(q, QStringLiteral("DELETE FROM \"%1\"").arg(sam()) + where);
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"HOVEDBOKKONTO\", \"KOSTSTED\", "
                                  "\"PROSJEKT\", \"FORMAAL\", \"DEBET\", \"KREDIT\") SELECT '2024', 5, \"HOVEDBOKKONTO\", "
                                  "\"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", SUM(\"DEBET\"), SUM(\"KREDIT\") FROM \"%2\"")
                           .arg(sam(), kb())
                       + where
                       + QStringLiteral(" GROUP BY \"HOVEDBOKKONTO\"%1, \"KOSTSTED\"%1, \"PROSJEKT\"%1, \"FORMAAL\"%1").arg(ci));
    ok = ok
        && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 1, \"EKSPORTERT\" = 0, \"UTG_SALDO\" = %2 + %3, "
                                  "\"BEH_SALDO\" = %2 + %3 + %4")
                           .arg(per(), amountText(5000000), sum, payments)
                       + where);
    ok = ok && exec(q, QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 1").arg(tel()) + where);
    ok = ok
        && exec(q, QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\") VALUES ('2024', "
                                  "6, 'Juni', %2 + %3)")
                       .arg(per(), amountText(5000000), sum));
    return ok && exec(q, QStringLiteral("COMMIT"));
}

// Closes the period with AvsluttPeriode and with raw SQL, --repeat rounds
// after one warm-up; the medians in *ours and *raw.
bool run(const QString &label, int postings, int groups, int repeat, double *oursOut, double *rawOut)
{
    ThreadContext::current().session().reset();
    if (!ThreadContext::current().session().ensureOpen()) {
        std::fprintf(stderr, "%s: no database: %s\n", qPrintable(label), qPrintable(ThreadContext::current().errorText()));
        return false;
    }
    QSqlDatabase db = ThreadContext::current().session().database();
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(TableNames::nameFor(id, Prefix)));
    QString error;
    if (!Bench::createTables(db, ThreadContext::current().session().dialect(), Prefix, &error) || !fill(db, postings, groups)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return false;
    }
    if (!g_sqlite)
        QSqlQuery(db).exec(QStringLiteral("ANALYZE \"%1\"").arg(kb()));
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        fm(id).open(true);

    std::vector<double> ours, raw;
    for (int r = 0; r < repeat + 1; ++r) {
        if (!reopen(db))
            return false;
        Table &p = tbl(TableId::Periode);
        p.rec().clear();
        p.rec().setText(PER::AAR, QStringLiteral("2024"));
        p.rec().setNum(PER::PERIODE, 5);
        p.get(PER::PERIODE_KEY);
        QElapsedTimer t;
        t.start();
        if (AvsluttPeriode(QStringLiteral("2024"), 5) != 0) {
            std::fprintf(stderr, "the closing failed\n");
            return false;
        }
        const double oursMs = ms(t);
        if (!reopen(db))
            return false;
        t.start();
        if (!rawClosing(db)) {
            std::fprintf(stderr, "the raw closing failed\n");
            return false;
        }
        const double rawMs = ms(t);
        if (r == 0)
            continue;   // warm-up
        ours.push_back(oursMs);
        raw.push_back(rawMs);
    }
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        fm(id).close();
    const double o = median(ours), w = median(raw);
    std::printf("%-10s postings %d in %d groups: AvsluttPeriode %.1f ms, raw SQL %.1f ms, ratio %.2f (target 2.0) %s\n",
                qPrintable(label), postings, groups, o, w, w > 0 ? o / w : 0.0, o <= 2 * w ? "met" : "MISSED");
    *oursOut = o;
    *rawOut = w;
    return true;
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
    parser.addOption({QStringLiteral("sqlite-only"), QStringLiteral("skip the server")});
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
    NoShell shell;
    ShellScope shellScope(shell);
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

    double sqliteOurs = 0, sqliteRaw = 0;
    if (!run(QStringLiteral("SQLite"), postings, groups, repeat, &sqliteOurs, &sqliteRaw))
        return 1;
    const auto pg = Bench::postgres();
    if (!parser.isSet(QStringLiteral("sqlite-only")) && pg) {
        ConnectionSettings::current() = *pg;
        g_sqlite = false;
        double pgOurs = 0, pgRaw = 0;
        if (!run(QStringLiteral("PostgreSQL"), postings, groups, repeat, &pgOurs, &pgRaw))
            return 1;
        Bench::printServerRatio("closing", pgOurs, sqliteOurs);
    }
    ThreadContext::current().session().reset();
    return 0;
}
