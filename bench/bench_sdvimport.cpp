// bench_sdvimport: importing a ".sdv" file of --lines lines (default
// 100,000) into the ledger-account table, our way (LesInnHovedbokkonto)
// against the sqlite3 command-line tool's own `.import` of the same file into
// a table of the same layout, each into a fresh SQLite file, as the median of
// --repeat rounds. It prints both times and their ratio.
//
// The tool's table is the same table with SQLite's built-in NOCASE collation
// in place of the program's (which the tool could load as the extension
// pvci), so that only the import is compared; and since the table
// has an identity column and imports only new codes, the tool imports into a
// staging table and copies with INSERT OR IGNORE (the "*" rule and the cuts
// in SQL), all in the timed run. Both sides must end with the same rows.
//
//   bench_sdvimport [--lines N] [--repeat N] [--sqlite3 PATH]
//
// Exit status 0 after a run whose row counts agree, 1 otherwise.
#include "benchsupport.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "masterdata/sdvimport.h"
#include "platform/table/schema.h"
#include "platform/threadcontext.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

bool writeFile(const QString &path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    for (int i = 0; i < lines; ++i) {
        chunk += QByteArray::number(10000000 + i) + ";Konto nummer " + QByteArray::number(i) + " i hovedboken\r\n";
        if (chunk.size() > (1 << 16)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return f.error() == QFile::NoError;
}

// Ours: the import routine on a fresh region file; -1 on failure.
double ours(const QString &db, const QString &file, qint64 *rows)
{
    ConnectionSettings::current().server = QStringLiteral("sqlite");
    ConnectionSettings::current().database = db;
    ThreadContext ctx(2);
    ContextScope scope(ctx);
    DictionaryStart(ctx);
    double elapsed = -1;
    {
        SqlSession &s = ctx.session();
        QString error;
        QSqlDatabase sdb = s.ensureOpen() ? s.database() : QSqlDatabase();
        if (!sdb.isValid()
            || !Schema::createTable(sdb, s.dialect(), tableDef(TableId::Konto_Hovedbokkonto),
                                    TableNames::sqlName(TableId::Konto_Hovedbokkonto), &error)) {
            std::fprintf(stderr, "cannot create the table: %s\n", qPrintable(error));
        } else {
            fm(TableId::Konto_Hovedbokkonto).open(true);
            int count = 0;
            QElapsedTimer t;
            t.start();
            const SdvImport::Result r = LesInnHovedbokkonto(file, count);
            elapsed = Bench::ms(t);
            if (r.status != SdvImport::Result::Completed)
                elapsed = -1;
            *rows = tbl(TableId::Konto_Hovedbokkonto).count();
            fm(TableId::Konto_Hovedbokkonto).close();
        }
    }
    DictionaryKill(ctx);
    releaseSharedTables();
    ctx.session().reset();
    return elapsed;
}

QString sqlQuote(const QString &s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The tool's own import of the same file into the same layout; -1 on failure.
double raw(const QString &tool, const QString &db, const QString &file, qint64 *rows)
{
    QString error;
    const QString table = TableNames::sqlName(TableId::Konto_Hovedbokkonto);
    QStringList create = Schema::createStatements(Dialect::Sqlite, tableDef(TableId::Konto_Hovedbokkonto), table, &error);
    if (create.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return -1;
    }
    QString setup = QStringLiteral("PRAGMA journal_mode=WAL;\n");
    for (QString s : create)
        setup += s.replace(QStringLiteral("PVCI"), QStringLiteral("NOCASE")) + QStringLiteral(";\n");
    QProcess p;
    p.start(tool, {db});
    p.write(setup.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 set-up failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    const QString script = QStringLiteral(
        ".bail on\n"
        ".mode csv\n"
        ".separator \";\"\n"
        "CREATE TEMP TABLE imp(k TEXT, t TEXT);\n"
        ".import %1 imp\n"
        "INSERT OR IGNORE INTO \"%2\" (\"HOVEDBOKKONTO\", \"TEKST\") "
        "SELECT substr(replace(substr(k, 1, 8), '*', '5'), 1, 8), rtrim(substr(t, 1, 50)) FROM imp "
        "WHERE trim(k) <> '' ORDER BY rowid;\n").arg(sqlQuote(file), table);
    QElapsedTimer t;
    t.start();
    p.start(tool, {db});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    const bool done = p.waitForFinished(600000) && p.exitCode() == 0;
    const double elapsed = Bench::ms(t);
    if (!done) {
        std::fprintf(stderr, "sqlite3 import failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    p.start(tool, {db, QStringLiteral("SELECT count(*) FROM \"%1\";").arg(table)});
    p.waitForFinished(60000);
    *rows = p.readAllStandardOutput().trimmed().toLongLong();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("lines"), QStringLiteral("lines in the file"), QStringLiteral("N"),
                      QStringLiteral("100000")});
    parser.addOption({QStringLiteral("repeat"), QStringLiteral("timed rounds"), QStringLiteral("N"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("sqlite3"), QStringLiteral("the sqlite3 command-line tool"),
                      QStringLiteral("PATH"), QStringLiteral("sqlite3")});
    parser.process(app);
    const int lines = qBound(1, parser.value(QStringLiteral("lines")).toInt(), 10000000);
    const int repeat = qBound(1, parser.value(QStringLiteral("repeat")).toInt(), 50);
    const QString tool = QStandardPaths::findExecutable(parser.value(QStringLiteral("sqlite3")));
    if (tool.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command-line tool is not installed (Debian package sqlite3)\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Hovedbokkonto.sdv"));
    if (!dir.isValid() || !writeFile(file, lines)) {
        std::fprintf(stderr, "cannot write the import file\n");
        return 1;
    }
    Bench::SilentDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    installDictionary();
    ThreadContext first(1);
    ContextScope firstScope(first);

    std::vector<double> oursMs, rawMs;
    qint64 oursRows = 0, rawRows = 0;
    for (int r = 0; r < repeat; ++r) {
        const double o = ours(dir.filePath(QStringLiteral("ours-%1.db").arg(r)), file, &oursRows);
        const double s = raw(tool, dir.filePath(QStringLiteral("raw-%1.db").arg(r)), file, &rawRows);
        if (o < 0 || s < 0 || oursRows != lines || rawRows != lines) {
            std::fprintf(stderr, "round %d failed: ours %lld rows, sqlite3 %lld rows of %d\n", r + 1,
                         static_cast<long long>(oursRows), static_cast<long long>(rawRows), lines);
            return 1;
        }
        oursMs.push_back(o);
        rawMs.push_back(s);
    }
    const double o = Bench::median(oursMs), s = Bench::median(rawMs);
    std::printf("import of %d lines (median of %d)\n", lines, repeat);
    std::printf("  ours (LesInnHovedbokkonto): %9.1f ms\n", o);
    std::printf("  sqlite3 .import:            %9.1f ms\n", s);
    std::printf("  ratio ours / sqlite3:       %9.2f\n", s > 0 ? o / s : 0.0);
    return 0;
}
