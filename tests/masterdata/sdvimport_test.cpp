// Importing the master-data tables from ".sdv" files, on SQLite and
// PostgreSQL.
#include "masterdata/sdvimport.h"
#include "support/regiondb.h"
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// "code|text" of every row of a list's table, in code order.
QStringList rows(MasterList list)
{
    const MasterListInfo &info = masterList(list);
    Table &t = tbl(info.table);
    QStringList out;
    t.set(info.key, false);
    for (t.next(); !err(); t.next())
        out << t.rec().text(info.codeField) + QLatin1Char('|') + t.rec().text(info.textField);
    return out;
}

void addRow(MasterList list, const QString &code, const QString &text)
{
    const MasterListInfo &info = masterList(list);
    Table &t = tbl(info.table);
    t.rec().clear();
    t.rec().setText(info.codeField, code);
    t.rec().setText(info.textField, text);
    t.add();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
}

class Import : public TestSupport::RegionTestWith<TableId::Konto_Hovedbokkonto, TableId::Konto_Koststed,
                                                   TableId::Konto_Prosjekt, TableId::Konto_Formaal, TableId::Kappost> {
protected:

    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("fil.sdv"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

struct ImportCase {
    const char *name;
    MasterList list;
    QStringList existing;   // "code|text" rows in the table before
    QByteArray file;
    QStringList after;      // the table afterwards
    int stored;
    int skipped;
};

std::vector<ImportCase> importCases()
{
    using L = MasterList;
    const QByteArray longText = "Lang tekst " + QByteArray(60, 'x');
    return {
        {"quoted fields with ; inside and doubled quotes", L::Hovedbokkonto, {},
         "1000;\"Kasse; hoved\"\r\n\"1001\";\"Sier \"\"hei\"\"\"\r\n",
         {"1000|Kasse; hoved", "1001|Sier \"hei\""}, 2, 0},
        {"blank texts, blank codes and blank lines", L::Koststed, {},
         "200;\r\n;uten kode\r\n   ;blank kode\r\n\r\n201;Drift\r\n", {"200|", "201|Drift"}, 2, 2},
        {"over-long codes and texts are cut; codes equal after the cut give one row", L::Koststed, {},
         "123456789;" + longText + "\r\n12345670;annen\r\n", {"1234567|" + QString::fromLatin1(longText.left(50)).trimmed()}, 1, 1},
        {"codes in the table and repeated in the file are skipped", L::Prosjekt, {"300|Fra før"},
         "300;Ny\r\n301;En\r\n301;To\r\n302;Tre\r\n", {"300|Fra før", "301|En", "302|Tre"}, 2, 2},
        {"codes differing only in case are one code", L::Kappost, {"ab|Fra før"}, "AB;Ny\nAc;En\naC;To\n",
         {"ab|Fra før", "Ac|En"}, 1, 2},
        {"ledger accounts: * becomes 5", L::Hovedbokkonto, {}, "12**;Bank\r\n", {"1255|Bank"}, 1, 0},
        {"cost centres keep *", L::Koststed, {}, "12**;Bank\r\n", {"12**|Bank"}, 1, 0},
        {"projects keep *", L::Prosjekt, {}, "12**;Bank\r\n", {"12**|Bank"}, 1, 0},
        {"purposes: * becomes 5, cut to three", L::Formaal, {}, "12**;Bank\r\n", {"125|Bank"}, 1, 0},
        {"budget items keep *", L::Kappost, {}, "12**;Bank\r\n", {"12**|Bank"}, 1, 0},
        {"Windows-1252 with æøå", L::Formaal, {}, "1;\xE6\xF8\xE5 \xC6\xD8\xC5\r\n",
         {QString::fromUtf8("1|æøå ÆØÅ")}, 1, 0},
        {"UTF-8 with æøå and a byte-order mark", L::Formaal, {}, "\xEF\xBB\xBF\xC3\xA6;\xC3\xA6\xC3\xB8\xC3\xA5\r\n",
         {QString::fromUtf8("æ|æøå")}, 1, 0},
        {"each line in its own character set", L::Formaal, {}, "1;Bl\xC3\xB8tkake\r\n2;Bl\xF8tkake\r\n",
         {QString::fromUtf8("1|Bløtkake"), QString::fromUtf8("2|Bløtkake")}, 2, 0},
        {"LF line ends and Ctrl-Z", L::Kappost, {}, "1;a\n2;b\n\x1a" "3;c\n", {"1|a", "2|b"}, 2, 0},
        {"a heading line is a record", L::Prosjekt, {}, "Kode;Tekst\r\n1;a\r\n", {"1|a", "Kode|Tekst"}, 2, 0},
        {"an empty file", L::Prosjekt, {}, "", {}, 0, 0},
    };
}

TEST_P(Import, EachCaseGivesItsRows)
{
    for (const ImportCase &c : importCases()) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < MasterListCount; ++i)
            ASSERT_TRUE(region->database().exec(
                QStringLiteral("DELETE FROM \"%1\"").arg(tbl(masterList(MasterList(i)).table).nameInUse())));
        for (const QString &r : c.existing)
            addRow(c.list, r.section(QLatin1Char('|'), 0, 0), r.section(QLatin1Char('|'), 1));
        int count = 0;
        const SdvImport::Result result = SdvImport::importFile(c.list, write(c.file), count);
        EXPECT_EQ(result.status, SdvImport::Result::Completed);
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_EQ(count, c.stored);
        EXPECT_EQ(rows(c.list), c.after);
        // Only its own table.
        for (int i = 0; i < MasterListCount; ++i) {
            if (MasterList(i) != c.list) {
                EXPECT_EQ(rows(MasterList(i)), QStringList()) << masterList(MasterList(i)).procedure.toStdString();
            }
        }
    }
}

