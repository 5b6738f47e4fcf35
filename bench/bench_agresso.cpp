// bench_agresso: the ERP batch export of one datasett whose period holds
// --rows postings (100,000 by default; every tenth on the cash-withdrawal
// account, so the file gets a tenth more lines), against raw SQL doing the
// same work: one query over the period's postings in the key's order, each
// row laid out as the same fixed-width Windows-1252 line into a temporary
// file that is renamed into place, and the period row stamped. The two files
// must be equal byte for byte, or the run stops.
//
// Prints the median of --repeat runs of each after one warm-up, and their
// ratio, on SQLite and (when PV_PG_DSN names a PostgreSQL data source, as
// scripts/lib's throwaway server exports it) on PostgreSQL, with the ratio
// of the two exports (target: PostgreSQL within 2 x SQLite). Exit status 0,
// or 1 on an error.
//
//   bench_agresso [--rows N] [--repeat N] [--dir PATH] [--sqlite-only]
#include "benchsupport.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "exports/agresso.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/table/schema.h"
#include "platform/threadcontext.h"
#include "platform/windows1252.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

const QString Prefix = QStringLiteral("B1");
const TableId TableIds[] = {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag,
                            TableId::Standardposteringer};
const char *const Accounts[] = {"1920", "3000", "6550", "6800", "7790", "4000", "6300", "7100", "1500", "2400"};

// Amounts in øre on SQLite, in kroner on a server.
bool g_sqlite = true;

bool fill(QSqlDatabase db, Dialect d, qint64 rows, QString *error)
{
    for (TableId id : TableIds)
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(TableNames::nameFor(id, Prefix)));
    if (!Bench::createTables(db, d, Prefix, error))
        return false;
    QSqlQuery q(db);
    bool ok = q.exec(QStringLiteral("BEGIN"));
    ok = ok && q.exec(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"LOCK\") VALUES ('2026', 3, 1)")
                          .arg(TableNames::nameFor(TableId::Periode, Prefix)));
    ok = ok
        && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", "
                                    "\"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", \"KAPPOST\", \"KLIENTNUMMER\", "
                                    "\"TEKST\", \"DEBET\", \"KREDIT\") VALUES ('2026', 3, ?, ?, '4100', '77', '5', "
                                    "'110', ?, ?, ?, ?)")
                         .arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
    for (qint64 i = 0; ok && i < rows; ++i) {
        const qint64 amount = 100 + (i * 7919) % 5000000;
        q.bindValue(0, int((i / 10) % 32000) + 1);
        q.bindValue(1, QString::fromLatin1(Accounts[i % 10]));
        q.bindValue(2, i % 5 ? QStringLiteral("") : QStringLiteral("K-%1").arg(i));
        q.bindValue(3, QStringLiteral("Postering %1 for kontorrekvisita og kaffe, bydel Grünerløkka").arg(i));
        const qint64 debet = i % 3 ? amount : 0, kredit = i % 3 ? 0 : amount;
        q.bindValue(4, g_sqlite ? QVariant(debet) : QVariant(double(debet) / 100.0));
        q.bindValue(5, g_sqlite ? QVariant(kredit) : QVariant(double(kredit) / 100.0));
        ok = q.exec();
    }
    ok = ok && QSqlQuery(db).exec(QStringLiteral("COMMIT"));
    if (!ok)
        *error = q.lastError().text();
    return ok;
}

// The raw side: the same lines from one query, written and renamed, and the
// period stamped.
struct RawLine {
    QByteArray b = QByteArray(819, ' ');
    void text(int from, int width, const QString &v)
    {
        const QByteArray e = Windows1252::encode(v, width);
        std::fill(b.begin() + from - 1, b.begin() + from - 1 + width, ' ');
        std::copy(e.begin(), e.end(), b.begin() + from - 1);
    }
    void amount(qint64 ore)
    {
        const QByteArray n = QByteArray::number(ore);
        for (int from : {90, 110}) {
            std::fill(b.begin() + from - 1, b.begin() + from + 19, ' ');
            std::copy(n.begin(), n.end(), b.begin() + from + 19 - n.size());
        }
    }
};

