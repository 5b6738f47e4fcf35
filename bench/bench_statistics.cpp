// bench_statistics: the monthly (Rapport16) and yearly (Rapport17)
// statistics across --regions regions (5 by default), each its own SQLite
// database of --postings postings (100,000 by default) over four datasett,
// laid out for the printer. The reference is raw SQL computing the same
// sums per datasett (sum of debits and credits, count, last balance) on a
// connection per region. Prints both times and their ratio.
//
//   bench_statistics [--regions N] [--postings N] [--repeat N] [--dir PATH]
#include "app/globals.h"
#include "benchsupport.h"
#include "data/dictionary.h"
#include "platform/daydate.h"
#include "platform/report/screens.h"
#include "platform/threadcontext.h"
#include "reports/reports.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using Bench::median;
using Bench::ms;

constexpr int DatasettPerRegion = 4;
const char *const Names[] = {"Nord", "Sør", "Vest", "Midt", "Øst"};

QString prefixOf(int d) { return QStringLiteral("D%1").arg(d + 1); }

QStringList prefixes()
{
    QStringList out;
    for (int s = 0; s < DatasettPerRegion; ++s)
        out << prefixOf(s);
    return out;
}

bool fill(const QString &file, int postings, QString *error)
{
    return Bench::fillSqlite(file, prefixes(), [&](QSqlQuery &q) {
        bool ok = true;
        for (int s = 0; ok && s < DatasettPerRegion; ++s) {
            const QString prefix = prefixOf(s);
            ok = ok
                && q.exec(QStringLiteral("INSERT INTO \"Datasett\" (\"DATASETT\", \"DATAFILE\", \"OPPRETTET_DATO\") "
                                         "VALUES ('Kasse %1', '%1', 80000)")
                              .arg(prefix));
            ok = ok
                && q.exec(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"INNG_SALDO\") "
                                         "VALUES ('2024', 1, 1000000)")
                              .arg(TableNames::nameFor(TableId::Periode, prefix)));
            ok = ok
                && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", "
                                            "\"DATO\", \"TEKST\", \"DEBET\", \"KREDIT\", \"SALDO\") "
                                            "VALUES ('2024', ?, ?, '65000000', ?, 'Utlegg', ?, ?, ?)")
                                 .arg(TableNames::nameFor(TableId::Kassebok, prefix)));
            const int n = postings / DatasettPerRegion;
            qint64 saldo = 1000000;
            for (int i = 1; ok && i <= n; ++i) {
                const int month = 1 + (i - 1) * 12 / n;
                const int day = 1 + (i % 28);
                const qint64 amount = 1 + qint64(i) * 37 % 10003;
                const bool expense = i % 3 != 0;
                saldo += expense ? -amount : amount;
                q.bindValue(0, month);
                q.bindValue(1, i);
                q.bindValue(2, DayDate::fromDate(QDate(2024, month, day)));
                q.bindValue(3, expense ? amount : 0);
                q.bindValue(4, expense ? 0 : amount);
                q.bindValue(5, saldo);
                ok = q.exec();
            }
        }
        for (const char *ident : {"SYSTEM", "OLA", "KARI", "PER"})
            ok = ok && q.exec(QStringLiteral("INSERT INTO \"Saksbehandler\" (\"IDENT\") VALUES ('%1')").arg(QLatin1String(ident)));
        return ok;
    }, error);
}

