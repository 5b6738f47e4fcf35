// Choosing the workbook, writing it and opening it.
#include "app/globals.h"
#include "exports/spreadsheet.h"
#include "readback.h"
#include "support/recordingshell.h"
#include "support/scripteddialogs.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The desktop's opener, the spreadsheet program's default.
const QString Opener = QStringLiteral("/usr/bin/xdg-open");

const QString TooLong = QStringLiteral(
    "Filnavnet har %1 karakterer.|Windows har en begrensning for denne funksjonen ved at |filnavnet kan ikke være "
    "lenger enn 79 karakterer!");

class WorkbookChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetGlobals();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
        resetGlobals();
    }
    // A name of exactly n characters in the temporary directory.
    QString nameOf(int n, const QString &suffix = QStringLiteral(".xlsx")) const
    {
        const QString base = dir.path() + QStringLiteral("/");
        return base + QString(n - base.size() - suffix.size(), u'k') + suffix;
    }
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    DialogsScope scope{dialogs};
    TestSupport::RecordingShell shell;
    ShellScope shellScope{shell};
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(WorkbookName, IsTheDocumentDirectoryTheTextYearAndPeriod)
{
    const struct {
        const char *dir, *text, *aar;
        int periode;
        bool xlsx;
        const char *name;
    } cases[] = {
        {"/dok   ", "Telleliste ", "2016", 3, true, "/dok/Telleliste 2016-03.xlsx"},
        {"/dok/", "Kassebeholdning ", "2016", 12, false, "/dok/Kassebeholdning 2016-12.xls"},
        {"", "Foreløpig kassebok ", "2024", 1, true, "Foreløpig kassebok 2024-01.xlsx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegnearkNavn(QString::fromUtf8(c.dir), QString::fromUtf8(c.text), QString::fromLatin1(c.aar),
                               c.periode, c.xlsx),
                  QString::fromUtf8(c.name));
}

TEST_F(WorkbookChoice, ANameOfEightyCharactersIsAskedAgainWithItsNameProposed)
{
    glo().XLSX = 1;
    const QString proposed = dir.filePath(QStringLiteral("Telleliste 2016-03.xlsx"));
    glo().REGNEARK_UTFIL = proposed;
    dialogs.expectSaveFile(nameOf(80), QStringLiteral("Velg file"))
        .expectMessage(TooLong.arg(QStringLiteral(" 80")), QStringLiteral("Gjenta"), QStringLiteral("For langt filnavn"))
        .expectSaveFile(nameOf(79));
    Regneark book;
    ASSERT_TRUE(StartExcel(book, QStringLiteral("/usr/bin/regneark")));
    EXPECT_EQ(book.fil, nameOf(79)) << "79 characters are accepted";
    EXPECT_EQ(glo().REGNEARK_UTFIL, nameOf(79));
    EXPECT_EQ(book.format, WorkbookFormat::Xlsx);
    const auto &shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, proposed);
    EXPECT_EQ(shown[0].buttons, QStringLiteral("Excelfiler|*.xlsx|Alle filer|*.*"));
    EXPECT_EQ(shown[1].icon, Dialogs::Exclamation);
    EXPECT_EQ(shown[1].buttons, QStringLiteral("&Gjenta|&Avbryt"));
    EXPECT_EQ(shown[1].defaultButton, 1);
    EXPECT_EQ(shown[2].text, nameOf(80)) << "the long name is proposed again";

    dialogs.reset();
    dialogs.expectSaveFile(nameOf(123)).expectMessage(TooLong.arg(QStringLiteral("123")), QStringLiteral("Avbryt"));
    EXPECT_FALSE(StartExcel(book, Opener));
}

TEST_F(WorkbookChoice, ACancelledDialogEndsTheExport)
{
    glo().XLSX = 0;
    dialogs.expectSaveFile(QString());
    Regneark book;
    EXPECT_FALSE(StartExcel(book, Opener));
    EXPECT_EQ(dialogs.shown().at(0).buttons, QStringLiteral("Excelfiler|*.xls|Alle filer|*.*"));
}

TEST_F(WorkbookChoice, TheFormatFollowsTheChosenName)
{
    const struct {
        quint8 xlsx;
        const char *suffix;
        WorkbookFormat format;
    } cases[] = {
        {1, ".xls", WorkbookFormat::Xls},
        {0, ".XLSX", WorkbookFormat::Xlsx},
        {1, ".csv", WorkbookFormat::Xlsx},
        {0, "", WorkbookFormat::Xls},
    };
    for (const auto &c : cases) {
        glo().XLSX = c.xlsx;
        const QString name = dir.filePath(QStringLiteral("bok") + QLatin1String(c.suffix));
        dialogs.expectSaveFile(name);
        Regneark book;
        ASSERT_TRUE(StartExcel(book, Opener));
        EXPECT_EQ(book.format, c.format) << c.suffix;
        EXPECT_EQ(glo().FILNAVN, name);
    }
}

