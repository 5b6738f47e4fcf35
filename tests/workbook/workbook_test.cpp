// Workbook files from a grid: cell addresses, the .xlsx and .xls writers read
// back by an independent reader, and the replacement of an existing file.
#include "platform/workbook/grid.h"
#include "platform/workbook/workbookfile.h"
#include "readback.h"
#include "support/fulldisk.h"
#include "support/testsupport.h"
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
using TestSupport::FullDisk;

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

const char *suffix(WorkbookFormat f) { return f == WorkbookFormat::Xlsx ? ".xlsx" : ".xls"; }

} // namespace

TEST(CellAddress, IsRowAndColumnInDecimalDigits)
{
    const struct {
        int row, column;
        const char *address;
    } cases[] = {{12, 3, "R12C3"}, {1, 10, "R1C10"}, {1, 1, "R1C1"}, {9999, 9999, "R9999C9999"}, {65536, 256, "R65536C256"}};
    for (const auto &c : cases) {
        EXPECT_EQ(CelleRC(c.row, c.column), QString::fromLatin1(c.address));
        int r = 0, k = 0;
        ASSERT_TRUE(parseCellAddress(QString::fromLatin1(c.address), &r, &k)) << c.address;
        EXPECT_EQ(r, c.row);
        EXPECT_EQ(k, c.column);
    }
    for (const char *bad : {"R0C1", "R1C0", "R01C1", "r1c1", "R1", "C1", "A1", "R1C", "RC1", "R-1C1", "R1C1 ", " R1C1", "R1X2"}) {
        int r = 0, k = 0;
        EXPECT_FALSE(parseCellAddress(QString::fromLatin1(bad), &r, &k)) << bad;
    }
}

TEST(WorkbookGrid, KeepsCellsInRowOrderAndLeavesBlankTextsEmpty)
{
    Grid g;
    EXPECT_TRUE(g.setText(CelleRC(2, 1), QStringLiteral("b")));
    EXPECT_TRUE(g.setNumber(CelleRC(1, 5), 1.5, NumberFormat::Decimal2, QStringLiteral("1,50")));
    EXPECT_TRUE(g.setText(CelleRC(1, 2), QStringLiteral("  a ")));
    EXPECT_TRUE(g.setText(CelleRC(3, 1), QStringLiteral("        ")));   // a blank amount: no cell
    EXPECT_FALSE(g.setText(QStringLiteral("A1"), QStringLiteral("x")));
    ASSERT_EQ(g.cellCount(), 3);
    EXPECT_EQ(g.cells().begin()->first, (Grid::Position{1, 2}));
    EXPECT_EQ(g.text(QStringLiteral("R1C2")), QStringLiteral("  a "));
    EXPECT_EQ(g.text(QStringLiteral("R1C5")), QStringLiteral("1,50"));
    EXPECT_EQ(g.lastRow(), 2);
    EXPECT_EQ(g.lastColumn(), 5);
    // Blanking a cell empties it again.
    EXPECT_TRUE(g.setText(CelleRC(2, 1), QString()));
    EXPECT_EQ(g.cell(2, 1), nullptr);
    EXPECT_EQ(g.lastRow(), 1);
}

class WorkbookFile : public ::testing::TestWithParam<WorkbookFormat> {
protected:
    void SetUp() override
    {
        if (!Readback::available())
            GTEST_FAIL() << "python3 is needed to read the workbooks back";
    }
    QString path(const QString &name) const { return dir.filePath(name + QLatin1String(suffix(GetParam()))); }
    QTemporaryDir dir;
};

