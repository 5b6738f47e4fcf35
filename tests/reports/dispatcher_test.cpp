// The report dispatcher: built-in names, reports not built yet, reports
// started beside the caller, and the hand-over to the report writer.
#include "reportfixture.h"
#include "support/fulldisk.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using namespace ReportTest;

namespace {

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx.ok()); }
    void TearDown() override
    {
        EXPECT_TRUE(fx.dialogs().failures().isEmpty()) << fx.dialogs().failures().join("; ").toStdString();
    }
    Region fx{TestSupport::FreshDatabase::Kind::Sqlite};
    QStringList ran;

    void registerAll()
    {
        for (const QString &name : Reports::builtinNames())
            Reports::registerBuiltinReport(name, [this, name] {
                ran << name;
                return true;
            });
    }
};

TEST_F(Dispatcher, BuiltinNamesAreMatchedUpperCasedWithoutTrailingBlanks)
{
    registerAll();
    struct Case {
        const char *name;
        const char *runs;   // "" runs nothing
    } cases[] = {
        {"rapport05", "RAPPORT05"}, {"Rapport05", "RAPPORT05"}, {"RAPPORT05   ", "RAPPORT05"},
        {" RAPPORT05", ""},         {"RAPPORT18", ""},          {"RAPPORT19", "RAPPORT19"},
    };
    for (const Case &c : cases) {
        ran.clear();
        Region::entry(QString::fromLatin1(c.name), true);
        EXPECT_EQ(Reports::SkrivRapport(), *c.runs != 0) << c.name;
        EXPECT_EQ(ran.join(u','), QLatin1String(c.runs)) << c.name;
    }
    EXPECT_FALSE(QFile::exists(fx.temp.filePath(QStringLiteral("KasseRapport.ini"))))
        << "a built-in entry writes no hand-over";
}

TEST_F(Dispatcher, AReportNobodyBuiltSaysSo)
{
    Region::entry(QStringLiteral("Rapport03"), true);
    fx.dialogs().expectMessage(QStringLiteral("Rapporten RAPPORT03 er ikke bygget ennå i denne versjonen av Pollendravikt."));
    EXPECT_FALSE(Reports::SkrivRapport());
    // Registered later by its folder, it runs.
    Reports::registerBuiltinReport(QStringLiteral("rapport03"), [this] {
        ran << QStringLiteral("3");
        return true;
    });
    EXPECT_TRUE(Reports::SkrivRapport());
    EXPECT_EQ(ran, QStringList{QStringLiteral("3")});
}

TEST_F(Dispatcher, ThisFoldersReportsAreInstalledTheOthersAreNotBuilt)
{
    Reports::installReports();
    QStringList installed;
    for (const QString &name : Reports::builtinNames())
        if (Reports::isRegistered(name))
            installed << name;
    EXPECT_EQ(installed.join(u' '),
              QStringLiteral("RAPPORT01 RAPPORT02 RAPPORT03 RAPPORT04 RAPPORT05 RAPPORT06 RAPPORT07 RAPPORT08 RAPPORT09 RAPPORT10 "
                             "RAPPORT11 RAPPORT13 RAPPORT15 RAPPORT16 RAPPORT17"));
}

TEST_F(Dispatcher, AReportOnAContextOfItsOwnStartsAfterTheCallerReturns)
{
    ThreadContext *caller = &ThreadContext::current();
    ThreadContext *ranOn = nullptr;
    Reports::registerBuiltinReport(
        QStringLiteral("RAPPORT16"),
        [&] {
            ranOn = &ThreadContext::current();
            return true;
        },
        Reports::RunOn::OwnContext);
    Region::entry(QStringLiteral("RAPPORT16"), true);
    EXPECT_TRUE(Reports::SkrivRapport());
    EXPECT_EQ(ranOn, nullptr) << "SkrivRapport returns at once";
    QCoreApplication::processEvents();
    ASSERT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, caller);
    EXPECT_EQ(&ThreadContext::current(), caller);
}

