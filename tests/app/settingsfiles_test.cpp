#include "app/globals.h"
#include "app/settingsfiles.h"
#include "platform/profilefile.h"
#include "support/fulldisk.h"
#include "support/recordingshell.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetGlobals();
        SettingsFiles::setDefaultPrinterFunction([] { return QStringLiteral("Standardskriver"); });
    }
    void TearDown() override
    {
        SettingsFiles::setDefaultPrinterFunction({});
        resetGlobals();
    }
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
    QString subdir(const QString &name) const
    {
        QDir(dir.path()).mkpath(name);
        return path(name);
    }

    QTemporaryDir dir;
    // The desktop: which programs are installed.
    TestSupport::RecordingShell shell;
    ShellScope shellScope{shell};
};

} // namespace

TEST(SettingsFilesDollar, RuleTable)
{
    const QString longTail = QStringLiteral("/") + QString(300, u'x') + QStringLiteral("/slutt");
    struct Case {
        QString stored;
        QString temp;
        QString effective;
        bool needsTemp;
    } cases[] = {
        {"/data/kasse", "", "/data/kasse", false},
        {"/data/kasse", "Ola", "/data/kasse", false},
        {"C:\\Temp\\$\\Kasse", "Ola", "C:\\Temp\\Ola\\Kasse", false},
        {"/tmp/$/kasse", "Ola   ", "/tmp/Ola/kasse", false},     // trailing spaces of the option dropped
        {"/tmp/$/kasse", "  Ola", "/tmp/  Ola/kasse", false},    // leading ones kept
        {"/tmp/$/kasse", "", "/tmp//kasse", true},
        {"/tmp/$/kasse", "   ", "/tmp//kasse", true},
        {"$", "ola", "ola", false},
        {"/a/$/b/$/c", "X", "/a/X/b/$/c", false},                // only the first "$"
        {"/a/$" + longTail, "X", "/a/X" + longTail, false},      // nothing cut at 200
        {"", "X", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.stored + " | " + c.temp));
        EXPECT_EQ(SettingsFiles::applyTempOption(c.stored, c.temp), c.effective);
        EXPECT_EQ(SettingsFiles::needsTempOption(c.stored, c.temp), c.needsTemp);
    }
}

TEST(SettingsFilesPaths, JoinWithSlash)
{
    EXPECT_EQ(SettingsFiles::joinPath("/data/kasse", "Pollendravikt.ini"), "/data/kasse/Pollendravikt.ini");
    EXPECT_EQ(SettingsFiles::joinPath("/data/kasse/", "Pollendravikt.ini"), "/data/kasse/Pollendravikt.ini");
    EXPECT_EQ(SettingsFiles::joinPath("/data/kasse   ", "Pollendravikt.ini"), "/data/kasse/Pollendravikt.ini");
    EXPECT_EQ(SettingsFiles::joinPath("C:\\Temp\\$", "Pollendravikt.ini"), "C:\\Temp\\$/Pollendravikt.ini");
}

TEST(Globals, FitCutsToWidthAndDropsTrailingSpaces)
{
    EXPECT_EQ(Glo::fit("ABCDEFGHIJKL", GloWidth::IDENT), "ABCDEFGHIJ");
    EXPECT_EQ(Glo::fit("OLA   ", GloWidth::IDENT), "OLA");
    EXPECT_EQ(Glo::fit("12345 7", GloWidth::KAPPOST), "12345");
    EXPECT_EQ(Glo::fit("   ", GloWidth::KAPPOST), "");
}

TEST_F(SettingsFilesTest, StartValues)
{
    glo().KOPIER = "3";
    SettingsFiles::setStartValues(dir.path(), "Ola  ");
    EXPECT_EQ(glo().STARTKATALOG, dir.path());
    EXPECT_EQ(glo().TEMP_PARAMETER, "Ola");
    EXPECT_EQ(glo().KOPIER, "1");
    EXPECT_EQ(SettingsFiles::sharedFilePath(), dir.path() + "/Pollendravikt.ini");
}