TEST_P(Import, CountsGoOnInTheLedgerAccountAndPurposeListsOnly)
{
    const QString first = write("1;a\n2;b\n3;c\n", QStringLiteral("a.sdv"));
    const QString second = write("4;d\n1;x\n5;e\n", QStringLiteral("b.sdv"));
    for (MasterList list : {MasterList::Hovedbokkonto, MasterList::Formaal, MasterList::Koststed,
                            MasterList::Prosjekt, MasterList::Kappost}) {
        SCOPED_TRACE(masterList(list).procedure.toStdString());
        int count = 0;
        QStringList shown;
        const auto progress = [&](int n) { shown << SdvImport::progressText(n); };
        SdvImport::importFile(list, first, count, progress);
        SdvImport::importFile(list, second, count, progress);
        const bool goesOn = list == MasterList::Hovedbokkonto || list == MasterList::Formaal;
        EXPECT_EQ(count, goesOn ? 5 : 2);
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Lagrer post    3"),
                                      goesOn ? QStringLiteral("Lagrer post    5") : QStringLiteral("Lagrer post    2")}));
    }
    EXPECT_EQ(SdvImport::progressText(12345), QStringLiteral("Lagrer post 12345"));
}

TEST_P(Import, AFileThatCannotBeOpenedIsReportedAndChangesNothing)
{
    const QString missing = dir.filePath(QStringLiteral("finnes-ikke.sdv"));
    region->dialogs()
        .expectMessage(QStringLiteral("Kan ikke åpne: ") + missing + QStringLiteral("|Feil: File Not Found"))
        .expectMessage(QStringLiteral("Kan ikke åpne: ") + dir.path() + QStringLiteral("|Feil: Access Denied"));
    int count = 7;
    EXPECT_EQ(LesInnHovedbokkonto(missing, count).status, SdvImport::Result::NotOpened);
    EXPECT_EQ(LesInnKoststed(dir.path(), count).status, SdvImport::Result::NotOpened);
    // Not even the count of a list that starts at zero changes.
    EXPECT_EQ(count, 7);
}