// A stand-in report writer that records its arguments, one a line, after
// their count.
QString standInWriter(const QTemporaryDir &dir)
{
    const QString script = dir.filePath(QStringLiteral("rapportskriver.sh"));
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.argv\"\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

// What the stand-in report writer wrote, once it is there.
QByteArray waitFor(const QString &file)
{
    EXPECT_TRUE(TestSupport::fileAppeared(file, QStringLiteral("the report writer's arguments"), nullptr, 10000));
    return readAll(file);
}

TEST_F(Dispatcher, AnExternalEntryIsHandedOverAndTheReportWriterStarted)
{
    glo().RAPPGENRUNFILE = standInWriter(fx.temp);
    glo().STANDARDRAPPORTFILE = QStringLiteral("/srv/rapporter/standard.rpl");
    glo().KOPIER = QStringLiteral("2");
    glo().FORHANDSVISNING = 1;
    glo().PRINTERDEVICE = QStringLiteral("Kontor  ");
    rec(TableId::Kassebok).setNum(K_B::BILAGSNR, 42);
    rec(TableId::Periode).setText(PER::TEKST, QStringLiteral("Mai og juni"));
    // The windows' shared user buffer holds another user's row being edited.
    Record &shared = sharedTable(TableId::Saksbehandler).rec();
    shared.clear();
    shared.setText(SBH::IDENT, QStringLiteral("KARI"));
    shared.setText(SBH::NAVN, QStringLiteral("Kari under endring"));

    Region::entry(QStringLiteral("Kassebok pr konto"), false, QStringLiteral("/srv/rapporter/kasse.rpl"));
    ASSERT_TRUE(Reports::SkrivRapport());

    const QString ini = fx.temp.filePath(QStringLiteral("KasseRapport.ini"));
    const QByteArray expected =
        "[Run]\n"
        "LIBRARY=/srv/rapporter/kasse.rpl\n"
        "REPORT=Kassebok pr konto\n"
        "COPIES=2\n"
        "PREVIEW=999\n"
        "DEVICE=Kontor\n"
        "[Paths]\n"
        "Konto_Hovedbokkonto.zrb=\"/srv/felles/\"\n"
        "Konto_Formaal.zrb=\"/srv/felles/\"\n"
        "Rettigheter.zrb=\"/srv/kasse/\"\n"
        "[Variables]\n"
        "Rpt:Aar=\"2024\"\n"
        "Rpt:Periode=5\n"
        "Rpt:Bilagsnr=42\n"
        "Rpt:Periode_tekst=\"Mai og juni\"\n"
        "Rpt:Region=\"Vest\"\n"
        "Rpt:Datasett=\"Nord\"\n"
        "Rpt:Navn=\"Ola Nordmann Åsli\"\n"
        "Rpt:Kasse:Hovedbokkonto=\"19000000\"\n"
        "Rpt:Kasse:Koststed=\"4711000\"\n"
        "Rpt:Kasse:Prosjekt=\"00000\"\n"
        "Rpt:Kasse:Formaal=\"100\"\n";
    EXPECT_EQ(readAll(ini), expected);
    EXPECT_EQ(waitFor(glo().RAPPGENRUNFILE + QStringLiteral(".argv")), "1\n/I" + ini.toUtf8() + "\n")
        << "one argument: /I and the file's full name";
    EXPECT_EQ(shared.text(SBH::IDENT), QStringLiteral("KARI"));
    EXPECT_EQ(shared.text(SBH::NAVN), QStringLiteral("Kari under endring"));

    // Again for a user without a row, no library of its own, no preview:
    // the keys are replaced in place, other keys of the file survive.
    QFile::remove(glo().RAPPGENRUNFILE + QStringLiteral(".argv"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("Egen=behold\n");
    }
    glo().IDENT = QStringLiteral("ADMIN");
    glo().FORHANDSVISNING = 0;
    Region::entry(QStringLiteral("Kassebok pr konto"), false);
    ASSERT_TRUE(Reports::SkrivRapport());
    const QByteArray second = readAll(ini);
    EXPECT_TRUE(second.contains("LIBRARY=/srv/rapporter/standard.rpl\n"));
    EXPECT_TRUE(second.contains("PREVIEW=0\n"));
    EXPECT_TRUE(second.contains("Rpt:Navn=\"\"\n"));
    EXPECT_TRUE(second.endsWith("Egen=behold\n"));
    EXPECT_FALSE(waitFor(glo().RAPPGENRUNFILE + QStringLiteral(".argv")).isEmpty());

    // Both library names blank: LIBRARY is written empty. No report-writer
    // program: nothing is started, and the user is told so.
    glo().STANDARDRAPPORTFILE.clear();
    glo().RAPPGENRUNFILE.clear();
    fx.dialogs().expectMessageContaining(QStringLiteral("ingen rapportgenerator er angitt"));
    EXPECT_FALSE(Reports::SkrivRapport());
    EXPECT_TRUE(readAll(ini).contains("LIBRARY=\n"));
}


// The hand-over on a full disk (a small file system, the file-size limit):
// the message names the file, the earlier hand-over stays whole and the
// report writer is not started.
TEST_F(Dispatcher, AFullDiskKeepsTheEarlierHandOverAndStartsNothing)
{
    using TestSupport::FullDisk;
    glo().RAPPGENRUNFILE = standInWriter(fx.temp);
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        glo().TEMP_KATALOG = disk.path();
        const QString ini = disk.filePath(QStringLiteral("KasseRapport.ini"));
        ASSERT_TRUE(disk.writeEarlier(QStringLiteral("KasseRapport.ini"), "[Run]\nREPORT=forrige\n"));
        Region::entry(QStringLiteral("Kassebok pr konto"), false, QStringLiteral("/srv/rapporter/kasse.rpl"));
        // The hand-over is a few hundred bytes: no byte left.
        fx.dialogs().expectMessageContaining(QStringLiteral("Kan ikke lagre ") + ini + QStringLiteral("|Feil: "));
        ASSERT_TRUE(disk.fill(0));
        const bool started = Reports::SkrivRapport();
        disk.release();
        EXPECT_FALSE(started);
        EXPECT_EQ(readAll(ini), QByteArray("[Run]\nREPORT=forrige\n"));
        EXPECT_EQ(disk.files(), QStringList{QStringLiteral("KasseRapport.ini")});
        QThread::msleep(200);
        EXPECT_FALSE(QFile::exists(glo().RAPPGENRUNFILE + QStringLiteral(".argv"))) << "the report writer ran";
    }
}

// An external entry that cannot run says plainly why, in one message: no
// report writer set (and where it is set), or one that does not start.
TEST_F(Dispatcher, AnExternalEntryWithoutAReportWriterSaysWhatIsMissing)
{
    glo().localSettingsFile = fx.temp.filePath(QStringLiteral("Pollendravikt.ini"));
    const struct {
        QString program;
        QString text;
    } cases[] = {
        {QString(), QStringLiteral("Rapporten \"Kassebok pr konto\" lages av rapportgeneratoren, men ingen "
                                   "rapportgenerator er angitt.|Systemansvarlig angir programmet som RappGenRunFile "
                                   "under [RAPPORT] i ")
                        + glo().localSettingsFile + u'.'},
        {QStringLiteral("   "), QStringLiteral("Rapporten \"Kassebok pr konto\" lages av rapportgeneratoren, men ingen "
                                                "rapportgenerator er angitt.|Systemansvarlig angir programmet som "
                                                "RappGenRunFile under [RAPPORT] i ")
                                     + glo().localSettingsFile + u'.'},
        {fx.temp.filePath(QStringLiteral("finnes-ikke")),
         QStringLiteral("Rapportgeneratoren ") + fx.temp.filePath(QStringLiteral("finnes-ikke"))
             + QStringLiteral(" kunne ikke startes.|Rapporten \"Kassebok pr konto\" ble ikke laget.")},
    };
    for (const auto &c : cases) {
        glo().RAPPGENRUNFILE = c.program;
        Region::entry(QStringLiteral("RAPPORT07"), false);
        rec(TableId::Rapport).setText(RAP::RAPPORT, QStringLiteral("Kassebok pr konto"));
        fx.dialogs().reset();
        fx.dialogs().expectMessage(c.text);
        EXPECT_FALSE(Reports::SkrivRapport()) << c.program.toStdString();
        EXPECT_EQ(fx.dialogs().shown().size(), 1u) << c.program.toStdString();
        EXPECT_TRUE(fx.dialogs().failures().isEmpty()) << fx.dialogs().failures().join("; ").toStdString();
    }
    glo().RAPPGENRUNFILE.clear();
    glo().localSettingsFile.clear();
}

}