bool raw(QSqlDatabase db, const QString &file, const QDate &date, QString *error)
{
    const QString kassebok = TableNames::nameFor(TableId::Kassebok, Prefix);
    const QString dateText = date.toString(QStringLiteral("yyyyMMdd"));
    RawLine common;
    common.text(1, 12, QStringLiteral("QXREG03"));
    common.text(13, 2, QStringLiteral("TR"));
    common.text(15, 2, QStringLiteral("KB"));
    common.text(17, 2, QStringLiteral("GL"));
    common.text(19, 2, QStringLiteral("QX"));
    common.text(81, 2, QStringLiteral("0"));
    common.text(85, 3, QStringLiteral("NOK"));
    common.text(251, 8, dateText);
    common.text(259, 8, dateText);

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", \"KAPPOST\", "
                             "\"KLIENTNUMMER\", \"TEKST\", \"DEBET\", \"KREDIT\" FROM \"%1\" WHERE \"AAR\" = ? AND "
                             "\"PERIODE\" = ? ORDER BY \"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", "
                             "\"BILAGSNR\", \"ID\"")
                  .arg(kassebok));
    q.addBindValue(QStringLiteral("2026"));
    q.addBindValue(3);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    qint64 d = 0, c = 0;
    while (q.next()) {
        RawLine l = common;
        for (int i = 0; i < 4; ++i)
            l.text(21 + 8 * i, 8, q.value(i).toString());
        l.text(53, 8, q.value(4).toString());
        l.text(61, 12, q.value(5).toString());
        QString tekst = q.value(6).toString();
        tekst.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        l.text(201, 50, tekst);
        const auto ore = [&q](int i) {
            return g_sqlite ? q.value(i).toLongLong() : qRound64(q.value(i).toString().toDouble() * 100.0);
        };
        const qint64 debet = ore(7), kredit = ore(8);
        l.amount(debet - kredit);
        out.write(l.b + "\r\n");
        if (q.value(0).toString() == QLatin1String("1920")) {
            for (int i = 0; i < 4; ++i)
                l.text(21 + 8 * i, 8, QString::fromLatin1(i == 0 ? "1900" : i == 1 ? "4100" : i == 2 ? "77" : "5"));
            l.amount(kredit - debet);
            out.write(l.b + "\r\n");
        } else {
            d += debet;
            c += kredit;
        }
    }
    RawLine cash = common;
    cash.text(21, 8, QStringLiteral("1900"));
    cash.text(29, 8, QStringLiteral("4100"));
    cash.text(37, 8, QStringLiteral("77"));
    cash.text(45, 8, QStringLiteral("5"));
    cash.text(201, 50, QStringLiteral("Ut kasse Bydel periode:  3"));
    cash.amount(c - d);
    out.write(cash.b + "\r\n");
    QSqlQuery u(db);
    u.prepare(QStringLiteral("UPDATE \"%1\" SET \"EKSPORTERT\" = ? WHERE \"AAR\" = '2026' AND \"PERIODE\" = 3")
                  .arg(TableNames::nameFor(TableId::Periode, Prefix)));
    u.addBindValue(DayDate::fromDate(date));
    if (!QSqlQuery(db).exec(QStringLiteral("BEGIN")) || !u.exec() || !out.commit()
        || !QSqlQuery(db).exec(QStringLiteral("COMMIT"))) {
        *error = u.lastError().text() + out.errorString();
        return false;
    }
    return true;
}

