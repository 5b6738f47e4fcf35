#include "app/framestart.h"
#include "app/globals.h"
#include "app/programstart.h"
#include "platform/commandline.h"
#include "support/scripteddialogs.h"
#include "platform/errormanager.h"
#include "platform/window/inimanager.h"
#include "platform/threadcontext.h"
#include "platform/window/windowcontroller.h"
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A fresh start directory holds no region: the frame says so and opens the
// region window, which these tests cancel.
const QString NoRegion = QStringLiteral("Region QX er ikke registrert!");

const QStringList FullTrace = {"moduleStart", "helpFile",          "errorManager", "lockHooks",
                               "iniManager",  "dictionary",        "icon",         "translations", "Main",
                               "iniManagerRelease", "contextEnd", "processRelease"};

// Runs ProgramStart::run with the given arguments after the program name.
int runProgram(const QStringList &arguments = {})
{
    std::vector<QByteArray> bytes{QByteArray("pollendravikt")};
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    return ProgramStart::run(int(bytes.size()), argv.data());
}

// Each test starts the program in a fresh start directory, with scripted
// message boxes; the directory and the services are put back afterwards.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDirectory = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        startDirectory = QDir::currentPath();
        setRegionWindow([](QString &) { return false; });
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDirectory);
        ProgramStart::setMainProcedure({});
        ProgramStart::setDictionaryHooks({}, {});
        setRegionWindow({});
        resetGlobals();
    }
    void writeShared(const QByteArray &content)
    {
        QFile f(dir.path() + "/Pollendravikt.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir;
    QString previousDirectory;
    QString startDirectory;
    ScriptedDialogs dialogs;
    DialogsScope dialogsScope{dialogs};
};

} // namespace

TEST_F(ProgramStartTest, PlainStartWithoutRegionStopsAtTheRegionQuestion)
{
    dialogs.expectMessage(NoRegion, 1, "Advarsel!");
    ThreadContext &before = ThreadContext::current();

    EXPECT_EQ(runProgram(), 0);

    EXPECT_TRUE(dialogs.failures().isEmpty()) << qPrintable(dialogs.failures().join('\n'));
    EXPECT_EQ(ProgramStart::trace(), FullTrace);
    EXPECT_EQ(glo().HelpFile, "POLLENDRAVIKT.HLP");
    EXPECT_EQ(glo().STARTKATALOG, startDirectory);
    EXPECT_EQ(glo().TEMP_KATALOG, startDirectory);
    EXPECT_EQ(glo().KOPIER, "1");
    EXPECT_EQ(glo().VERSJON, "2.20 - 26.04.16");
    EXPECT_TRUE(IniManager::global().fileName().isEmpty()) << "released after Main";
    EXPECT_EQ(&ThreadContext::current(), &before) << "the caller's context is current again";
    // The start stopped before the shared tables: its close-down writes no settings file.
    EXPECT_FALSE(QFile::exists(dir.path() + "/Pollendravikt.ini"));
}

TEST_F(ProgramStartTest, DollarWithoutTempOptionAsksForTheOption)
{
    writeShared("[System]\nTemp_katalog=" + dir.path().toUtf8() + "/$/kasse\n");
    dialogs.expectMessage("Det er angitt $ som del av \"sti\" for katalog i bildet \"Innstillinger\".| Det må "
                          "derfor angis en katalogreferanse som parameter (Temp=[ref]) ved oppstart!");

    EXPECT_EQ(runProgram(), 0);

    EXPECT_TRUE(dialogs.failures().isEmpty()) << qPrintable(dialogs.failures().join('\n'));
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "") << "a plain message";
    EXPECT_EQ(dialogs.shown()[0].icon, Dialogs::None);
    EXPECT_EQ(ProgramStart::trace(), FullTrace);
    EXPECT_FALSE(QFile::exists(dir.path() + "/$")) << "no directory made from the stored value";
}