// The same figures by raw SQL: per datasett the sums, the count and the
// last balance of the year (or of one month), region by region.
double rawFigures(const QStringList &files, int month, qint64 *count)
{
    QElapsedTimer t;
    t.start();
    *count = 0;
    for (const QString &file : files) {
        const QString name = QStringLiteral("bench-raw");
        ConnectionSettings cs;
        cs.server = QStringLiteral("sqlite");
        cs.database = file;
        Dialect dialect;
        if (!SqlSession::openConnection(cs, name, nullptr, &dialect))
            return -1;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            for (int s = 0; s < DatasettPerRegion; ++s) {
                const QString table = TableNames::nameFor(TableId::Kassebok, prefixOf(s));
                const QString where = month ? QStringLiteral(" WHERE \"AAR\" = '2024' AND \"DATO\" BETWEEN %1 AND %2")
                                                  .arg(DayDate::fromDate(QDate(2024, month, 1)))
                                                  .arg(DayDate::fromDate(QDate(2024, month, 1).addMonths(1).addDays(-1)))
                                            : QStringLiteral(" WHERE \"AAR\" = '2024'");
                q.exec(QStringLiteral("SELECT SUM(\"DEBET\"), SUM(\"KREDIT\"), COUNT(*) FROM \"%1\"").arg(table) + where);
                if (q.next())
                    *count += q.value(2).toLongLong();
                q.exec(QStringLiteral("SELECT \"SALDO\" FROM \"%1\"").arg(table) + where
                       + QStringLiteral(" ORDER BY \"AAR\" DESC, \"PERIODE\" DESC, \"BILAGSNR\" DESC LIMIT 1"));
                q.next();
            }
            q.exec(QStringLiteral("SELECT COUNT(*) FROM \"Saksbehandler\" WHERE \"IDENT\" <> 'SYSTEM'"));
            q.next();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return ms(t);
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("regions"), QStringLiteral("regions"), QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("postings"), QStringLiteral("postings per region"), QStringLiteral("N"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed runs"), QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("work directory"), QStringLiteral("PATH")});
    parser.process(app);
    const int regions = qMax(1, parser.value(QStringLiteral("regions")).toInt());
    const int postings = parser.value(QStringLiteral("postings")).toInt();
    const int repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    QTemporaryDir tmp;
    const QString dir = Bench::workDir(parser, tmp);
    QDir::setCurrent(dir);

    QStringList files;
    QString error;
    QElapsedTimer fillTime;
    fillTime.start();
    for (int r = 0; r < regions; ++r) {
        files << QDir(dir).filePath(QStringLiteral("region%1.db").arg(r + 1));
        QFile::remove(files.back());
        if (!fill(files.back(), postings, &error)) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::fprintf(stderr, "filled %d regions in %.0f ms\n", regions, ms(fillTime));

    ThreadContext first(1);
    ContextScope firstScope(first);
    installDictionary();
    Bench::SilentDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope(screens);
    {
        QFile::remove(QDir(dir).filePath(tableDef(TableId::Innstillinger).fileName));
        Table settings(tableDef(TableId::Innstillinger));
        settings.create();
        settings.open();
        for (int r = 0; r < regions; ++r) {
            settings.rec().clear();
            settings.rec().setText(INN::REGION_NR, QString::number(r + 1));
            settings.rec().setText(INN::BESKRIVELSE, QStringLiteral("Region ") + QString::fromUtf8(Names[r % 5]));
            settings.rec().setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
            settings.rec().setText(INN::DATABASENAVN, files[r]);
            settings.add();
        }
        settings.close();
    }
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = files.front();
    glo().IDENT = QStringLiteral("SYSTEM");
    glo().AAR = QStringLiteral("2024");
    glo().MND = 3;

    std::vector<double> monthly, yearly, rawMonth, rawYear;
    qint64 monthCount = 0, yearCount = 0;
    for (int r = 0; r < repeat + 1; ++r) {
        QElapsedTimer t;
        t.start();
        if (Reports::Rapport16() != Report::Result::Printed)
            return 1;
        const double m = ms(t);
        t.start();
        if (Reports::Rapport17() != Report::Result::Printed)
            return 1;
        const double y = ms(t);
        screens.printed.clear();
        screens.documents.clear();
        const double rm = rawFigures(files, 3, &monthCount);
        const double ry = rawFigures(files, 0, &yearCount);
        if (r == 0)
            continue;   // warm-up
        monthly.push_back(m);
        yearly.push_back(y);
        rawMonth.push_back(rm);
        rawYear.push_back(ry);
    }
    if (dialogs.shown) {
        std::fprintf(stderr, "%d messages were shown\n", dialogs.shown);
        return 1;
    }
    const double m = median(monthly), y = median(yearly), rm = median(rawMonth), ry = median(rawYear);
    std::printf("regions x postings       %d x %d\n", regions, postings);
    std::printf("monthly (Rapport16)      %.1f ms   (%lld postings in the month; raw SQL %.1f ms, ratio %.1f)\n", m,
                monthCount, rm, rm > 0 ? m / rm : 0.0);
    std::printf("yearly (Rapport17)       %.1f ms   (%lld postings in the year; raw SQL %.1f ms, ratio %.1f)\n", y,
                yearCount, ry, ry > 0 ? y / ry : 0.0);
    return 0;
}