// Text of every kind, numbers in the three formats, the far corners of a
// .xls sheet, and enough long strings, narrow and wide, to run the shared
// strings over many records at every kind of boundary.
namespace {
// farCorner: a cell in the last row and column of a .xls sheet.
Grid variedGrid(bool farCorner = true)
{
    Grid g;
    g.setText(CelleRC(1, 1), QStringLiteral("Foreløpig kassadagbok sortert på løpenummer"));
    g.setText(CelleRC(1, 2), QStringLiteral("ÆØÅ æøå – € Ω"));                  // beyond Latin-1
    g.setText(CelleRC(2, 1), QStringLiteral("   1234,50"));                          // padding kept
    g.setText(CelleRC(2, 2), QStringLiteral("0855    "));
    g.setText(CelleRC(2, 3), QStringLiteral("0855    "));                            // a shared string again
    g.setText(CelleRC(2, 4), QStringLiteral("<&\"'> \t"));
    g.setNumber(CelleRC(3, 1), 1234.5, NumberFormat::Grouped2, QStringLiteral("   1.234,50"));
    g.setNumber(CelleRC(3, 2), -999999999.99, NumberFormat::Decimal2, QStringLiteral("-999999999,99"));
    g.setNumber(CelleRC(3, 3), 0.01, NumberFormat::General, QStringLiteral("0,01"));
    g.setNumber(CelleRC(3, 4), -0.05, NumberFormat::Grouped2, QStringLiteral("      -0,05"));
    g.setText(CelleRC(9999, 10), QStringLiteral("R9999C10"));
    if (farCorner)
        g.setText(CelleRC(65536, 256), QStringLiteral("the last cell of a .xls sheet"));
    for (int i = 0; i < 600; ++i) {
        const QChar c = i % 3 == 0 ? QChar(0x03A9) : QChar(u'a' + i % 26);
        g.setText(100 + i, 1 + i % 7, QString(37 + (i * 53) % 260, c) + QString::number(i));
    }
    return g;
}

// The other readers' cross-check of a saved workbook, run with Debian's
// own interpreter (which sees Debian's Python packages): skips the test
// when none of them is installed (exit status 77).
void crossCheck(const QString &file)
{
    const QString debianPython = QStringLiteral("/usr/bin/python3");
    QProcess p;
    p.start(QFile::exists(debianPython) ? debianPython : QStringLiteral("python3"),
            {QStringLiteral(PV_CROSSCHECK_SCRIPT), file});
    ASSERT_TRUE(TestSupport::processEnded(p, QStringLiteral("the other readers' cross-check of ") + file));
    if (p.exitCode() == 77)
        GTEST_SKIP() << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}
}

TEST_P(WorkbookFile, HoldsEveryCellAsWritten)
{
    const Grid g = variedGrid();
    const QString file = path(QStringLiteral("celler"));
    QString error;
    ASSERT_TRUE(saveWorkbook(g, file, GetParam(), &error)) << error.toStdString();
    PV_EXPECT_WORKBOOK_HOLDS(file, g);
}

TEST_P(WorkbookFile, AnEmptyGridGivesAnEmptySheet)
{
    const QString file = path(QStringLiteral("tom"));
    QString error;
    ASSERT_TRUE(saveWorkbook(Grid(), file, GetParam(), &error)) << error.toStdString();
    PV_EXPECT_WORKBOOK_HOLDS(file, Grid());
}