TEST_F(ProgramStartTest, TempOptionFromTheCommandLineFillsTheDollar)
{
    QDir(dir.path()).mkpath("Ola/kasse");
    writeShared("[System]\nTemp_katalog=" + dir.path().toUtf8() + "/$/kasse\n");
    dialogs.expectMessage(NoRegion);

    EXPECT_EQ(runProgram({"tEMP=Ola", "ignored"}), 0);

    EXPECT_TRUE(dialogs.failures().isEmpty()) << qPrintable(dialogs.failures().join('\n'));
    EXPECT_EQ(ProgramStart::commandLine().option("Temp"), "Ola");
    EXPECT_EQ(glo().TEMP_PARAMETER, "Ola");
    EXPECT_EQ(glo().TEMP_KATALOG, dir.path() + "/Ola/kasse");
    EXPECT_EQ(glo().IniFileName, dir.path() + "/$/kasse/Pollendravikt.ini");
}

TEST_F(ProgramStartTest, MissingDirectoryStopsWithItsMessage)
{
    writeShared("[System]\nTemp_katalog_dokumenter=" + dir.path().toUtf8() + "/finnes-ikke\n");
    // The directory check offers to make it; the user declines.
    dialogs.expectMessage("Obs! Katalogen: " + dir.path() + "/finnes-ikke finnes ikke! Skal den opprettes?", "Nei");
    dialogs.expectMessage("Kan ikke opprette temporær katalog: " + dir.path() + "/finnes-ikke!");

    EXPECT_EQ(runProgram(), 0);

    EXPECT_TRUE(dialogs.failures().isEmpty()) << qPrintable(dialogs.failures().join('\n'));
}

TEST_F(ProgramStartTest, ABoxTheScriptDidNotExpectIsAFailure)
{
    // No script: the region message is unexpected and must be caught.
    EXPECT_EQ(runProgram(), 0);
    ASSERT_EQ(dialogs.failures().size(), 1);
    EXPECT_TRUE(dialogs.failures()[0].contains("Region QX")) << qPrintable(dialogs.failures()[0]);
    dialogs.reset();
}

