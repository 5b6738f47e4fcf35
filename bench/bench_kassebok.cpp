// bench_kassebok: the cash-book list (BrowKassebok) opened on the last
// period of two datasett whose last period is the same (--period postings,
// at most 32,767: a year holds no more voucher numbers)
// but whose tables differ in size: a small one holding that period only, and
// a large one holding 1,000,000 postings (--rows) over ten years of periods.
//
// For each datasett the window is set up and opened as the frame opens it:
// the last registered period is looked up, both lists read their first page
// and both tabs' totals are summed over the period. It prints the median
// open time beside the raw SQL time of the same reads (the last period row,
// the first page of the period's postings and of its summary, the sums), and
// the ratio of the large to the small open time. Exit status 0 when the
// large datasett opens within 1.5 x the small one's time, 3 when it does
// not, 1 on an error.
//
//   bench_kassebok [--rows N] [--period N] [--repeat N] [--dir PATH]
#include "app/globals.h"
#include "benchsupport.h"
#include "app/windowdatasett.h"
#include "cashbook/browkassebok.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/table/schema.h"
#include "platform/threadcontext.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

using Bench::median;
using Bench::ms;

const QString Prefix = QStringLiteral("B1");
// The most voucher numbers a year holds (K_B:BILAGSNR is a 16-bit number).
constexpr int MaxVouchers = 32767;

// The region's tables, and the datasett's under the prefix; `rows`
// postings of which the last `period` lie in 2024-12 and the rest are
// spread over the 119 periods before it.
bool fill(const QString &file, qint64 rows, int period, QString *error)
{
    return Bench::fillSqlite(file, {Prefix}, [&](QSqlQuery &q) {
        bool ok = true;
        ok = ok
            && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"TEKST\", \"INNG_SALDO\") "
                                        "VALUES (?, ?, ?, ?)")
                             .arg(TableNames::nameFor(TableId::Periode, Prefix)));
        for (int y = 2015; ok && y <= 2024; ++y)
            for (int p = 1; ok && p <= 12; ++p) {
                q.bindValue(0, QString::number(y));
                q.bindValue(1, p);
                q.bindValue(2, QStringLiteral("Periode %1-%2").arg(y).arg(p));
                q.bindValue(3, 100000);
                ok = q.exec();
            }
        ok = ok
            && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", "
                                        "\"KOSTSTED\", \"FORMAAL\", \"DATO\", \"TEKST\", \"DEBET\", \"KREDIT\", "
                                        "\"KREDIT_KASSE\", \"DEBET_KASSE\", \"FILNAVN_DOKUMENT\") "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                             .arg(TableNames::nameFor(TableId::Kassebok, Prefix)));
        const qint64 earlier = rows - period;
        int lastYear = 0, number = 0;
        for (qint64 i = 0; ok && i < rows; ++i) {
            int y = 2024, p = 12;
            if (i < earlier) {
                const int slot = int(i * 119 / qMax<qint64>(1, earlier));   // 0..118: 2015-1 .. 2024-11
                y = 2015 + slot / 12;
                p = slot % 12 + 1;
            }
            if (y != lastYear) {
                lastYear = y;
                number = 0;
            }
            if (i == earlier)
                number = 0;   // the last period numbers its postings 1, 2, ... (at most 32,767)
            const qint64 amount = 1000 + i % 50000;
            q.bindValue(0, QString::number(y));
            q.bindValue(1, p);
            q.bindValue(2, i < earlier ? ++number % 32000 : ++number);
            q.bindValue(3, QStringLiteral("6800"));
            q.bindValue(4, QStringLiteral("100"));
            q.bindValue(5, QStringLiteral("01"));
            q.bindValue(6, 81453 + int(i % 365));
            q.bindValue(7, QStringLiteral("Postering %1").arg(i));
            q.bindValue(8, i % 3 ? amount : 0);
            q.bindValue(9, i % 3 ? 0 : amount);
            q.bindValue(10, i % 3 ? amount : 0);
            q.bindValue(11, i % 3 ? 0 : amount);
            q.bindValue(12, i % 4 ? QStringLiteral("") : QStringLiteral("Vedlegg %1-%2-%3.pdf").arg(y).arg(p).arg(number));
            ok = q.exec();
        }
        ok = ok
            && q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"HOVEDBOKKONTO\", \"KOSTSTED\", "
                                        "\"FORMAAL\", \"DEBET\") VALUES ('2024', 12, ?, '100', '01', 5000)")
                             .arg(TableNames::nameFor(TableId::Sammendrag, Prefix)));
        for (int k = 0; ok && k < 20; ++k) {
            q.bindValue(0, QString::number(6000 + k * 10));
            ok = q.exec();
        }
        return ok;
    }, error);
}

