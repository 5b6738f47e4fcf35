// bench_workbook: the preliminary cash-book workbook of one period with
// --postings postings (10,000 by default), written as .xlsx and as .xls.
//
// Times, as the median of --repeat rounds after one warm-up: reading the
// period (the export's reader over the table layer, beside raw SQL reading
// the same rows in the same order into the same types, and their ratio),
// filling the grid, and writing each workbook (to a temporary name, flushed
// and renamed into place); then the whole export per format and the files'
// sizes. Exit status 0, or 1 on an error.
//
//   bench_workbook [--postings N] [--repeat N] [--dir PATH]
#include "benchsupport.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "exports/spreadsheetexports.h"
#include "platform/table/schema.h"
#include "platform/threadcontext.h"
#include "platform/workbook/workbookfile.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using Bench::median;
using Bench::ms;

const QString Prefix = QStringLiteral("WB");

// The datasett's tables and one period (2016-3) with `postings` postings.
bool fill(const QString &file, int postings, QString *error)
{
    return Bench::fillSqlite(file, {Prefix}, [&](QSqlQuery &q) {
        bool ok = true;
        ok = ok
            && q.exec(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\", \"UTG_SALDO\") "
                                     "VALUES ('2016', 3, 'Mars', 100000, 250000)")
                          .arg(TableNames::nameFor(TableId::Periode, Prefix)));
        ok = ok
            && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", "
                                        "\"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\", \"DATO\", \"TEKST\", \"DEBET\", "
                                        "\"KREDIT\", \"SALDO\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                             .arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
        qint64 saldo = 100000;
        for (int i = 0; ok && i < postings; ++i) {
            const qint64 amount = 1000 + (i * 7919) % 500000;
            const bool debet = i % 3 != 0;
            saldo += debet ? amount : -amount;
            q.bindValue(0, QStringLiteral("2016"));
            q.bindValue(1, 3);
            q.bindValue(2, i % 32000 + 1);   // voucher numbers are 16-bit
            q.bindValue(3, QString::number(6000 + i % 900));
            q.bindValue(4, QString::number(100 + i % 50));
            q.bindValue(5, i % 5 ? QString::number(i % 97) : QStringLiteral(""));
            q.bindValue(6, QString::number(10 + i % 20));
            q.bindValue(7, 78861 + i % 31);   // March 2016
            q.bindValue(8, QStringLiteral("Postering %1 – innkjøp av rekvisita til kontoret").arg(i));
            q.bindValue(9, debet ? amount : 0);
            q.bindValue(10, debet ? 0 : amount);
            q.bindValue(11, saldo);
            ok = q.exec();
        }
        return ok;
    }, error);
}

