// The directory check, the existence test and handing files to the desktop.
#include "app/shellfiles.h"
#include "app/globals.h"
#include "support/printstandin.h"
#include "support/scripteddialogs.h"
#include "support/testsupport.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what would have been opened or started.
class RecordingShell : public Shell {
public:
    bool openUrl(const QUrl &url) override
    {
        calls << QStringLiteral("open ") + url.toLocalFile();
        return true;
    }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        calls << QStringLiteral("start ") + program + u' ' + arguments.join(u' ');
        return true;
    }
    int execute(const QString &program, const QStringList &arguments, const QByteArray &) override
    {
        calls << QStringLiteral("run ") + program + u' ' + arguments.join(u' ');
        return 0;
    }
    QStringList calls;
};

QString question(const QString &dir) { return "Obs! Katalogen: " + dir + " finnes ikke! Skal den opprettes?"; }

class DirectoryCheck : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
    }
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    DialogsScope scope{dialogs};
};

} // namespace

TEST_F(DirectoryCheck, ExistingDirectoryNeedsNoQuestion)
{
    EXPECT_TRUE(SjekkKatalog(tmp.path()));
    EXPECT_TRUE(SjekkKatalog(tmp.path() + "/"));
    EXPECT_TRUE(SjekkKatalog(tmp.path() + "   "));
    EXPECT_TRUE(SjekkKatalog("  " + tmp.path() + "/ "));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(DirectoryCheck, LeadingBlanksAreNoPartOfTheName)
{
    // Asks for and makes the directory named, not one whose name starts
    // with blanks under the current directory.
    const QString dir = tmp.path() + "/ny";
    dialogs.expectMessage(question(dir), "Ja");
    EXPECT_TRUE(SjekkKatalog("   " + dir));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/   " + dir));
}

TEST_F(DirectoryCheck, MissingDirectoryIsCreatedWithItsParentsAfterJa)
{
    const QString dir = tmp.path() + "/A/B/C";
    dialogs.expectMessage(question(dir), "Ja", "Advarsel");
    EXPECT_TRUE(SjekkKatalog(dir + "/"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].icon, Dialogs::Question);
    EXPECT_EQ(dialogs.shown()[0].defaultButton, 1) << "Ja is the default";
}

TEST_F(DirectoryCheck, NeiCreatesNothing)
{
    const QString dir = tmp.path() + "/ny";
    dialogs.expectMessage(question(dir), "Nei");
    EXPECT_FALSE(SjekkKatalog(dir));
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST_F(DirectoryCheck, QuietCreatesWithoutAsking)
{
    const QString dir = tmp.path() + "/stille/katalog";
    EXPECT_TRUE(SjekkKatalog(dir, true));
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST_F(DirectoryCheck, LongNameIsNeverCut)
{
    // Far more than 149 characters: the directory made is the one named.
    QString dir = tmp.path();
    while (dir.size() < 400)
        dir += "/katalog-med-et-langt-navn-" + QString::number(dir.size());
    dialogs.expectMessage(question(dir), "Ja");
    EXPECT_TRUE(SjekkKatalog(dir));
    EXPECT_TRUE(QFileInfo(dir).isDir()) << "the directory made is the one named, all of it";
}

TEST_F(DirectoryCheck, FileIsNotADirectory)
{
    const QString file = tmp.path() + "/fil";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(KatalogFinnes(file)) << "a file exists";
    EXPECT_FALSE(SjekkKatalog(file)) << "but is no directory; nothing to ask, nothing can be made there";
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST_F(DirectoryCheck, RefusedCreationAnswersFailure)
{
    if (TestSupport::ranAsUnprivileged())   // root may write anywhere
        return;
    const QString locked = tmp.path() + "/laast";
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const QString dir = locked + "/ny";
    dialogs.expectMessage(question(dir), "Ja");
    EXPECT_FALSE(SjekkKatalog(dir));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DirectoryCheck, RefusedCreationUnderAFileAnswersFailure)
{
    // Works for root too: nothing can be made under a plain file.
    const QString file = tmp.path() + "/fil";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString dir = file + "/under";
    dialogs.expectMessage(question(dir), "Ja");
    EXPECT_FALSE(SjekkKatalog(dir));
}

TEST(KatalogFinnes, ExistenceOnly)
{
    QTemporaryDir tmp;
    EXPECT_TRUE(KatalogFinnes(tmp.path()));
    EXPECT_TRUE(KatalogFinnes("   " + tmp.path()));
    EXPECT_FALSE(KatalogFinnes(tmp.path() + "/mangler"));
    EXPECT_FALSE(KatalogFinnes(""));
    EXPECT_FALSE(KatalogFinnes("   "));
}

TEST(ApneFil, VerbsReachTheDesktopOrThePrinter)
{
    QTemporaryDir tmp;
    RecordingShell shell;
    ShellScope scope(shell);
    TestSupport::PrintStandIn printing;
    glo().PRINTERDEVICE = QStringLiteral("Rapportskriver");
    const QString pdf = tmp.path() + "/Periodesammendrag-A-2024- 3.pdf";
    const QString upper = tmp.path() + "/RAPPORT.PDF";
    const QString doc = tmp.path() + "/bilag.docx";
    for (const QString &name : {pdf, upper}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }

    ApneFil(nullptr, "Open", pdf);
    EXPECT_TRUE(ApneFil(nullptr, "Print", pdf));
    EXPECT_TRUE(ApneFil(nullptr, "print", upper));
    ApneFil(nullptr, "Print", doc);
    ApneFil(nullptr, "Open", tmp.path());
    ApneFil(nullptr, "Explore", doc);   // not a verb of ours: nothing
    ApneFil(nullptr, "Open", "   ");    // no file: nothing
    ApneKatalog(tmp.path() + "  ");
    ApneTekstfil(tmp.path() + "/12REG03.d");

    const QStringList expected = {
        "open " + pdf,
        "open " + doc,
        "open " + tmp.path(),
        "open " + tmp.path(),
        "open " + tmp.path() + "/12REG03.d",
    };
    EXPECT_EQ(shell.calls, expected);
    EXPECT_EQ(printing.jobs(), (QStringList{
                                   "queue=Rapportskriver copies=1 title=Periodesammendrag-A-2024- 3 bytes=9 file=" + pdf,
                                   "queue=Rapportskriver copies=1 title=RAPPORT bytes=9 file=" + upper,
                               })) << "on the report printer, named after the file";
}

TEST(ApneFil, RelativeNameReachesThePrinterAbsolute)
{
    QTemporaryDir tmp;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const QString here = QDir::currentPath();
    TestSupport::PrintStandIn printing;
    glo().PRINTERDEVICE.clear();
    {
        QFile f("-n 99.pdf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
    }
    EXPECT_TRUE(ApneFil(nullptr, "Print", "-n 99.pdf"));
    QDir::setCurrent(before);
    EXPECT_EQ(printing.jobs(), QStringList{"queue=Kontor copies=1 title=-n 99 bytes=4 file=" + here + "/-n 99.pdf"})
        << "a name that looks like an option is handed over as a path, to the default printer";
}

// A queue that refuses the job, or no printer at all, is said and answers
// false: the caller never reports the file printed.
TEST(ApneFil, APrintThatIsRefusedIsSaid)
{
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath("sammendrag.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
    }
    ScriptedDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    glo().PRINTERDEVICE = QStringLiteral("Rapportskriver");
    {
        TestSupport::PrintStandIn printing;
        printing.refuse("Destination \"Rapportskriver\" is not accepting jobs.");
        dialogs.expectMessage(QStringLiteral("Skriveren Rapportskriver tok ikke imot utskriften.|lp: Destination "
                                             "\"Rapportskriver\" is not accepting jobs."),
                              1, QStringLiteral("Advarsel!"));
        EXPECT_FALSE(ApneFil(nullptr, "Print", pdf));
        EXPECT_TRUE(printing.jobs().isEmpty());
    }
    {
        TestSupport::PrintStandIn none("", "");
        dialogs.expectMessage(QStringLiteral("Det finnes ingen skriver å skrive ut på."), 1, QStringLiteral("Advarsel!"));
        EXPECT_FALSE(ApneFil(nullptr, "Print", pdf));
    }
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(u'\n').toStdString();
}
