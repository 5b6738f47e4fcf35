// The ERP batch file on a full disk and in a run killed part-way: the file
// and the export stamps of its periods come both or neither.
#include "agressofixture.h"
#include "support/fulldisk.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <iostream>

namespace {
using namespace AgressoTest;
using TestSupport::FullDisk;

const QString Prefix = QStringLiteral("PV_AGRESSO_");

class AgressoKept : public AgressoExport {
protected:
    QString overwriteQuestion() const
    {
        return QStringLiteral("Fila: ") + file() + QStringLiteral(" finnes fra før!|Ønsker du å overskrive denne?");
    }
    bool stampedNone() { return exported("GL", 3) == 0 && exported("", 3) == 0; }
    bool stampedBoth() { return exported("GL", 3) == exportDay() && exported("", 3) == exportDay(); }
    void unstamp()
    {
        for (const char *prefix : {"GL", ""})
            onPeriod(prefix, 3, [](Record &r) { return r.setNum(PER::EKSPORTERT, 0); });
    }
    // Runs the export as a process of its own (AgressoWorker.Run), killed
    // (SIGKILL) at the crash point export.step#killAt; 0 lets it finish.
    // True when it was killed.
    bool runWorker(int killAt)
    {
        ThreadContext::current().session().reset();   // the worker needs the database
        TestSupport::Variables vars{{Prefix + QStringLiteral("FILE"), file()}};
        if (killAt > 0)
            vars.append({QStringLiteral("PV_CRASH_AT"), QStringLiteral("export.step#%1").arg(killAt)});
        std::unique_ptr<QProcess> started =
            TestSupport::startWorker(QStringLiteral("AgressoWorker.Run"), region->database().settings(), Prefix, vars);
        QProcess &p = *started;
        EXPECT_TRUE(TestSupport::processEnded(p, QStringLiteral("the export run (crash point export.step#%1)").arg(killAt)));
        const bool killed = p.exitStatus() == QProcess::CrashExit;
        const QByteArray out = p.readAll();
        if (!killed) {
            EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        }
        return killed;
    }
};

// A file of 13 lines (10,673 bytes) fits a write buffer: nothing fails
// before the end. With 8 KiB and with nothing left free the earlier file
// stays, nothing is stamped, and the message names the file.
TEST_P(AgressoKept, AFullDiskKeepsTheEarlierFileAndStampsNothing)
{
    ASSERT_LT(expectedFile().size(), 16384);
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty()) {
            std::cout << "[          ] " << FullDisk::name(kind) << " left out: " << disk.unavailable().toStdString()
                      << "\n";
            continue;
        }
        fileDirectory = disk.path();
        {
            QFile old(file());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("tidligere eksport\r\n");
        }
        for (const qint64 bytesFree : {qint64(8192), qint64(0)}) {
            SCOPED_TRACE(std::string(FullDisk::name(kind)) + " " + std::to_string(bytesFree));
            region->dialogs().expectMessage(overwriteQuestion(), QStringLiteral("&Ja"));
            region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke skrive eksportfila ") + file()
                                                      + QStringLiteral("! Feil: "));
            ASSERT_TRUE(disk.fill(bytesFree));
            const AgressoResult r = EksporterAgresso(input());
            disk.release();
            EXPECT_EQ(r.outcome, AgressoResult::Outcome::Failed);
            EXPECT_EQ(r.melding1, QStringLiteral("Eksporten er avbrutt!"));
            EXPECT_TRUE(stampedNone());
            EXPECT_EQ(written(), QByteArray("tidligere eksport\r\n"));
            EXPECT_EQ(disk.files(), QStringList{QStringLiteral("7 REG03.d")});
            EXPECT_TRUE(region->dialogs().failures().isEmpty())
                << region->dialogs().failures().join(u'\n').toStdString();
            region->dialogs().reset();
        }
    }
}

// The export run as a process of its own, killed (SIGKILL) at each of its
// steps between the complete file and the end; the next run's start (or the
// window's opening) finishes what the killed one left. Afterwards the file
// is there with every stamp, or neither is.
TEST_P(AgressoKept, AKilledRunLeavesTheFileAndItsStampsBothOrNeither)
{
    int steps = 0;
    QStringList outcomes;
    for (int killAt = 1; killAt <= 10; ++killAt) {
        SCOPED_TRACE(killAt);
        QFile::remove(file());
        unstamp();
        if (!runWorker(killAt)) {
            steps = killAt - 1;
            EXPECT_EQ(written(), expectedFile());
            EXPECT_TRUE(stampedBoth());
            break;
        }
        finishPendingExports(dir.path());   // what the next run does first
        const bool fileThere = QFile::exists(file());
        if (fileThere) {
            EXPECT_EQ(written(), expectedFile());
            EXPECT_TRUE(stampedBoth());
        } else {
            EXPECT_TRUE(stampedNone());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), fileThere ? 1 : 0)
            << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
        outcomes << (fileThere ? QStringLiteral("both") : QStringLiteral("neither"));
    }
    std::cout << "[          ] killed after each of " << steps << " steps: " << outcomes.join(u' ').toStdString()
              << "\n";
    EXPECT_GE(steps, 4) << "the file, the journal, the commit and the rename each a step";
    EXPECT_TRUE(outcomes.contains(QStringLiteral("both")));
    EXPECT_TRUE(outcomes.contains(QStringLiteral("neither")));
}