TEST_F(WorkbookChoice, AnExistingWorkbookIsKeptUntilTheNewOneIsWritten)
{
    const QString name = dir.filePath(QStringLiteral("bok.xls"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the old workbook");
    f.close();
    dialogs.expectSaveFile(name);
    Regneark book;
    ASSERT_TRUE(StartExcel(book, Opener));
    EXPECT_EQ(contents(name), QByteArray("the old workbook"));
    book.celler.setText(CelleRC(1, 1), QStringLiteral("ny"));
    dialogs.expectMessage(QStringLiteral("Regnearket er lagret som ") + name + u'.');
    ASSERT_TRUE(LagreLukkExcel(book));
    PV_EXPECT_WORKBOOK_HOLDS(name, book.celler);
}

TEST_F(WorkbookChoice, AWorkbookHeldByAnotherProgramIsRefused)
{
    const QString name = dir.filePath(QStringLiteral("bok.xlsx"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("open elsewhere");
    f.close();
    // A record lock (as office programs take on their documents) and a
    // whole-file lock, each held on a descriptor of its own; and the office
    // suite's lock file beside the workbook, which it writes while the
    // workbook is open (it locks the workbook itself only when told to).
    const QString lockFile = dir.filePath(QStringLiteral(".~lock.bok.xlsx#"));
    for (int kind = 0; kind < 3; ++kind) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        if (kind == 0) {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
        } else if (kind == 1) {
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        } else {
            QFile lock(lockFile);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
            lock.write(",Kasserer,kasse01,13.12.2026 09:12,file:///home/kasserer/.config/office;");
        }
        dialogs.reset();
        dialogs.expectSaveFile(name).expectMessage(
            QStringLiteral("Ingen tilgang til ") + name + QStringLiteral("!|Fila kan allerede være åpen. "), 1,
            QStringLiteral("Advarsel!"));
        Regneark book;
        EXPECT_FALSE(StartExcel(book, Opener)) << kind;
        EXPECT_EQ(dialogs.shown().back().icon, Dialogs::Exclamation);
        ::close(fd);
        EXPECT_EQ(contents(name), QByteArray("open elsewhere"));
    }
    // The lock file gone (the workbook closed): the workbook may be chosen.
    ASSERT_TRUE(QFile::remove(lockFile));
    dialogs.reset();
    dialogs.expectSaveFile(name);
    Regneark book;
    EXPECT_TRUE(StartExcel(book, Opener));
}

TEST_F(WorkbookChoice, ADirectoryThatDoesNotExistIsRefused)
{
    const QString name = dir.filePath(QStringLiteral("mangler/bok.xlsx"));
    dialogs.expectSaveFile(name).expectMessage(
        QStringLiteral("Ingen tilgang til ") + name + QStringLiteral("!|Feil: No such file or directory"), 1,
        QStringLiteral("Advarsel!"));
    Regneark book;
    EXPECT_FALSE(StartExcel(book, Opener));
}

TEST_F(WorkbookChoice, AFailedWriteIsReportedAndNothingIsOpened)
{
    const QString sub = dir.filePath(QStringLiteral("borte"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString name = sub + QStringLiteral("/bok.xlsx");
    dialogs.expectSaveFile(name);
    Regneark book;
    ASSERT_TRUE(StartExcel(book, Opener));
    book.celler.setText(CelleRC(1, 1), QStringLiteral("x"));
    ASSERT_TRUE(QDir(sub).removeRecursively());   // gone while the cells were gathered
    dialogs.expectMessageContaining(QStringLiteral("Regnearket ble ikke lagret: ") + name + QStringLiteral("|Feil: "), 1,
                                    QStringLiteral("Advarsel!"));
    EXPECT_FALSE(LagreLukkExcel(book));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(shell.started.isEmpty());
}

// A written workbook is always named in full, opened or not; the program's
// message that no spreadsheet program is set comes only before anything is
// written.
TEST_F(WorkbookChoice, TheWrittenWorkbookOpensWithTheProgramOrOnTheDesktopAndIsNamed)
{
    const QString name = dir.filePath(QStringLiteral("bok.xlsx"));
    const QString saved = QStringLiteral("Regnearket er lagret som ") + name + u'.';
    const QString notOpened = saved + QStringLiteral("|Det kunne ikke åpnes her; åpne det i regnearkprogrammet.");
    const QString program = QStringLiteral("/usr/bin/regneark ") + name;
    const struct {
        const char *program;
        bool starts, opens;
        QStringList started, opened;
        QString message;
    } cases[] = {
        {"/usr/bin/regneark ", true, true, {program}, {}, saved},
        {"/usr/bin/regneark", false, true, {program}, {name}, saved},
        {"/usr/bin/regneark", false, false, {program}, {name}, notOpened},
    };
    for (const auto &c : cases) {
        shell.opened.clear();
        shell.started.clear();
        shell.starts = c.starts;
        shell.opens = c.opens;
        dialogs.reset();
        dialogs.expectSaveFile(name).expectMessage(c.message, 1, QString());
        Regneark book;
        ASSERT_TRUE(StartExcel(book, QString::fromLatin1(c.program)));
        book.celler.setText(CelleRC(1, 1), QStringLiteral("x"));
        EXPECT_TRUE(LagreLukkExcel(book)) << "written, whether or not anything opened it";
        EXPECT_EQ(shell.started, c.started) << c.program;
        EXPECT_EQ(shell.opened, c.opened) << c.program;
        EXPECT_TRUE(QFile::exists(name));
        EXPECT_EQ(dialogs.shown().size(), 2u) << "the dialog and one message";
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
    }

    // The export's own line comes first, in the same message.
    dialogs.reset();
    shell.starts = true;
    dialogs.expectSaveFile(name).expectMessage(QStringLiteral("  5 Posteringer er skrevet|") + saved);
    Regneark book;
    ASSERT_TRUE(StartExcel(book, Opener));
    EXPECT_TRUE(LagreLukkExcel(book, QStringLiteral("  5 Posteringer er skrevet")));
}

TEST_F(WorkbookChoice, NoSpreadsheetProgramWritesNothingAndSaysSo)
{
    for (const char *program : {"", "   "}) {
        dialogs.reset();
        dialogs.expectMessage(QStringLiteral("Programfile for regneark er ikke angitt!"), 1, QString());
        Regneark book;
        EXPECT_FALSE(StartExcel(book, QString::fromLatin1(program)));
        EXPECT_EQ(dialogs.shown().size(), 1u) << "no file dialog";
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