TEST_F(SettingsFilesTest, MissingSharedFileGivesStartDirectoryAndBlanks)
{
    SettingsFiles::setStartValues(dir.path(), "");
    glo().WORDFILE = "left over";
    QStringList checked;
    const auto result = SettingsFiles::readShared([&](const QString &d) {
        checked << d;
        return true;
    });
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.message().isEmpty());
    EXPECT_EQ(glo().TEMP_KATALOG_INI, dir.path());
    EXPECT_EQ(glo().TEMP_KATALOG, dir.path());
    EXPECT_EQ(glo().TEMP_KATALOG_DOKUMENTER_INI, dir.path());
    EXPECT_EQ(glo().TEMP_KATALOG_DOKUMENTER, dir.path());
    EXPECT_EQ(glo().IniFileName, dir.path() + "/Pollendravikt.ini");
    EXPECT_EQ(checked, QStringList({dir.path(), dir.path()}));
    EXPECT_EQ(glo().WORDFILE, "");
    EXPECT_EQ(glo().EXCELFILE, "");
    EXPECT_EQ(glo().RAPPORT_KVITTERING, "");
    EXPECT_EQ(glo().RAPPORT_TELLELISTE, "");
    EXPECT_EQ(glo().RAPPORT_PERIODEAVSLUTNING, "");
    EXPECT_FALSE(QFile::exists(SettingsFiles::sharedFilePath())) << "reading never creates the file";
}

TEST_F(SettingsFilesTest, SharedFileValuesAndDollarWithTemp)
{
    subdir("Ola/kasse");
    subdir("Ola/dok");
    writeFile(path("Pollendravikt.ini"),
              ("[system]\n"
               "temp_katalog=" + dir.path() + "/$/kasse\n"
               "Temp_katalog_dokumenter=" + dir.path() + "/$/dok\n"
               "WordFile=/usr/bin/lowriter\n"
               "ExcelFile=/usr/bin/localc\n"
               "[Rapport]\n"
               "Rapport_Kvittering=Kvittering\n"
               "Rapport_Telleliste=Telleliste\n"
               "Rapport_Periodeavslutning=" + QString(100, u'P') + "\n")
                  .toUtf8());
    SettingsFiles::setStartValues(dir.path(), "Ola");
    QStringList checked;
    const auto result = SettingsFiles::readShared([&](const QString &d) {
        checked << d;
        return QFileInfo(d).isDir();
    });
    ASSERT_TRUE(result.ok()) << qPrintable(result.message());
    EXPECT_EQ(glo().TEMP_KATALOG_INI, dir.path() + "/$/kasse");
    EXPECT_EQ(glo().TEMP_KATALOG, dir.path() + "/Ola/kasse");
    EXPECT_EQ(glo().TEMP_KATALOG_DOKUMENTER_INI, dir.path() + "/$/dok");
    EXPECT_EQ(glo().TEMP_KATALOG_DOKUMENTER, dir.path() + "/Ola/dok");
    // The list-format name keeps the "$"; nothing is made from it.
    EXPECT_EQ(glo().IniFileName, dir.path() + "/$/kasse/Pollendravikt.ini");
    EXPECT_FALSE(QFileInfo::exists(path("$")));
    EXPECT_EQ(checked, QStringList({dir.path() + "/Ola/kasse", dir.path() + "/Ola/dok"}));
    EXPECT_EQ(glo().WORDFILE, "/usr/bin/lowriter");
    EXPECT_EQ(glo().EXCELFILE, "/usr/bin/localc");
    EXPECT_EQ(glo().RAPPORT_KVITTERING, "Kvittering");
    EXPECT_EQ(glo().RAPPORT_TELLELISTE, "Telleliste");
    EXPECT_EQ(glo().RAPPORT_PERIODEAVSLUTNING, QString(80, u'P'));
}