// A second run on the same day, the first run's file already taken to the
// ERP, killed after its commit and before its rename. Its journal holds the
// run's own day as every period's date before the run, so the database
// cannot show whether the run committed; the stamps are the same either way,
// and the next run must put the complete file in place, not remove it.
TEST_P(AgressoKept, ASameDayRunKilledBetweenItsCommitAndItsRenameKeepsItsFile)
{
    ASSERT_FALSE(runWorker(0)) << "the first run was killed";
    ASSERT_EQ(written(), expectedFile());
    ASSERT_TRUE(stampedBoth());
    ASSERT_TRUE(QFile::remove(file()));   // sent to the ERP

    ASSERT_TRUE(runWorker(3)) << "the second run never reached its third step";
    // Killed where meant: committed, the file under its temporary name with
    // its journal, nothing under the file's name.
    const QString pending = dir.filePath(QStringLiteral(".7 REG03.d.eksport"));
    const QString journal = dir.filePath(QStringLiteral(".7 REG03.d.eksportjournal"));
    ASSERT_TRUE(QFile::exists(pending) && QFile::exists(journal) && !QFile::exists(file()))
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    EXPECT_TRUE(stampedBoth());

    finishPendingExports(dir.path());   // what the next run does first
    ASSERT_TRUE(QFile::exists(file())) << "the killed run's file was removed: the export is lost although "
                                          "its periods stand as exported";
    EXPECT_EQ(written(), expectedFile());
    EXPECT_TRUE(stampedBoth());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("7 REG03.d")});
}

// The rename after the commit fails (a directory stands under the file's
// name): the stamps stay, the complete file waits under its temporary name,
// and the next run puts it in place before anything else.
TEST_P(AgressoKept, AFileThatCouldNotGoInPlaceIsPutThereByTheNextRun)
{
    ASSERT_TRUE(QDir().mkpath(file() + QStringLiteral("/opptatt")));
    region->dialogs().expectMessage(overwriteQuestion(), QStringLiteral("&Ja"));
    region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke skrive eksportfila ") + file());
    const AgressoResult r = EksporterAgresso(input());
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Failed);
    EXPECT_TRUE(stampedBoth());
    EXPECT_TRUE(QFileInfo(file()).isDir());

    ASSERT_TRUE(QDir(file()).removeRecursively());
    // The next run finds the file in place and asks before it goes on.
    region->dialogs().expectMessage(overwriteQuestion(), QStringLiteral("&Nei"));
    EXPECT_EQ(EksporterAgresso(input()).outcome, AgressoResult::Outcome::Stopped);
    EXPECT_EQ(written(), expectedFile());
    EXPECT_TRUE(stampedBoth());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("7 REG03.d")});
}

// A killed run whose stamps the database cannot tell (here its journal names
// a period table that cannot be opened): its file is neither removed nor
// replaced, and the run says so and stops.
TEST_P(AgressoKept, AnUndecidedEarlierRunIsLeftAloneAndSaysSo)
{
    const QString pending = dir.filePath(QStringLiteral(".7 REG03.d.eksport"));
    const QString journal = dir.filePath(QStringLiteral(".7 REG03.d.eksportjournal"));
    for (const auto &[name, content] :
         {std::pair{pending, QByteArray("ventende fil")},
          std::pair{journal, QByteArray("Pollendravikt eksportjournal 1\n") + QByteArray::number(exportDay())
                                 + "\n2026\n3\nT1\"; DROP\t0\n"}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    region->dialogs().expectMessage(QStringLiteral("En tidligere eksport til ") + file()
                                    + QStringLiteral(" er ikke fullført og kan ikke fullføres nå.|Prøv igjen senere."));
    EXPECT_EQ(EksporterAgresso(input()).outcome, AgressoResult::Outcome::Stopped);
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(QFile::exists(journal));
    QFile f(pending);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ventende fil"));
    EXPECT_TRUE(stampedNone());
}

// On the server a commit can be made to wait: a deferred trigger on the
// period table sleeps at the commit. The run is killed the moment its file
// appears under its name; the file must then have its stamps.
TEST_P(AgressoKept, AFileNeverStandsWithoutItsStamps)
{
    if (GetParam() != "postgres")
        GTEST_SKIP() << "a commit that waits needs the server";
    QString error;
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("CREATE FUNCTION pv_slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$BEGIN PERFORM pg_sleep(3); RETURN NULL; END$$"),
        &error))
        << error.toStdString();
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("CREATE CONSTRAINT TRIGGER pv_slow_commit AFTER UPDATE ON \"%1\" DEFERRABLE INITIALLY "
                       "DEFERRED FOR EACH ROW EXECUTE FUNCTION pv_slow_commit()")
            .arg(named(TableId::Periode, "GL")),
        &error))
        << error.toStdString();

    ThreadContext::current().session().reset();
    std::unique_ptr<QProcess> run = TestSupport::startWorker(QStringLiteral("AgressoWorker.Run"), region->database().settings(),
                                                             Prefix, {{Prefix + QStringLiteral("FILE"), file()}});
    EXPECT_TRUE(TestSupport::fileAppeared(file(), QStringLiteral("the export's file under its name"), run.get()));
    run->kill();
    ASSERT_TRUE(TestSupport::processEnded(*run, QStringLiteral("the killed export run"), 10000));
    finishPendingExports(dir.path());
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_EQ(written(), expectedFile());
    EXPECT_TRUE(stampedBoth()) << "a complete file without the stamps of its periods";
}

PV_ON_BOTH_DATABASES(AgressoKept);

// The export station of AKilledRunLeavesTheFileAndItsStampsBothOrNeither,
// started as a process of its own; it does nothing unless started so.
TEST(AgressoWorker, Run)
{
    const QString file = qEnvironmentVariable(qPrintable(Prefix + QStringLiteral("FILE")));
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as a worker process";
    TestSupport::CountingDialogs dialogs;   // the closing message about "?" answered
    TestSupport::WorkerRegion region(Prefix, dialogs);
    const AgressoResult r = EksporterAgresso(exportInput(file));
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Completed);
}
} // namespace