// A file that is plainly no ".sdv" file is refused before anything is
// stored, with a message naming its first such line. Before, a binary file
// became nonsense accounts, "4100,Komma som skilletegn" the code
// "4100,Kom", a TAB-separated line was stored whole and a code of U+FFFE
// was stored as an empty code.
TEST_P(Import, AFileThatIsNoSdvFileIsRefusedNamingTheLine)
{
    QByteArray binary("1;a\r\n");
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 37 + 11) % 256);
    const struct {
        const char *name;
        QByteArray file;
        QString why;
    } cases[] = {
        {"commas", "4100;Husleie\r\n4100,Komma som skilletegn\r\n", QStringLiteral("Linje 2 har ikke semikolon (;) mellom kode og tekst.")},
        {"tabs", "4100\tTabulator\r\n", QStringLiteral("Linje 1 inneholder et kontrolltegn (kode 9).")},
        {"binary", binary, QStringLiteral("Linje 2 inneholder et kontrolltegn (kode 11).")},
        {"a noncharacter", "1;a\r\n\xEF\xBF\xBE;b\r\n", QStringLiteral("Linje 2 inneholder et ugyldig tegn (U+FFFE).")},
        {"mixed", "1;a\r\n2;\xC3\xB8 \xF8\r\n", QStringLiteral("Linje 2 er verken UTF-8 eller Windows-1252.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.file);
        region->dialogs().expectMessage(QStringLiteral("Kan ikke lese inn: ") + path + QLatin1Char('|') + c.why
                                        + QStringLiteral("|Ingen rader er lagret."));
        int count = 7;
        const SdvImport::Result result = LesInnHovedbokkonto(path, count);
        EXPECT_EQ(result.status, SdvImport::Result::Refused);
        EXPECT_EQ(result.stored, 0);
        EXPECT_EQ(count, 7);
        EXPECT_EQ(rows(MasterList::Hovedbokkonto), QStringList());
    }
    EXPECT_EQ(region->dialogs().pending(), 0);
}

// Only a regular file is opened: a named pipe is refused at once instead of
// waiting for a writer (before, every window froze).
TEST_P(Import, ANamedPipeIsRefusedWithoutWaiting)
{
    const QString fifo = dir.filePath(QStringLiteral("rør.sdv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should anything wait on the pipe after all, a writer ends each wait
    // after a while, so the test fails instead of hanging.
    std::atomic<bool> done = false;
    std::thread unblock([&] {
        for (int i = 0; !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (i >= 50) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    });
    region->dialogs().expectMessage(QStringLiteral("Kan ikke åpne: ") + fifo + QStringLiteral("|Feil: Ikke en vanlig fil"));
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    const SdvImport::Result result = LesInnKappost(fifo, count);
    EXPECT_EQ(result.status, SdvImport::Result::NotOpened);
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(SdvImport::openErrorText(fifo), QStringLiteral("Ikke en vanlig fil"));
    done = true;
    unblock.join();
    EXPECT_EQ(region->dialogs().pending(), 0);
}

TEST_P(Import, AReadOnlyFileImports)
{
    const QString path = write("1;a\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    int count = 0;
    EXPECT_EQ(LesInnKappost(path, count).status, SdvImport::Result::Completed);
    EXPECT_EQ(rows(MasterList::Kappost), QStringList{"1|a"});
}

TEST_P(Import, AFailureMidFileKeepsTheSavedChunksAndSaysHowMany)
{
    // The row after two full chunks and a few more cannot be written.
    QByteArray file;
    const int total = 2 * SdvImport::ChunkRows + 50;
    for (int i = 1; i <= total; ++i)
        file += QByteArray::number(100000 + i) + ";t\r\n";
    const QString failing = QString::number(100000 + 2 * SdvImport::ChunkRows + 10);
    QString error;
    ASSERT_TRUE(region->database().failWrites(tbl(TableId::Konto_Koststed).nameInUse(), QStringLiteral("INSERT"),
                                              QStringLiteral("NEW.\"KOSTSTED\" = '%1'").arg(failing), &error))
        << error.toStdString();
    region->dialogs().expectMessageContaining(
        QStringLiteral("Innlesingen ble avbrutt!|Lagrede poster: %1|Feil: ").arg(2 * SdvImport::ChunkRows));
    int count = 0;
    int lastShown = 0;
    const SdvImport::Result result = LesInnKoststed(write(file), count, [&](int n) { lastShown = n; });
    EXPECT_EQ(result.status, SdvImport::Result::Stopped);
    EXPECT_EQ(result.stored, 2 * SdvImport::ChunkRows);
    EXPECT_EQ(count, 2 * SdvImport::ChunkRows);
    EXPECT_EQ(lastShown, 2 * SdvImport::ChunkRows);
    EXPECT_EQ(tbl(TableId::Konto_Koststed).count(), 2 * SdvImport::ChunkRows);
}

PV_ON_BOTH_DATABASES(Import);

} // namespace