QByteArray digest(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("rows"), QStringLiteral("postings in the period"), QStringLiteral("N"),
                 QStringLiteral("100000")});
    p.addOption({QStringLiteral("repeat"), QStringLiteral("timed runs of each"), QStringLiteral("N"),
                 QStringLiteral("5")});
    p.addOption({QStringLiteral("dir"), QStringLiteral("work directory"), QStringLiteral("PATH")});
    p.addOption({QStringLiteral("sqlite-only"), QStringLiteral("skip the server")});
    p.process(app);
    const qint64 rows = p.value(QStringLiteral("rows")).toLongLong();
    const int repeat = qMax(1, p.value(QStringLiteral("repeat")).toInt());

    QTemporaryDir tmp;
    const QString dir = Bench::workDir(p, tmp);
    const QString dbFile = QDir(dir).filePath(QStringLiteral("bench-agresso.db"));
    QFile::remove(dbFile);

    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = dbFile;
    ThreadContext ctx(1);
    ContextScope scope(ctx);
    Bench::SilentDialogs silent;
    DialogsScope dialogs(silent);

    double sqliteOurs = 0;
    const auto run = [&](const QString &label, double *oursOut) {
        SqlSession &session = ctx.session();
        session.reset();
        if (!session.ensureOpen()) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(ctx.errorText()));
            return false;
        }
        QString error;
        QElapsedTimer t;
        t.start();
        if (!fill(session.database(), session.dialect(), rows, &error)) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(error));
            return false;
        }
        if (!g_sqlite)
            QSqlQuery(session.database()).exec(QStringLiteral("ANALYZE \"%1\"").arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
        std::printf("%-10s filled %lld postings in %.0f ms\n", qPrintable(label), static_cast<long long>(rows), Bench::ms(t));

        AgressoInput in;
        in.regionNr = QStringLiteral("QX");
        in.bilagsart = QStringLiteral("KB");
        in.aar = QStringLiteral("2026");
        in.periode = 3;
        in.exportDate = QDate(2026, 12, 12);
        AgressoDatasett d;
        d.datasett = QStringLiteral("Bydel");
        d.datafile = Prefix;
        d.kasseHovedbokkonto = QStringLiteral("1900");
        d.kasseKoststed = QStringLiteral("4100");
        d.kasseProsjekt = QStringLiteral("77");
        d.kasseFormaal = QStringLiteral("5");
        d.kontantuttakHovedbokkonto = QStringLiteral("1920");
        in.datasett = {d};
        const QString oursFile = QDir(dir).filePath(QStringLiteral("ours.d"));
        const QString rawFile = QDir(dir).filePath(QStringLiteral("raw.d"));
        in.fil = oursFile;

        std::vector<double> ours, rawTimes;
        for (int round = 0; round <= repeat; ++round) {
            QFile::remove(oursFile);
            QFile::remove(rawFile);
            t.restart();
            const AgressoResult r = EksporterAgresso(in);
            const double o = Bench::ms(t);
            if (r.outcome != AgressoResult::Outcome::Completed) {
                std::fprintf(stderr, "export did not complete\n");
                return false;
            }
            t.restart();
            if (!raw(session.database(), rawFile, in.exportDate, &error)) {
                std::fprintf(stderr, "raw: %s\n", qPrintable(error));
                return false;
            }
            const double w = Bench::ms(t);
            if (digest(oursFile) != digest(rawFile)) {
                std::fprintf(stderr, "the two files differ\n");
                return false;
            }
            if (round > 0) {   // the first is a warm-up
                ours.push_back(o);
                rawTimes.push_back(w);
            }
        }
        const double mo = Bench::median(ours), mr = Bench::median(rawTimes);
        std::printf("%-10s export of %lld postings (%lld bytes): ours %.1f ms, raw SQL %.1f ms, ratio %.2f\n",
                    qPrintable(label), static_cast<long long>(rows),
                    static_cast<long long>(QFileInfo(oursFile).size()), mo, mr, mr > 0 ? mo / mr : 0.0);
        *oursOut = mo;
        return true;
    };
    if (!run(QStringLiteral("SQLite"), &sqliteOurs))
        return 1;
    const auto pg = Bench::postgres();
    if (!p.isSet(QStringLiteral("sqlite-only")) && pg) {
        ConnectionSettings::current() = *pg;
        g_sqlite = false;
        double pgOurs = 0;
        if (!run(QStringLiteral("PostgreSQL"), &pgOurs))
            return 1;
        Bench::printServerRatio("export", pgOurs, sqliteOurs);
    }
    ctx.session().reset();
    return 0;
}