// The raw SQL of the same reads as the window's opening.
double rawOpen(QSqlDatabase db, int pageRows)
{
    const QString kb = TableNames::nameFor(TableId::Kassebok, Prefix);
    const QString per = TableNames::nameFor(TableId::Periode, Prefix);
    const QString sam = TableNames::nameFor(TableId::Sammendrag, Prefix);
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT \"AAR\", \"PERIODE\" FROM \"%1\" ORDER BY \"AAR\" DESC, \"PERIODE\" DESC LIMIT 1")
               .arg(per));
    q.next();
    const QString aar = q.value(0).toString();
    const int periode = q.value(1).toInt();
    q.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE \"AAR\" = ? AND \"PERIODE\" = ? ORDER BY \"AAR\", "
                             "\"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", \"KOSTSTED\", \"PROSJEKT\", \"FORMAAL\" "
                             "LIMIT %2")
                  .arg(kb)
                  .arg(pageRows));
    q.addBindValue(aar);
    q.addBindValue(periode);
    q.exec();
    while (q.next())
        (void)q.value(11).toString();
    q.prepare(QStringLiteral("SELECT SUM(\"DEBET\"), SUM(\"KREDIT\") FROM \"%1\" WHERE \"AAR\" = ? AND \"PERIODE\" = ?")
                  .arg(kb));
    q.addBindValue(aar);
    q.addBindValue(periode);
    q.exec();
    q.next();
    q.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE \"AAR\" = ? AND \"PERIODE\" = ? ORDER BY \"HOVEDBOKKONTO\" "
                             "LIMIT %2")
                  .arg(sam)
                  .arg(pageRows));
    q.addBindValue(aar);
    q.addBindValue(periode);
    q.exec();
    while (q.next())
        (void)q.value(2).toString();
    q.prepare(QStringLiteral("SELECT SUM(\"DEBET\"), SUM(\"KREDIT\") FROM \"%1\" WHERE \"AAR\" = ? AND \"PERIODE\" = ?")
                  .arg(sam));
    q.addBindValue(aar);
    q.addBindValue(periode);
    q.exec();
    q.next();
    return ms(t);
}

struct Result {
    double open = 0;
    double raw = 0;
    qint64 rowsRead = 0;
    bool ok = false;
};

