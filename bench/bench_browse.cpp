// bench_browse: a list (BrowseManager over the Kappost table through its
// relation manager) opened over 1,000 and over 1,000,000 rows.
//
// For each size a fresh process opens the list, goes to the end (Ctrl+End)
// and back (Ctrl+Home), then pages through the whole table with Page Down
// and back up a stretch with Page Up. It prints its times beside the raw
// SQL time of the same reads (the first and last page in key order), and its
// peak resident memory. The parent compares the two sizes:
//   - open time over 1,000,000 rows within 1.5 x the time over 1,000 rows;
//   - peak memory over 1,000,000 rows within 1.5 x (plus 8 MB) the peak
//     over 1,000 rows, i.e. not growing with the table.
// Exit status 0 when both hold, 3 when one is missed, 1 on an error.
//
//   bench_browse [--rows N] [--small N] [--dir PATH] [--repeat N] [--no-pages]
//
// The child mode (--child FILE ROWS) is used by the parent.
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/table/schema.h"
#include "platform/threadcontext.h"
#include "platform/window/browsemanager.h"
#include "platform/window/windowcontroller.h"
#include <QApplication>
#include "benchsupport.h"
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

// Peak and current resident memory in kB (Linux).
qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

using Bench::median;
using Bench::ms;

// The window that holds the list.
class BenchWindow : public WindowController {
public:
    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        w->resize(700, 500);
        auto *l = new QVBoxLayout(w);
        list = new BrowseManager(*this, rm(TableId::Kappost), w);
        list->addColumn(BrowseColumn{QStringLiteral("Kappost"), KAP::KAPPOST});
        list->addColumn(BrowseColumn{QStringLiteral("Tekst"), KAP::TEKST});
        list->addSortOrder(KAP::KAPPOST_KEY);
        l->addWidget(list);
        return w;
    }
    BrowseManager *list = nullptr;
};

void key(QWidget *target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(target, &press);
}

bool fill(const QString &file, int rows, QString *error)
{
    return Bench::fillSqlite(file, [](QSqlDatabase db, Dialect d, QString *e) {
        return Schema::createTable(db, d, tableDef(TableId::Kappost), QStringLiteral("Kappost"), e);
    }, [&](QSqlQuery &q) {
        bool ok = true;
        ok = ok && q.prepare(QStringLiteral("INSERT INTO \"Kappost\" (\"KAPPOST\", \"TEKST\") VALUES (?, ?)"));
        for (int i = 0; ok && i < rows; ++i) {
            q.bindValue(0, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
            q.bindValue(1, QStringLiteral("Budsjettpost nummer %1").arg(i));
            ok = q.exec();
        }
        return ok;
    }, error);
}

// Raw SQL of the same reads as the list's first and last page.
double rawPage(QSqlDatabase db, bool last, int rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT \"ID\", \"KAPPOST\", \"TEKST\" FROM \"Kappost\" ORDER BY \"KAPPOST\" %1 LIMIT %2")
               .arg(last ? QStringLiteral("DESC") : QStringLiteral("ASC"))
               .arg(rows));
    int n = 0;
    while (q.next()) {
        (void)q.value(1).toString();
        (void)q.value(2).toString();
        ++n;
    }
    return n >= 0 ? ms(t) : 0;
}