// No spreadsheet program set: the desktop's opener where one is installed,
// so a written workbook opens in the desktop's spreadsheet program; one
// that is set stays.
TEST_F(SettingsFilesTest, SpreadsheetProgramDefaultsToTheDesktopOpener)
{
    SettingsFiles::setStartValues(dir.path(), "");
    const struct {
        QByteArray content;
        bool opener;
        const char *excelfile;
    } cases[] = {
        {"", true, "/usr/bin/xdg-open"},
        {"[System]\nExcelFile=\n", true, "/usr/bin/xdg-open"},
        {"[System]\nExcelFile=   \n", true, "/usr/bin/xdg-open"},
        {"", false, ""},
        {"[System]\nExcelFile=/usr/bin/localc\n", true, "/usr/bin/localc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.constData());
        QFile::remove(path("Pollendravikt.ini"));
        if (!c.content.isEmpty())
            writeFile(path("Pollendravikt.ini"), c.content);
        shell.programs = c.opener ? QStringList{"xdg-open"} : QStringList{};
        ASSERT_TRUE(SettingsFiles::readShared({}).ok());
        EXPECT_EQ(glo().EXCELFILE, c.excelfile);
    }
}

TEST_F(SettingsFilesTest, SharedFileStops)
{
    struct Case {
        const char *name;
        QString tempKatalog;
        QString dokKatalog;
        QString option;
        bool checkPasses;
        SettingsFiles::SharedReadResult::Status status;
        SettingsFiles::SharedReadResult::Directory directory;
        QString message;
        int checks;
    };
    using R = SettingsFiles::SharedReadResult;
    const QString d = dir.path();
    const Case cases[] = {
        {"dollar in temp dir, no option", d + "/$/k", d, "", true, R::NeedsTempOption, R::TempDirectory,
         "Det er angitt $ som del av \"sti\" for katalog i bildet \"Innstillinger\".| Det må derfor angis en "
         "katalogreferanse som parameter (Temp=[ref]) ved oppstart!",
         0},
        {"dollar in document dir, no option", d, d + "/$/k", "", true, R::NeedsTempOption, R::DocumentDirectory,
         "Det må angis en katalogreferanse som parameter!", 1},
        {"temp dir check fails", d + "/$/k", d, "Kari", false, R::DirectoryCheckFailed, R::TempDirectory,
         "Kan ikke opprette temporær katalog: " + d + "/Kari/k!", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetGlobals();
        writeFile(path("Pollendravikt.ini"), ("[System]\nTemp_katalog=" + c.tempKatalog +
                                              "\nTemp_katalog_dokumenter=" + c.dokKatalog +
                                              "\nWordFile=/usr/bin/lowriter\n")
                                                 .toUtf8());
        SettingsFiles::setStartValues(d, c.option);
        int checks = 0;
        const auto result = SettingsFiles::readShared([&](const QString &) {
            ++checks;
            return c.checkPasses;
        });
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.directory, c.directory);
        EXPECT_EQ(result.message(), c.message);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(glo().WORDFILE, "") << "a stop reads nothing after it";
    }
}

TEST_F(SettingsFilesTest, BlankStoredDirectoryFailsItsCheck)
{
    writeFile(path("Pollendravikt.ini"), "[System]\nTemp_katalog=\n");
    SettingsFiles::setStartValues(dir.path(), "");
    const auto result = SettingsFiles::readShared([](const QString &d) { return !d.isEmpty() && QFileInfo(d).isDir(); });
    EXPECT_EQ(result.status, SettingsFiles::SharedReadResult::DirectoryCheckFailed);
    EXPECT_EQ(result.message(), "Kan ikke opprette temporær katalog: !");
}

TEST_F(SettingsFilesTest, VersionText)
{
    SettingsFiles::setVersion();
    EXPECT_EQ(glo().VERSJON, "2.20 - 26.04.16");
}

TEST_F(SettingsFilesTest, LocalFileValues)
{
    glo().TEMP_KATALOG = dir.path();
    writeFile(path("Pollendravikt.ini"), "[System]\n"
                                         "PrinterDevice=Skriver A\n"
                                         "PrinterDevice_Kvittering=Kvitteringsskriver\n"
                                         "Periode=7\n"
                                         "Auto_ny_Post=1\n"
                                         "Kappost=1234567\n"
                                         "Xlsx=1\n"
                                         "Versjon=1.00\n"
                                         "Region_nr=ZZ\n"
                                         "Datasett=Annet\n"
                                         "[RAPPORT]\n"
                                         "Forhandsvisning=1\n");
    SettingsFiles::readLocal(QDate(2024, 3, 15));
    EXPECT_EQ(glo().FORHANDSVISNING, 1);
    EXPECT_EQ(glo().AUTO_NY_POST, 1);
    EXPECT_EQ(glo().PRINTERDEVICE, "Skriver A");
    EXPECT_EQ(glo().PRINTERDEVICE_KVITTERING, "Kvitteringsskriver");
    EXPECT_EQ(glo().AAR, "2024");
    EXPECT_EQ(glo().PERIODE, 7);
    EXPECT_EQ(glo().KAPPOST, "123456");
    EXPECT_EQ(glo().XLSX, 1);
    // Versjon, Region_nr and Datasett are written but never read.
    EXPECT_EQ(glo().VERSJON, "");
    EXPECT_EQ(glo().REGION_NR, "");
    EXPECT_EQ(glo().DATASETT, "");
}

// The station's report writer comes from the local file; the close-down
// leaves the keys as the administrator wrote them.
TEST_F(SettingsFilesTest, ReportWriterProgramsComeFromTheLocalFile)
{
    glo().TEMP_KATALOG = dir.path();
    writeFile(path("Pollendravikt.ini"), "[RAPPORT]\n"
                                         "Forhandsvisning=1\n"
                                         "RappGenRunFile=/opt/rapport/bin/kjor  \n"
                                         "RappGenFile=/opt/rapport/bin/design\n"
                                         "StandardRapportFile=/srv/rapporter/standard.txr\n");
    SettingsFiles::readLocal(QDate(2024, 3, 15));
    EXPECT_EQ(glo().RAPPGENRUNFILE, "/opt/rapport/bin/kjor");
    EXPECT_EQ(glo().RAPPGENFILE, "/opt/rapport/bin/design");
    EXPECT_EQ(glo().STANDARDRAPPORTFILE, "/srv/rapporter/standard.txr");

    ASSERT_TRUE(SettingsFiles::writeLocal("QX", "Kontor"));
    EXPECT_EQ(ProfileFile::read(path("Pollendravikt.ini"), "RAPPORT", "RappGenRunFile"), "/opt/rapport/bin/kjor");
    EXPECT_EQ(ProfileFile::read(path("Pollendravikt.ini"), "RAPPORT", "StandardRapportFile"),
              "/srv/rapporter/standard.txr");

    // Missing keys: blank, as the globals start.
    QFile::remove(path("Pollendravikt.ini"));
    SettingsFiles::readLocal(QDate(2024, 3, 15));
    EXPECT_EQ(glo().RAPPGENRUNFILE, "");
    EXPECT_EQ(glo().RAPPGENFILE, "");
    EXPECT_EQ(glo().STANDARDRAPPORTFILE, "");
}

TEST_F(SettingsFilesTest, LocalPeriodDefaultsToCurrentMonth)
{
    glo().TEMP_KATALOG = dir.path();
    const QDate today(2024, 11, 2);
    const struct {
        QByteArray content;
        qint16 periode;
    } cases[] = {
        {"", 11},                             // no file
        {"[System]\nPeriode=0\n", 11},
        {"[System]\nPeriode=\n", 11},
        {"[System]\nPeriode=70000\n", 11},    // does not fit: not wrapped
        {"[System]\nPeriode=-2\n", 11},
        {"[System]\nPeriode=3\n", 3},
        {"[System]\nPeriode=13\n", 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.constData());
        QFile::remove(path("Pollendravikt.ini"));
        if (!c.content.isEmpty())
            writeFile(path("Pollendravikt.ini"), c.content);
        SettingsFiles::readLocal(today);
        EXPECT_EQ(glo().PERIODE, c.periode);
    }
}

TEST_F(SettingsFilesTest, MissingPrinterGivesDefaultAndIsWrittenBack)
{
    glo().TEMP_KATALOG = dir.path();
    writeFile(path("Pollendravikt.ini"), "[System]\nPrinterDevice_Kvittering=\n");
    SettingsFiles::readLocal(QDate(2024, 1, 1));
    EXPECT_EQ(glo().PRINTERDEVICE, "Standardskriver");
    EXPECT_EQ(glo().PRINTERDEVICE_KVITTERING, "Standardskriver");

    ASSERT_TRUE(SettingsFiles::writeLocal("QX", "Kontor"));
    EXPECT_EQ(ProfileFile::read(path("Pollendravikt.ini"), "System", "PrinterDevice"), "Standardskriver");
    EXPECT_EQ(ProfileFile::read(path("Pollendravikt.ini"), "System", "PrinterDevice_Kvittering"), "Standardskriver");
}

TEST_F(SettingsFilesTest, LocalWriteOrderAndValues)
{
    glo().TEMP_KATALOG = dir.path();
    SettingsFiles::readLocal(QDate(2024, 5, 1));
    SettingsFiles::setVersion();
    glo().PRINTERDEVICE = "Skriver A";
    glo().PRINTERDEVICE_KVITTERING = "Skriver B";
    glo().PERIODE = 4;
    glo().AUTO_NY_POST = 1;
    glo().KAPPOST = "K1";
    glo().FORHANDSVISNING = 1;
    glo().XLSX = 1;
    ASSERT_TRUE(SettingsFiles::writeLocal("QXY", "Kontoret"));
    EXPECT_EQ(fileLines(path("Pollendravikt.ini")), QStringList({
                                                        "[System]",
                                                        "Region_nr=QX",
                                                        "Datasett=Kontoret",
                                                        "PrinterDevice=Skriver A",
                                                        "PrinterDevice_Kvittering=Skriver B",
                                                        "Periode=4",
                                                        "Auto_ny_Post=1",
                                                        "Kappost=K1",
                                                        "Versjon=2.20 - 26.04.16",
                                                        "Xlsx=1",
                                                        "[RAPPORT]",
                                                        "Forhandsvisning=1",
                                                    }));
}

TEST_F(SettingsFilesTest, LocalFileStaysWhereItWasRead)
{
    const QString first = subdir("first");
    const QString second = subdir("second");
    glo().TEMP_KATALOG = first;
    SettingsFiles::readLocal(QDate(2024, 5, 1));
    glo().TEMP_KATALOG = second;   // the local settings window changes it
    EXPECT_EQ(SettingsFiles::localFilePath(), first + "/Pollendravikt.ini");
    ASSERT_TRUE(SettingsFiles::writeLocal("QX", "D"));
    EXPECT_TRUE(QFile::exists(first + "/Pollendravikt.ini"));
    EXPECT_FALSE(QFile::exists(second + "/Pollendravikt.ini"));
}

TEST_F(SettingsFilesTest, LocalFileNeverReadIsNotWritten)
{
    glo().TEMP_KATALOG = dir.path();
    writeFile(path("Pollendravikt.ini"), "[System]\nPrinterDevice=Min skriver\n");
    EXPECT_TRUE(SettingsFiles::writeLocal("QX", "D"));
    EXPECT_EQ(ProfileFile::read(path("Pollendravikt.ini"), "System", "PrinterDevice"), "Min skriver");
    EXPECT_EQ(ProfileFile::read(path("Pollendravikt.ini"), "System", "Region_nr", "none"), "none");
}

TEST_F(SettingsFilesTest, SharedWriteOrderAtLevelFour)
{
    SettingsFiles::setStartValues(dir.path(), "");
    glo().TEMP_KATALOG_INI = "/tmp/$/k";
    glo().TEMP_KATALOG = "/tmp/Ola/k";
    glo().TEMP_KATALOG_DOKUMENTER_INI = "/tmp/dok";
    glo().WORDFILE = "/usr/bin/lowriter";
    glo().EXCELFILE = "/usr/bin/localc";
    glo().RAPPORT_KVITTERING = "Kv";
    glo().RAPPORT_TELLELISTE = "Tl";
    glo().RAPPORT_PERIODEAVSLUTNING = "Pa";
    ASSERT_TRUE(SettingsFiles::writeShared(4));
    EXPECT_EQ(fileLines(path("Pollendravikt.ini")), QStringList({
                                                        "[System]",
                                                        "Temp_katalog=/tmp/$/k",
                                                        "Temp_katalog_dokumenter=/tmp/dok",
                                                        "WordFile=/usr/bin/lowriter",
                                                        "ExcelFile=/usr/bin/localc",
                                                        "[RAPPORT]",
                                                        "Rapport_Kvittering=Kv",
                                                        "Rapport_Telleliste=Tl",
                                                        "Rapport_Periodeavslutning=Pa",
                                                    }));
}

TEST_F(SettingsFilesTest, BelowLevelFourNeverChangesTheSharedFile)
{
    SettingsFiles::setStartValues(dir.path(), "");
    glo().WORDFILE = "/usr/bin/annet";
    for (int level : {0, 1, 2, 3}) {
        SCOPED_TRACE(level);
        QFile::remove(path("Pollendravikt.ini"));
        EXPECT_TRUE(SettingsFiles::writeShared(quint8(level)));
        EXPECT_FALSE(QFile::exists(path("Pollendravikt.ini")));
    }
    const QByteArray before = "[System]\nWordFile=/usr/bin/lowriter\n";
    writeFile(path("Pollendravikt.ini"), before);
    EXPECT_TRUE(SettingsFiles::writeShared(3));
    QFile f(path("Pollendravikt.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(SettingsFilesTest, SharedAndLocalInTheSameFileKeepEachOthersKeys)
{
    // Temporary directory = start directory: one file holds both.
    SettingsFiles::setStartValues(dir.path(), "");
    ASSERT_TRUE(SettingsFiles::readShared({}).ok());
    ASSERT_EQ(SettingsFiles::localFilePath(), SettingsFiles::sharedFilePath());
    SettingsFiles::readLocal(QDate(2024, 6, 1));
    SettingsFiles::setVersion();
    glo().WORDFILE = "/usr/bin/lowriter";
    glo().RAPPORT_KVITTERING = "Kv";
    glo().PRINTERDEVICE = "Skriver A";
    glo().PERIODE = 9;
    glo().FORHANDSVISNING = 1;
    ASSERT_TRUE(SettingsFiles::writeShared(5));
    ASSERT_TRUE(SettingsFiles::writeLocal("QX", "D"));
    // A second close-down over the same file changes nothing of the other's.
    ASSERT_TRUE(SettingsFiles::writeShared(5));

    resetGlobals();
    SettingsFiles::setStartValues(dir.path(), "");
    ASSERT_TRUE(SettingsFiles::readShared({}).ok());
    SettingsFiles::readLocal(QDate(2024, 6, 1));
    EXPECT_EQ(glo().TEMP_KATALOG_INI, dir.path());
    EXPECT_EQ(glo().WORDFILE, "/usr/bin/lowriter");
    EXPECT_EQ(glo().RAPPORT_KVITTERING, "Kv");
    EXPECT_EQ(glo().PRINTERDEVICE, "Skriver A");
    EXPECT_EQ(glo().PERIODE, 9);
    EXPECT_EQ(glo().FORHANDSVISNING, 1);
    const QString file = path("Pollendravikt.ini");
    EXPECT_EQ(ProfileFile::read(file, "System", "Region_nr"), "QX");
    EXPECT_EQ(ProfileFile::read(file, "System", "Datasett"), "D");
    EXPECT_EQ(ProfileFile::read(file, "System", "Versjon"), "2.20 - 26.04.16");
}

// Both settings files on a full disk (a small file system, the file-size
// limit): the write fails with its reason and the earlier file stays whole,
// every key as it was.
TEST_F(SettingsFilesTest, AFullDiskKeepsTheEarlierSettingsFiles)
{
    using TestSupport::FullDisk;
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        resetGlobals();
        glo().STARTKATALOG = disk.path();
        glo().TEMP_KATALOG = disk.path() + "/lokal";
        ASSERT_TRUE(QDir().mkpath(glo().TEMP_KATALOG));
        QByteArray earlier = "[System]\r\nPeriode=2\r\nKappost=K0\r\n";
        for (int i = 0; earlier.size() < 6000; ++i)
            earlier += "Egen" + QByteArray::number(i) + "=behold\r\n";
        writeFile(SettingsFiles::sharedFilePath(), earlier);
        writeFile(glo().TEMP_KATALOG + "/Pollendravikt.ini", earlier);
        SettingsFiles::readLocal(QDate(2024, 5, 1));
        glo().PERIODE = 7;
        glo().KAPPOST = "K9";
        glo().WORDFILE = "/usr/bin/skriv";
        for (const qint64 bytesFree : {qint64(4096), qint64(0)}) {
            SCOPED_TRACE(bytesFree);
            ASSERT_TRUE(disk.fill(bytesFree));
            QString sharedWhy, localWhy;
            const bool shared = SettingsFiles::writeShared(4, &sharedWhy);
            const bool local = SettingsFiles::writeLocal("QX", "Kontor", &localWhy);
            disk.release();
            EXPECT_FALSE(shared);
            EXPECT_FALSE(local);
            EXPECT_FALSE(sharedWhy.isEmpty());
            EXPECT_FALSE(localWhy.isEmpty());
            for (const QString &file : {SettingsFiles::sharedFilePath(), SettingsFiles::localFilePath()}) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), earlier) << file.toStdString();
            }
            EXPECT_EQ(disk.files(), QStringList{"Pollendravikt.ini"});
            EXPECT_EQ(QDir(glo().TEMP_KATALOG).entryList(QDir::Files | QDir::Hidden), QStringList{"Pollendravikt.ini"});
        }
    }
    resetGlobals();
}