Result measure(const QString &file, int repeat)
{
    Result result;
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = file;
    ThreadContext ctx(2);
    ContextScope scope(ctx);
    DictionaryStart(ctx);
    Record datasett(&tableDef(TableId::Datasett));
    datasett.setText(DAT::DATASETT, QStringLiteral("Bench"));
    datasett.setText(DAT::DATAFILE, Prefix);
    datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    WindowDatasett::setCurrent(datasett);
    QSqlDatabase db = ctx.session().ensureOpen() ? ctx.session().database() : QSqlDatabase();
    std::vector<double> open, raw;
    for (int r = 0; r < repeat + 1; ++r) {
        QElapsedTimer t;
        t.start();
        BrowKassebok w;
        if (w.Init() != WindowLevel::Benign) {
            w.Kill();
            std::fprintf(stderr, "the window did not open\n");
            break;
        }
        w.window()->show();
        w.Open();   // the first reset: both lists' first page and both totals
        QCoreApplication::processEvents();
        const double openMs = ms(t);
        const int pageRows = w.postingList()->browseModel().rows();
        result.rowsRead = w.postingList()->browseModel().rowsRead();
        result.ok = pageRows > 0 && glo().AAR == QStringLiteral("2024") && glo().PERIODE == 12;
        w.Kill();
        const double rawMs = rawOpen(db, pageRows);
        if (r == 0)
            continue;   // warm-up
        open.push_back(openMs);
        raw.push_back(rawMs);
    }
    db = QSqlDatabase();
    for (int i = 0; i < TableCount; ++i)
        if (TableId(i) != TableId::Formats)
            while (fm(TableId(i)).openCount() > 0)
                fm(TableId(i)).close();
    DictionaryKill(ctx);
    releaseSharedTables();
    result.open = median(open);
    result.raw = median(raw);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rows"), QStringLiteral("postings of the large datasett"), QStringLiteral("N"),
                      QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("period"), QStringLiteral("postings of the last period"), QStringLiteral("N"),
                      QStringLiteral("300")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed openings"), QStringLiteral("N"),
                      QStringLiteral("7")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("work directory"), QStringLiteral("PATH")});
    parser.process(app);
    const qint64 rows = parser.value(QStringLiteral("rows")).toLongLong();
    int period = parser.value(QStringLiteral("period")).toInt();
    if (period > MaxVouchers) {
        // A voucher number is a 16-bit number running through the year.
        std::printf("--period %d: a year holds at most 32,767 voucher numbers, so the last period gets %d postings\n",
                    period, MaxVouchers);
        period = MaxVouchers;
    }
    if (period < 1) {
        std::fprintf(stderr, "--period must be at least 1\n");
        return 1;
    }
    const int repeat = qMax(1, parser.value(QStringLiteral("repeat")).toInt());
    QTemporaryDir tmp;
    const QString dir = Bench::workDir(parser, tmp);
    QDir::setCurrent(dir);   // the local files (Innstillinger.zrb, Formats.FDB)

    ThreadContext first(1);
    ContextScope firstScope(first);
    installDictionary();
    Bench::SilentDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    glo().IDENT = QStringLiteral("SYSTEM");

    struct Size {
        const char *name;
        qint64 rows;
    };
    const Size sizes[] = {{"small", period}, {"large", rows}};
    Result results[2];
    for (int i = 0; i < 2; ++i) {
        const QString file = QDir(dir).filePath(QStringLiteral("kassebok-%1.db").arg(QLatin1String(sizes[i].name)));
        QFile::remove(file);
        QElapsedTimer t;
        t.start();
        QString error;
        if (!fill(file, sizes[i].rows, period, &error)) {
            std::fprintf(stderr, "fill %s: %s\n", sizes[i].name, qPrintable(error));
            return 1;
        }
        std::printf("%-5s datasett: %lld postings (last period %d), made in %.0f ms\n", sizes[i].name,
                    static_cast<long long>(sizes[i].rows), period, ms(t));
        results[i] = measure(file, repeat);
        if (!results[i].ok) {
            std::fprintf(stderr, "%s: the window did not open on 2024-12 with rows\n", sizes[i].name);
            return 1;
        }
        std::printf("%-5s open %.2f ms (raw SQL of the same reads %.2f ms, ratio %.1f), rows read %lld\n",
                    sizes[i].name, results[i].open, results[i].raw,
                    results[i].raw > 0 ? results[i].open / results[i].raw : 0.0,
                    static_cast<long long>(results[i].rowsRead));
    }
    const double ratio = results[0].open > 0 ? results[1].open / results[0].open : 0;
    std::printf("large / small open time: %.2f (limit 1.5)\n", ratio);
    if (dialogs.shown)
        return 1;
    return ratio <= 1.5 ? 0 : 3;
}
