// bench_report: the final day book (Rapport01) of one period of --postings
// postings (10,000 by default) written to a PDF, against the same postings
// read by raw SQL and dumped to a text file, one line each, with the same
// amount formatting. Prints pages, pages per second, both times and their
// ratio; also the time of the same report laid out without writing a file
// (Rapport04 to a recording printer), to tell layout from PDF writing.
//
//   bench_report [--postings N] [--repeat N] [--dir PATH]
#include "app/globals.h"
#include "benchsupport.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/report/screens.h"
#include "platform/table/schema.h"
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
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

using Bench::median;
using Bench::ms;

const QString Prefix = QStringLiteral("B1");

bool fill(const QString &file, int postings, QString *error)
{
    return Bench::fillSqlite(file, {Prefix}, [&](QSqlQuery &q) {
        bool ok = true;
        ok = ok
            && q.exec(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\") "
                                     "VALUES ('2024', 5, 'Mai', 5000000)")
                          .arg(TableNames::nameFor(TableId::Periode, Prefix)));
        ok = ok
            && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", "
                                        "\"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", \"DATO\", \"TEKST\", \"DEBET\", "
                                        "\"KREDIT\", \"KREDIT_KASSE\", \"DEBET_KASSE\", \"SALDO\", \"KASSE_KOSTSTED\", "
                                        "\"LOCK\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)")
                             .arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
        qint64 saldo = 5000000;
        for (int i = 1; ok && i <= postings; ++i) {
            const qint64 amount = 1 + qint64(i) * 37 % 100003;
            const bool expense = i % 3 != 0;
            saldo += expense ? -amount : amount;
            q.bindValue(0, QStringLiteral("2024"));
            q.bindValue(1, 5);
            q.bindValue(2, i);
            q.bindValue(3, expense ? QStringLiteral("65000000") : QStringLiteral("30000000"));
            q.bindValue(4, QStringLiteral("4711000"));
            q.bindValue(5, QStringLiteral("12345"));
            q.bindValue(6, QStringLiteral("100"));
            q.bindValue(7, 81453 + 121 + i % 31);
            q.bindValue(8, i % 50 ? QStringLiteral("Utlegg %1").arg(i)
                                  : QStringLiteral("Kjøp av utstyr til kontoret, med en tekst lang nok til å brytes "
                                                   "over to linjer i dagboken, nr. %1").arg(i));
            q.bindValue(9, expense ? amount : 0);
            q.bindValue(10, expense ? 0 : amount);
            q.bindValue(11, expense ? amount : 0);
            q.bindValue(12, expense ? 0 : amount);
            q.bindValue(13, saldo);
            q.bindValue(14, QStringLiteral("4711000"));
            ok = q.exec();
        }
        return ok;
    }, error);
}

// The reference: the period's postings by raw SQL in voucher order, one
// text line each with the report's amount format.
double rawDump(QSqlDatabase db, const QString &file, qint64 *lines)
{
    QElapsedTimer t;
    t.start();
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream s(&out);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"BILAGSNR\", \"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", \"DATO\", "
                             "\"TEKST\", \"DEBET\", \"KREDIT\", \"SALDO\" FROM \"%1\" WHERE \"AAR\" = ? AND \"PERIODE\" = ? "
                             "ORDER BY \"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", "
                             "\"FORMAAL\"")
                  .arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
    q.addBindValue(QStringLiteral("2024"));
    q.addBindValue(5);
    q.exec();
    *lines = 0;
    while (q.next()) {
        s << q.value(0).toInt() << ' ' << q.value(1).toString() << ' ' << q.value(2).toString() << ' '
          << q.value(3).toString() << ' ' << q.value(4).toString() << ' ' << DayDate::format(q.value(5).toInt()) << ' '
          << q.value(6).toString() << ' ' << Money::fromOre(q.value(7).toLongLong()).format(true, true) << ' '
          << Money::fromOre(q.value(8).toLongLong()).format(true, true) << ' '
          << Money::fromOre(q.value(9).toLongLong()).format(true, true) << '\n';
        ++*lines;
    }
    s.flush();
    out.close();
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
    parser.addOption({QStringLiteral("postings"), QStringLiteral("postings in the period"), QStringLiteral("N"),
                      QStringLiteral("10000")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed runs"), QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("work directory"), QStringLiteral("PATH")});
    parser.process(app);
    const int postings = parser.value(QStringLiteral("postings")).toInt();
    const int repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    QTemporaryDir tmp;
    const QString dir = Bench::workDir(parser, tmp);
    QDir::setCurrent(dir);

    const QString dbFile = QDir(dir).filePath(QStringLiteral("report.db"));
    QFile::remove(dbFile);
    QString error;
    if (!fill(dbFile, postings, &error)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return 1;
    }

    ThreadContext first(1);
    ContextScope firstScope(first);
    installDictionary();
    Bench::SilentDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope(screens);
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = dbFile;
    glo().IDENT = QStringLiteral("SYSTEM");
    glo().AAR = QStringLiteral("2024");
    glo().PERIODE = 5;
    glo().TEMP_KATALOG = dir;
    Record &dat = sharedTable(TableId::Datasett).rec();
    dat.clear();
    dat.setText(DAT::DATASETT, QStringLiteral("Bench"));
    dat.setText(DAT::DATAFILE, Prefix);
    dat.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("19000000"));
    dat.setText(DAT::KASSE_KOSTSTED, QStringLiteral("4711000"));
    SettTabellnavn(dat);
    sharedTable(TableId::Innstillinger).rec().setText(INN::BESKRIVELSE, QStringLiteral("Region"));

    QSqlDatabase db = first.session().ensureOpen() ? first.session().database() : QSqlDatabase();
    const QString pdf = QDir(dir).filePath(QStringLiteral("Rapport01.pdf"));
    std::vector<double> ours, layout, raw;
    int pages = 0;
    qint64 lines = 0;
    for (int r = 0; r < repeat + 1; ++r) {
        QElapsedTimer t;
        t.start();
        if (Reports::Rapport01(pdf) != Report::Result::Printed) {
            std::fprintf(stderr, "the report was not written\n");
            return 1;
        }
        const double pdfMs = ms(t);
        pages = int(screens.documents.back().pages.size());
        screens.documents.clear();
        t.start();
        screens.outputs = {Report::Output::Printer};
        Reports::Rapport04();
        const double layoutMs = ms(t);
        screens.printed.clear();
        screens.documents.clear();
        const double rawMs = rawDump(db, QDir(dir).filePath(QStringLiteral("dump.txt")), &lines);
        if (r == 0)
            continue;   // warm-up
        ours.push_back(pdfMs);
        layout.push_back(layoutMs);
        raw.push_back(rawMs);
    }
    if (lines != postings) {
        std::fprintf(stderr, "the raw dump read %lld postings, not %d\n", lines, postings);
        return 1;
    }
    const double o = median(ours), l = median(layout), w = median(raw);
    std::printf("postings                 %d\n", postings);
    std::printf("pages                    %d (PDF %lld bytes)\n", pages, qint64(QFileInfo(pdf).size()));
    std::printf("Rapport01 to PDF         %.1f ms   %.1f pages/s\n", o, pages / (o / 1000.0));
    std::printf("  of which layout only   %.1f ms (Rapport04, same pages, no file)\n", l);
    std::printf("raw SQL dump to text     %.1f ms\n", w);
    std::printf("ratio PDF / raw          %.1f\n", w > 0 ? o / w : 0.0);
    return 0;
}