TEST_P(WorkbookFile, ReplacesAnExistingFileOnlyWithACompleteOne)
{
    const QString file = path(QStringLiteral("bok"));
    ASSERT_TRUE(writeFile(file, "the workbook before"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);

    // Too many rows for the format: nothing replaces the old file, and no
    // temporary file is left behind.
    Grid tooLarge;
    tooLarge.setText(maxRows(GetParam()) + 1, 1, QStringLiteral("x"));
    QString error;
    EXPECT_FALSE(saveWorkbook(tooLarge, file, GetParam(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("rader"))) << error.toStdString();
    EXPECT_EQ(contents(file), QByteArray("the workbook before"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    Grid g;
    g.setText(1, 1, QStringLiteral("ny"));
    ASSERT_TRUE(saveWorkbook(g, file, GetParam(), &error)) << error.toStdString();
    PV_EXPECT_WORKBOOK_HOLDS(file, g);
    EXPECT_EQ(modeOf(file), mode_t(0640)) << "a replaced workbook keeps its permissions";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A directory that does not exist: reported, nothing made.
    EXPECT_FALSE(saveWorkbook(g, dir.filePath(QStringLiteral("mangler/bok.xls")), GetParam(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A full disk (a small file system, the file-size limit), with a workbook
// smaller than a write buffer: false with the reason, the earlier workbook
// kept, no other file left.
TEST_P(WorkbookFile, AFullDiskKeepsTheEarlierWorkbook)
{
    Grid g;
    for (int r = 1; r <= 40; ++r)
        g.setText(r, 1, QStringLiteral("Kassebeholdning rad %1 ").arg(r).repeated(4));
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        const QString file = disk.filePath(QStringLiteral("Kassebeholdning 2016-03") + QLatin1String(suffix(GetParam())));
        ASSERT_TRUE(writeFile(file, "the workbook before"));
        for (const qint64 bytesFree : {qint64(4096), qint64(0)}) {
            SCOPED_TRACE(bytesFree);
            ASSERT_TRUE(disk.fill(bytesFree));
            QString error;
            const bool saved = saveWorkbook(g, file, GetParam(), &error);
            disk.release();
            EXPECT_FALSE(saved);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(contents(file), QByteArray("the workbook before"));
            EXPECT_EQ(disk.files(), QStringList{QFileInfo(file).fileName()});
        }
        // The same workbook fits with room again, and is under a write buffer.
        QString error;
        ASSERT_TRUE(saveWorkbook(g, file, GetParam(), &error)) << error.toStdString();
        EXPECT_LT(QFileInfo(file).size(), 16384);
        EXPECT_GT(QFileInfo(file).size(), 4096);
    }
}

TEST_P(WorkbookFile, ANewFileGetsTheUmaskPermissions)
{
    const mode_t old = ::umask(027);
    Grid g;
    g.setText(1, 1, QStringLiteral("x"));
    const QString file = path(QStringLiteral("ny"));
    QString error;
    const bool ok = saveWorkbook(g, file, GetParam(), &error);
    ::umask(old);
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(modeOf(file), mode_t(0640));
}

INSTANTIATE_TEST_SUITE_P(Formats, WorkbookFile, ::testing::Values(WorkbookFormat::Xlsx, WorkbookFormat::Xls),
                         [](const auto &info) { return info.param == WorkbookFormat::Xlsx ? "xlsx" : "xls"; });

TEST(XlsWorkbook, ALargeWorkbookListsItsFatSectorsBeyondTheHeader)
{
    // About 9 MB: more FAT sectors than the compound file's header can name,
    // so the rest are listed in DIFAT sectors.
    Grid g;
    for (int r = 1; r <= 60000; ++r)
        g.setText(r, 1, QString::number(r).rightJustified(150, u'x'));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stor.xls"));
    QString error;
    ASSERT_TRUE(saveWorkbook(g, file, WorkbookFormat::Xls, &error)) << error.toStdString();
    ASSERT_GT(QFileInfo(file).size(), 109LL * 128 * 512);
    PV_EXPECT_WORKBOOK_HOLDS(file, g);
}

TEST(XlsWorkbook, AShortStreamIsPaddedOutOfTheMiniStream)
{
    QString error;
    Grid g;
    g.setText(1, 1, QStringLiteral("x"));
    const auto bytes = xlsWorkbookBytes(g, &error);
    ASSERT_TRUE(bytes.has_value());
    // Header, 4096 bytes of stream, one directory and one FAT sector.
    EXPECT_EQ(bytes->size(), 512 + 4096 + 512 + 512);
}

// Texts with characters outside the Basic Multilingual Plane (two UTF-16
// halves each) long enough to run over several records of the shared
// strings, each starting at another offset, so record ends fall on every
// position of such a character: no character is split, and both our reader
// and Debian's xlrd (when installed) read every text back whole.
TEST(XlsWorkbook, ACharacterOutsideTheBasicPlaneIsNeverSplitAcrossRecords)
{
    Grid g;
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");   // U+1F600
    for (int prefix = 0; prefix < 8; ++prefix)
        g.setText(1 + prefix, 1, QString(prefix, QLatin1Char('a')) + smiley.repeated(2100 + 7 * prefix) + QStringLiteral("æ"));
    g.setText(10, 1, smiley);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tegn.xls"));
    QString error;
    ASSERT_TRUE(saveWorkbook(g, file, WorkbookFormat::Xls, &error)) << error.toStdString();
    PV_EXPECT_WORKBOOK_HOLDS(file, g);
    crossCheck(file);
}

// Two more readers when they are installed: Debian's xlrd (.xls) and openpyxl
// (.xlsx) find the same cells, values and formats as our reader.
TEST_P(WorkbookFile, OtherReadersAgreeWhenInstalled)
{
    // Without the far corner: these readers walk every position of the
    // sheet's rectangle.
    const Grid g = variedGrid(false);
    const QString file = path(QStringLiteral("andre"));
    QString error;
    ASSERT_TRUE(saveWorkbook(g, file, GetParam(), &error)) << error.toStdString();
    crossCheck(file);
}

// A second, unrelated reader when one is installed: the office suite's
// converter turns each workbook into CSV.
TEST(WorkbookFile, OfficeConverterOpensBothFormatsWhenInstalled)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "no office suite installed";
    QTemporaryDir dir;
    Grid g;
    g.setText(1, 1, QStringLiteral("Kassebeholdning"));
    g.setNumber(2, 2, 1234.5, NumberFormat::Decimal2, QStringLiteral("1234,50"));
    for (WorkbookFormat f : {WorkbookFormat::Xlsx, WorkbookFormat::Xls}) {
        const QString file = dir.filePath(QStringLiteral("bok") + QLatin1String(suffix(f)));
        QString error;
        ASSERT_TRUE(saveWorkbook(g, file, f, &error)) << error.toStdString();
        const QString out = dir.filePath(QStringLiteral("csv-") + QLatin1String(suffix(f) + 1));
        QProcess p;
        p.start(office, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                         QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), out, file});
        ASSERT_TRUE(TestSupport::processEnded(p, QStringLiteral("the office suite's conversion of ") + file));
        const QByteArray csv = contents(out + QStringLiteral("/bok.csv"));
        EXPECT_TRUE(csv.contains("Kassebeholdning")) << csv.constData();
        EXPECT_TRUE(csv.contains("1234.5")) << csv.constData();
    }
}
