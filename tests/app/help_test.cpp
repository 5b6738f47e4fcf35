#include "app/globals.h"
#include "app/help.h"
#include "app/shellfiles.h"
#include "support/recordingshell.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextStream>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct GuideScope {
    explicit GuideScope(const QString &dir) { Help::setDirectory(dir); }
    ~GuideScope() { Help::setDirectory(QString()); }
};

} // namespace

TEST(Help, PageNamesOfTopics)
{
    struct Case {
        const char *topic;
        const char *page;
    };
    for (const Case &c : {Case{.topic = "Skjema Kassebok", .page = "skjema-kassebok.html"},
                          Case{.topic = "Tabell formål", .page = "tabell-formal.html"},
                          Case{.topic = "Tabell Kassabok", .page = "tabell-kassabok.html"},
                          Case{.topic = "  Skjema lokale  innstillinger ", .page = "skjema-lokale-innstillinger.html"},
                          Case{.topic = "TabellDatasett", .page = "tabelldatasett.html"},
                          Case{.topic = "Sæter/Ørn", .page = "saeter-orn.html"},
                          Case{.topic = "", .page = "index.html"}})
        EXPECT_EQ(Help::pageName(QString::fromUtf8(c.topic)), QString::fromLatin1(c.page)) << c.topic;
}

TEST(Help, ATopicOpensItsOwnPageOrTheContents)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("index.html")), "<html></html>");
    writeFile(dir.filePath(QStringLiteral("skjema-kassebok.html")), "<html></html>");
    GuideScope guide(dir.path());
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    ScriptedDialogs dialogs;
    DialogsScope dialogsScope(dialogs);

    showHelp(QStringLiteral("Skjema Kassebok"));
    showHelp(QStringLiteral("Et vindu uten egen side"));
    showHelpSearch();
    ASSERT_EQ(shell.opened.size(), 3);
    EXPECT_EQ(shell.opened[0], QDir(dir.path()).filePath(QStringLiteral("skjema-kassebok.html")));
    EXPECT_EQ(shell.opened[1], QDir(dir.path()).filePath(QStringLiteral("index.html")));
    EXPECT_EQ(shell.opened[2], QDir(dir.path()).filePath(QStringLiteral("index.html")));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(Help, AMissingGuideIsReportedAndADesktopWithoutABrowserToo)
{
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    ScriptedDialogs dialogs;
    DialogsScope dialogsScope(dialogs);
    {
        QTemporaryDir empty;
        GuideScope guide(empty.path());
        glo().HelpFile = QStringLiteral("POLLENDRAVIKT.HLP");
        dialogs.expectMessage(QStringLiteral("Finner ikke hjelpefilen POLLENDRAVIKT.HLP!"));
        showHelp(QStringLiteral("Hovedmeny"));
        EXPECT_TRUE(shell.opened.isEmpty());
    }
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("index.html")), "<html></html>");
        GuideScope guide(dir.path());
        shell.opens = false;
        const QString page = QDir(dir.path()).filePath(QStringLiteral("index.html"));
        dialogs.expectMessage(QStringLiteral("Finner ikke noe program som kan åpne ") + page + QStringLiteral("!"));
        showHelp(QStringLiteral("Hovedmeny"));
    }
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(QStringLiteral("; ")).toStdString();
}

// Every help topic a window asks for has its page in the shipped guide, and
// every page of the guide is reached from its contents.
TEST(Help, TheShippedGuideCoversEveryTopicTheWindowsAskFor)
{
    const QDir guide(QStringLiteral(PV_GUIDE_DIR));
    ASSERT_TRUE(QFile::exists(guide.filePath(QStringLiteral("index.html"))));
    QFile indexFile(guide.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QString index = QString::fromUtf8(indexFile.readAll());

    // showHelp("...") and a window's setHelp("...", ...)
    const QRegularExpression call(QStringLiteral("(?:showHelp|setHelp)\\(QStringLiteral\\(\"([^\"]+)\"\\)"));
    QStringList missing;
    QDir src(QStringLiteral(PV_SOURCE_DIR));
    const QStringList dirs = src.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &sub : dirs) {
        QDir d(src.filePath(sub));
        for (const QString &name : d.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
            QFile f(d.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            auto it = call.globalMatch(text);
            while (it.hasNext()) {
                const QString topic = it.next().captured(1);
                if (!QFile::exists(guide.filePath(Help::pageName(topic))))
                    missing << topic + QStringLiteral(" (") + sub + QLatin1Char('/') + name + QLatin1Char(')');
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();

    for (const QString &page : guide.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        if (page != QStringLiteral("index.html")) {
            EXPECT_TRUE(index.contains(QStringLiteral("href=\"") + page + QLatin1Char('"'))) << page.toStdString();
        }
    }
}

// A picture of the cash book's help page for a person to look at: runs only
// when PV_SCREENSHOT_DIR names a directory, and writes hjelp.png there. The
// desktop's browser shows the page; a text browser stands in for it here.
TEST(Help, Screenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    QTextBrowser page;
    page.setSource(QUrl::fromLocalFile(QStringLiteral(PV_GUIDE_DIR) + QLatin1Char('/') + Help::pageName("Tabell Kassabok")));
    page.resize(900, 700);
    page.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(page.grab().save(out + QStringLiteral("/hjelp.png")));
}