int child(const QString &file, int rows, int repeat, bool pages)
{
    ThreadContext ctx(1);
    ctx.start();
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = file;
    DictionaryStart(ctx);
    rm(TableId::Kappost).open();
    QSqlDatabase db = ctx.session().ensureOpen() ? ctx.session().database() : QSqlDatabase();
    const qint64 rssBefore = statusKb("VmRSS:");

    std::vector<double> open, openRaw, end, endRaw, home, firstRead, lastRead;
    int pageRows = 0;
    for (int r = 0; r < repeat + 1; ++r) {
        QElapsedTimer t;
        t.start();
        BenchWindow w;
        w.Init();
        w.OpenWindow();
        w.window()->show();
        w.Open();   // the first reset: the first page
        QCoreApplication::processEvents();
        const double openMs = ms(t);
        pageRows = w.list->browseModel().rows();
        const double openRawMs = rawPage(db, false, pageRows);
        t.restart();
        key(w.list, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const double endMs = ms(t);
        const double endRawMs = rawPage(db, true, w.list->browseModel().rows());
        const QString lastCode = w.list->browseModel().row(w.list->currentRow()).rec.text(KAP::KAPPOST);
        // the model's reads alone (the table layer), against the raw SQL
        t.restart();
        w.list->browseModel().loadFirst();
        const double firstReadMs = ms(t);
        t.restart();
        w.list->browseModel().loadLast();
        const double lastReadMs = ms(t);
        t.restart();
        key(w.list, Qt::Key_Home, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const double homeMs = ms(t);
        if (lastCode != QStringLiteral("%1").arg(rows - 1, 6, 10, QLatin1Char('0'))) {
            std::fprintf(stderr, "wrong last row %s\n", qPrintable(lastCode));
            return 1;
        }
        if (r == 0)
            continue;   // warm-up
        open.push_back(openMs);
        openRaw.push_back(openRawMs);
        end.push_back(endMs);
        endRaw.push_back(endRawMs);
        home.push_back(homeMs);
        firstRead.push_back(firstReadMs);
        lastRead.push_back(lastReadMs);
        w.Kill();
    }

    // Page Down through the whole table, then Page Up a stretch.
    double pageMs = 0, pageUpMs = 0;
    qint64 seen = 0, maxHeld = 0;
    int pageDowns = 0;
    if (pages) {
        BenchWindow w;
        w.Init();
        w.OpenWindow();
        w.window()->show();
        w.Open();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        qint64 lastId = -1;
        for (;;) {
            key(w.list, Qt::Key_PageDown);
            ++pageDowns;
            if (pageDowns % 64 == 0)
                QCoreApplication::processEvents();
            maxHeld = std::max<qint64>(maxHeld, w.list->browseModel().rows());
            const int row = w.list->currentRow();
            const qint64 id = w.list->browseModel().row(row).id;
            if (id == lastId)
                break;
            lastId = id;
            seen = w.list->browseModel().row(row).rec.text(KAP::KAPPOST).toLongLong() + 1;
        }
        pageMs = ms(t);
        t.restart();
        for (int i = 0; i < 200; ++i)
            key(w.list, Qt::Key_PageUp);
        QCoreApplication::processEvents();
        pageUpMs = ms(t);
        w.Kill();
    }
    const qint64 peak = statusKb("VmHWM:");
    std::printf("rows=%d page=%d open=%.3f openraw=%.3f end=%.3f endraw=%.3f home=%.3f firstread=%.3f lastread=%.3f "
                "pagedowns=%d pagedown_ms=%.1f "
                "pageup200_ms=%.1f reached=%lld maxheld=%lld rss_before_kb=%lld peak_kb=%lld\n",
                rows, pageRows, median(open), median(openRaw), median(end), median(endRaw), median(home),
                median(firstRead), median(lastRead), pageDowns,
                pageMs, pageUpMs, (long long)seen, (long long)maxHeld, (long long)rssBefore, (long long)peak);
    rm(TableId::Kappost).close();
    DictionaryKill(ctx);
    return pages && seen != rows ? 1 : 0;
}

struct Result {
    QMap<QString, double> v;
};

bool runChild(const QString &self, const QString &file, int rows, int repeat, bool pages, Result *out)
{
    QProcess p;
    QStringList args{QStringLiteral("--child"), file, QString::number(rows), QStringLiteral("--repeat"),
                     QString::number(repeat)};
    if (!pages)
        args << QStringLiteral("--no-pages");
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "child for %d rows failed (%d)\n", rows, p.exitCode());
        return false;
    }
    const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    std::printf("  %s\n", qPrintable(line));
    for (const QString &part : line.split(QLatin1Char(' '))) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            out->v[part.left(eq)] = part.mid(eq + 1).toDouble();
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("child"), QStringLiteral("child mode"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("rows of the large list"), QStringLiteral("n"), QStringLiteral("1000000")});
    parser.addOption({QStringLiteral("small"), QStringLiteral("rows of the small list"), QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed rounds"), QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("directory for the database files"), QStringLiteral("path")});
    parser.addOption({QStringLiteral("no-pages"), QStringLiteral("skip paging through the whole table")});
    parser.process(app);
    const int repeat = std::max(1, parser.value(QStringLiteral("repeat")).toInt());
    const bool pages = !parser.isSet(QStringLiteral("no-pages"));
    if (parser.isSet(QStringLiteral("child"))) {
        const QStringList rest = parser.positionalArguments();
        return child(parser.value(QStringLiteral("child")), rest.value(0).toInt(), repeat, pages);
    }

    QTemporaryDir tmp;
    const QString dir = Bench::workDir(parser, tmp);
    const int sizes[2] = {parser.value(QStringLiteral("small")).toInt(), parser.value(QStringLiteral("rows")).toInt()};
    QString files[2];
    for (int i = 0; i < 2; ++i) {
        files[i] = QDir(dir).filePath(QStringLiteral("bench_browse_%1.db").arg(sizes[i]));
        QFile::remove(files[i]);
        QElapsedTimer t;
        t.start();
        QString error;
        if (!fill(files[i], sizes[i], &error)) {
            std::fprintf(stderr, "loading %d rows failed: %s\n", sizes[i], qPrintable(error));
            return 1;
        }
        std::printf("%d rows loaded in %.1f s (not measured)\n", sizes[i], ms(t) / 1000);
    }
    // The two sizes run in turns, three times each, so a busy moment of the
    // machine does not fall on one size only; each figure is the median of
    // the three runs' medians. Only the first run of each pages through.
    Result results[2];
    std::vector<Result> runs[2];
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2; ++i) {
            Result r;
            if (!runChild(QCoreApplication::applicationFilePath(), files[i], sizes[i], repeat, pages && round == 0, &r))
                return 1;
            runs[i].push_back(r);
        }
    }
    for (int i = 0; i < 2; ++i) {
        results[i] = runs[i][0];
        for (const QString &k : {QStringLiteral("open"), QStringLiteral("openraw"), QStringLiteral("end"),
                                 QStringLiteral("endraw"), QStringLiteral("home"), QStringLiteral("firstread"),
                                 QStringLiteral("lastread")}) {
            std::vector<double> v;
            for (const Result &r : runs[i])
                v.push_back(r.v.value(k));
            results[i].v[k] = median(v);
        }
    }
    const auto &small = results[0].v;
    const auto &large = results[1].v;
    const double openRatio = large[QStringLiteral("open")] / std::max(0.001, small[QStringLiteral("open")]);
    const double endRatio = large[QStringLiteral("end")] / std::max(0.001, small[QStringLiteral("end")]);
    const double peakSmall = small[QStringLiteral("peak_kb")], peakLarge = large[QStringLiteral("peak_kb")];
    std::printf("\n%-34s %12s %12s %8s\n", "", "1,000 rows", "1,000,000", "ratio");
    std::printf("%-34s %10.2f ms %10.2f ms %8.2f\n", "open (first page shown)", small[QStringLiteral("open")],
                large[QStringLiteral("open")], openRatio);
    std::printf("%-34s %10.2f ms %10.2f ms %8.2f\n", "  raw SQL of the first page", small[QStringLiteral("openraw")],
                large[QStringLiteral("openraw")],
                large[QStringLiteral("openraw")] / std::max(0.001, small[QStringLiteral("openraw")]));
    std::printf("%-34s %10.2f ms %10.2f ms %8.2f\n", "Ctrl+End (last page)", small[QStringLiteral("end")],
                large[QStringLiteral("end")], endRatio);
    std::printf("%-34s %10.2f ms %10.2f ms\n", "  raw SQL of the last page", small[QStringLiteral("endraw")],
                large[QStringLiteral("endraw")]);
    std::printf("%-34s %10.2f ms %10.2f ms\n", "Ctrl+Home (back)", small[QStringLiteral("home")],
                large[QStringLiteral("home")]);
    std::printf("\n%-34s %12s %12s %8s\n", "reads alone, 1,000,000 rows", "ours", "raw SQL", "ratio");
    std::printf("%-34s %10.3f ms %10.3f ms %8.2f\n", "first page", large[QStringLiteral("firstread")],
                large[QStringLiteral("openraw")],
                large[QStringLiteral("firstread")] / std::max(0.001, large[QStringLiteral("openraw")]));
    std::printf("%-34s %10.3f ms %10.3f ms %8.2f\n\n", "last page", large[QStringLiteral("lastread")],
                large[QStringLiteral("endraw")],
                large[QStringLiteral("lastread")] / std::max(0.001, large[QStringLiteral("endraw")]));
    if (pages) {
        std::printf("%-34s %10.0f ms %10.0f ms\n", "Page Down to the end", small[QStringLiteral("pagedown_ms")],
                    large[QStringLiteral("pagedown_ms")]);
        std::printf("%-34s %10.0f    %10.0f\n", "  Page Down presses", small[QStringLiteral("pagedowns")],
                    large[QStringLiteral("pagedowns")]);
        std::printf("%-34s %10.0f    %10.0f\n", "  rows held at most", small[QStringLiteral("maxheld")],
                    large[QStringLiteral("maxheld")]);
        std::printf("%-34s %10.0f ms %10.0f ms\n", "200 x Page Up", small[QStringLiteral("pageup200_ms")],
                    large[QStringLiteral("pageup200_ms")]);
    }
    std::printf("%-34s %10.0f kB %10.0f kB %8.2f\n", "peak resident memory", peakSmall, peakLarge,
                peakLarge / std::max(1.0, peakSmall));
    const bool openOk = openRatio <= 1.5;
    const bool memOk = peakLarge <= peakSmall * 1.5 + 8192;
    std::printf("\nopen time ratio %.2f (target <= 1.5): %s\n", openRatio, openOk ? "met" : "MISSED");
    std::printf("peak memory %.0f kB vs %.0f kB (target: not growing with the table): %s\n", peakLarge, peakSmall,
                memOk ? "met" : "MISSED");
    return openOk && memOk ? 0 : 3;
}