TEST_F(ProgramStartTest, WhatMainFindsReady)
{
    std::vector<QString> events;
    ProgramStart::setDictionaryHooks(
        [&](ThreadContext &ctx) { events.push_back(QStringLiteral("start %1").arg(ctx.number())); },
        [&](ThreadContext &ctx) { events.push_back(QStringLiteral("kill %1").arg(ctx.number())); });

    struct Seen {
        int context = 0;
        bool lockHeld = false;
        quint8 lockState = 9;
        QString iniFile;
        QString helpFile;
        QStringList trace;
        std::vector<QString> events;
    } seen;
    ProgramStart::setMainProcedure([&] {
        ThreadContext &ctx = ThreadContext::current();
        seen.context = ctx.number();
        seen.lockHeld = ctx.lockHeld;
        seen.lockState = ProgramStart::lockState();
        seen.iniFile = IniManager::global().fileName();
        seen.helpFile = glo().HelpFile;
        seen.trace = ProgramStart::trace();
        seen.events = events;
        // Main fills the name later; the manager keeps the one it was given.
        glo().IniFileName = "/elsewhere/Pollendravikt.ini";
        EXPECT_EQ(IniManager::global().fileName(), seen.iniFile);

        // A window started from the frame gets its managers from its own
        // start, and gives them back at its end.
        ThreadContext window(2);
        window.start();
        window.end();
    });

    EXPECT_EQ(runProgram(), 0);

    EXPECT_EQ(seen.context, 1);
    EXPECT_TRUE(seen.lockHeld);
    EXPECT_EQ(seen.lockState, 0) << "the locked-query hook answers 0 in mode 0";
    EXPECT_EQ(seen.iniFile, QDir(startDirectory).absoluteFilePath(IniManager::defaultFileName()))
        << "initialised while IniFileName was blank";
    EXPECT_EQ(seen.helpFile, "POLLENDRAVIKT.HLP");
    EXPECT_EQ(seen.trace, FullTrace.mid(0, FullTrace.indexOf("Main") + 1));
    EXPECT_EQ(seen.events, std::vector<QString>{"start 1"}) << "context 1 gets its managers before Main";
    EXPECT_EQ(events, (std::vector<QString>{"start 1", "start 2", "kill 2", "kill 1"}));
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(ProgramStartTest, FatalErrorInMainStillReleasesEverything)
{
    std::vector<QString> events;
    ProgramStart::setDictionaryHooks([&](ThreadContext &) { events.push_back("start"); },
                                     [&](ThreadContext &) { events.push_back("kill"); });
    ProgramStart::setMainProcedure([] { throw FatalError(ErrorManager::FileAccessError, "File Kassebok could not be opened."); });

    EXPECT_EQ(runProgram(), 1);

    EXPECT_EQ(ProgramStart::trace(), FullTrace);
    EXPECT_EQ(events, (std::vector<QString>{"start", "kill"}));
    EXPECT_TRUE(IniManager::global().fileName().isEmpty());
}

// A window on a context of its own still open when Main returns (the event
// loop has ended) is closed and deleted with its context before context 1
// ends: its tables and connection close in order.
TEST_F(ProgramStartTest, WindowsLeftOpenEndBeforeTheFirstContext)
{
    class Left : public WindowController {
    public:
        explicit Left(std::vector<QString> &events)
            : m_events(events)
        {
        }
        WindowLevel Init() override
        {
            WindowController::Init();
            OpenWindow();
            return WindowLevel::Benign;
        }
        WindowLevel Kill() override
        {
            m_events.push_back("kill window");
            return WindowController::Kill();
        }
        QWidget *buildWindow() override { return new QWidget; }

    private:
        std::vector<QString> &m_events;
    };
    std::vector<QString> events;
    ProgramStart::setDictionaryHooks([&](ThreadContext &c) { events.push_back("start " + QString::number(c.number())); },
                                     [&](ThreadContext &c) { events.push_back("end " + QString::number(c.number())); });
    QPointer<WindowController> left;
    int number = 0;
    ProgramStart::setMainProcedure([&] {
        left = WindowController::startOnNewContext(std::make_unique<Left>(events));
        ASSERT_NE(left.data(), nullptr);
        number = left->context()->number();
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(left.isNull()) << "the window was never deleted";
    const QString n = QString::number(number);
    EXPECT_EQ(events, (std::vector<QString>{"start 1", "start " + n, "kill window", "end " + n, "end 1"}));
}

TEST_F(ProgramStartTest, ProcessReleaseEmptiesTheGlobalQueues)
{
    ProgramStart::setMainProcedure([] {
        glo().R_Q.push_back({1, "Lese"});
        glo().RightsTableNames.push_back("Alle");
    });
    EXPECT_EQ(runProgram(), 0);
    EXPECT_TRUE(glo().R_Q.empty());
    EXPECT_TRUE(glo().RightsTableNames.empty());
}

TEST(ProgramStartLock, HooksFollowTheModeOfTheCurrentContext)
{
    ThreadContext ctx(7);
    ContextScope scope(ctx);
    ctx.start();
    ProgramStart::lockEnter();
    EXPECT_TRUE(ctx.lockHeld);
    EXPECT_EQ(ProgramStart::lockState(), 0);
    ProgramStart::lockLeave();
    EXPECT_FALSE(ctx.lockHeld);

    // Another mode takes no part in the lock; the query then tells the flag.
    ctx.lockMode = 1;
    ProgramStart::lockEnter();
    EXPECT_FALSE(ctx.lockHeld);
    ctx.lockHeld = true;
    EXPECT_EQ(ProgramStart::lockState(), 1);
    ProgramStart::lockLeave();
    EXPECT_TRUE(ctx.lockHeld);
    ctx.end();
}

// Qt's dialogs speak Norwegian through Qt's catalogue; the database
// drivers' texts, which the program's own Bokmål messages quote after
// "Feil: ", stay as the driver gives them, not Nynorsk inside Bokmål.
TEST_F(ProgramStartTest, QtDialogsInNorwegianDatabaseTextsAsTheDriverGivesThem)
{
    ProgramStart::setMainProcedure([] {});
    EXPECT_EQ(runProgram(), 0);
    QString text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("translations"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT * FROM mangler")));
        text = q.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("translations"));
    EXPECT_EQ(text, QStringLiteral("no such table: mangler Unable to execute statement"));
    for (const char *context : {"QSQLiteDriver", "QSQLiteResult", "QODBCDriver", "QODBCResult", "QSqlDatabase"})
        EXPECT_EQ(QCoreApplication::translate(context, "Unable to fetch row"), QStringLiteral("Unable to fetch row"))
            << context;
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_nn.qm"))) {
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"))
            << "Qt's own buttons in Norwegian";
    }
}