// Raw SQL reading the same rows in voucher order into the program's types.
double rawRead(QSqlDatabase db, qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT * FROM \"%1\" WHERE \"AAR\" = '2016' AND \"PERIODE\" = 3")
               .arg(TableNames::nameFor(TableId::Periode, Prefix)));
    q.next();
    q.prepare(QStringLiteral("SELECT \"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", "
                             "\"FORMAAL\", \"DATO\", \"TEKST\", \"DEBET\", \"KREDIT\", \"SALDO\" FROM \"%1\" "
                             "WHERE \"AAR\" = ? AND \"PERIODE\" = ? ORDER BY \"AAR\", \"PERIODE\", \"BILAGSNR\", "
                             "\"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\"")
                  .arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
    q.addBindValue(QStringLiteral("2016"));
    q.addBindValue(3);
    q.exec();
    std::vector<Record> out;
    while (q.next()) {
        Record r(&tableDef(TableId::Kassebok));
        r.setText(K_B::AAR, q.value(0).toString());
        r.setNum(K_B::PERIODE, q.value(1).toLongLong());
        r.setNum(K_B::BILAGSNR, q.value(2).toLongLong());
        r.setText(K_B::HOVEDBOKKONTO, q.value(3).toString());
        r.setText(K_B::KOSTSTED, q.value(4).toString());
        r.setText(K_B::PROSJEKT, q.value(5).toString());
        r.setText(K_B::FORMAAL, q.value(6).toString());
        r.setNum(K_B::DATO, q.value(7).toLongLong());
        r.setText(K_B::TEKST, q.value(8).toString());
        r.setMoney(K_B::DEBET, Money::fromOre(q.value(9).toLongLong()));
        r.setMoney(K_B::KREDIT, Money::fromOre(q.value(10).toLongLong()));
        r.setMoney(K_B::SALDO, Money::fromOre(q.value(11).toLongLong()));
        out.push_back(std::move(r));
    }
    *rows = qint64(out.size());
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("postings"), QStringLiteral("postings of the period"), QStringLiteral("N"),
                      QStringLiteral("10000")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed rounds"), QStringLiteral("N"),
                      QStringLiteral("7")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("work directory"), QStringLiteral("PATH")});
    parser.process(app);
    const int postings = parser.value(QStringLiteral("postings")).toInt();
    const int repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    QTemporaryDir tmp;
    const QString dir = Bench::workDir(parser, tmp);
    QDir::setCurrent(dir);

    ThreadContext first(1);
    ContextScope firstScope(first);
    installDictionary();
    Bench::SilentDialogs dialogs;
    DialogsScope dialogsScope(dialogs);

    const QString file = QDir(dir).filePath(QStringLiteral("workbook-bench.db"));
    QFile::remove(file);
    QString error;
    if (!fill(file, postings, &error)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(error));
        return 1;
    }
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = file;
    ThreadContext ctx(2);
    ContextScope scope(ctx);
    DictionaryStart(ctx);
    QSqlDatabase db = ctx.session().ensureOpen() ? ctx.session().database() : QSqlDatabase();

    Record datasett(&tableDef(TableId::Datasett));
    datasett.setText(DAT::DATASETT, QStringLiteral("Bench"));
    datasett.setText(DAT::DATAFILE, Prefix);
    datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    datasett.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));

    const QString xlsx = QDir(dir).filePath(QStringLiteral("bench.xlsx"));
    const QString xls = QDir(dir).filePath(QStringLiteral("bench.xls"));
    std::vector<double> read, raw, grid, writeXlsx, writeXls;
    qint64 rawRows = 0;
    int cells = 0;
    for (int r = 0; r < repeat + 1; ++r) {
        QElapsedTimer t;
        t.start();
        const auto data = lesForelopigKassebok(datasett, QStringLiteral("2016"), 3);
        const double readMs = ms(t);
        if (!data || int(data->posteringer.size()) != postings) {
            std::fprintf(stderr, "the period was not read in full\n");
            return 1;
        }
        const double rawMs = rawRead(db, &rawRows);
        if (rawRows != postings) {
            std::fprintf(stderr, "raw SQL read %lld rows\n", static_cast<long long>(rawRows));
            return 1;
        }
        t.restart();
        const Grid g = forelopigKassebokGrid(*data);
        const double gridMs = ms(t);
        cells = g.cellCount();
        t.restart();
        if (!saveWorkbook(g, xlsx, WorkbookFormat::Xlsx, &error)) {
            std::fprintf(stderr, "xlsx: %s\n", qPrintable(error));
            return 1;
        }
        const double xlsxMs = ms(t);
        t.restart();
        if (!saveWorkbook(g, xls, WorkbookFormat::Xls, &error)) {
            std::fprintf(stderr, "xls: %s\n", qPrintable(error));
            return 1;
        }
        const double xlsMs = ms(t);
        if (r == 0)
            continue;   // warm-up
        read.push_back(readMs);
        raw.push_back(rawMs);
        grid.push_back(gridMs);
        writeXlsx.push_back(xlsxMs);
        writeXls.push_back(xlsMs);
    }
    db = QSqlDatabase();
    DictionaryKill(ctx);
    releaseSharedTables();

    const double readM = median(read), rawM = median(raw), gridM = median(grid);
    std::printf("%d postings, %d cells, median of %d rounds\n", postings, cells, repeat);
    std::printf("read the period   %8.1f ms (raw SQL %.1f ms, ratio %.2f)\n", readM, rawM, rawM > 0 ? readM / rawM : 0.0);
    std::printf("fill the grid     %8.1f ms\n", gridM);
    std::printf("write .xlsx       %8.1f ms  %8lld bytes\n", median(writeXlsx),
                static_cast<long long>(QFileInfo(xlsx).size()));
    std::printf("write .xls        %8.1f ms  %8lld bytes\n", median(writeXls), static_cast<long long>(QFileInfo(xls).size()));
    std::printf("whole export .xlsx %7.1f ms, .xls %.1f ms\n", readM + gridM + median(writeXlsx),
                readM + gridM + median(writeXls));
    return dialogs.shown ? 1 : 0;
}
