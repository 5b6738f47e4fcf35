// A region database this user may only read (an SQLite file read-only, in
// one case its directory too; a server user granted reading only): the
// access-denied notice once, the postings read as always, and every write
// refused at once with a plain message (a new posting's number is not tried
// again and again). The station is a process of its own; run by root, it
// gives up root first, since root may write any file.
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const QString Aar = QStringLiteral("2024");

// Answers every box with its first button and keeps the texts.
class Recording : public Dialogs {
public:
    int message(const QString &text, const QString &caption, Icon, const QString &, int) override
    {
        shown << caption + QLatin1Char(':') + text;
        return 1;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseDirectory(const QString &, const QString &) override { return {}; }
    QString choosePrinter(const QString &, const QString &) override { return {}; }
    QStringList shown;
};

int countContaining(const QStringList &texts, const QString &part)
{
    int n = 0;
    for (const QString &t : texts)
        n += t.contains(part) ? 1 : 0;
    return n;
}

void setPermissions(const QString &path, QFile::Permissions p) { ASSERT_TRUE(QFile::setPermissions(path, p)) << path.toStdString(); }

QString runStation(const ConnectionSettings &settings, bool asAnotherUser, int *exitCode);
void expectUnchanged();

class ReadOnlyRegion : public ::testing::TestWithParam<std::string> {};

TEST_P(ReadOnlyRegion, IsReadWithOneNoticeAndRefusesEveryWrite)
{
    const bool server = GetParam() == "postgres";
    const bool directoryReadOnly = GetParam() == "sqliteDirectoryToo";
    if (server && TestSupport::serverMissing(GetParam()))
        GTEST_SKIP() << "no PostgreSQL server for this run";
    ThreadContext *outer = ThreadContext::currentOrNull();
    TestSupport::RegionContext region(server ? TestSupport::FreshDatabase::Kind::Postgres
                                             : TestSupport::FreshDatabase::Kind::Sqlite);
    ASSERT_TRUE(region.ok()) << region.error().toStdString();
    {
        auto p = TestSupport::direct(TableId::Periode);
        p->rec().clear();
        p->rec().setText(PER::AAR, Aar);
        p->rec().setNum(PER::PERIODE, 1);
        p->add();
        ASSERT_EQ(err(), 0);
        auto k = TestSupport::direct(TableId::Kassebok);
        k->rec().clear();
        k->rec().setText(K_B::AAR, Aar);
        k->rec().setNum(K_B::PERIODE, 1);
        k->rec().setNum(K_B::BILAGSNR, 1);
        k->rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        k->rec().setText(K_B::TEKST, QStringLiteral("lest"));
        k->add();
        ASSERT_EQ(err(), 0);
    }
    ConnectionSettings station = region.database().settings();
    if (server) {
        // a user of the region's database who may read its tables only
        const QString reader = QStringLiteral("pv_reader_%1").arg(QCoreApplication::applicationPid());
        QString error;
        region.database().exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(reader));
        ASSERT_TRUE(region.database().exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'lese'").arg(reader), &error))
            << error.toStdString();
        ASSERT_TRUE(region.database().exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(reader), &error))
            << error.toStdString();
        station.user = reader;
        station.password = QStringLiteral("lese");
        int status = -1;
        const QString output = runStation(station, false, &status);
        region.database().exec(QStringLiteral("DROP OWNED BY %1").arg(reader));
        region.database().exec(QStringLiteral("DROP ROLE %1").arg(reader));
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        expectUnchanged();
        return;
    }
    // every connection of this process closed: the log is checkpointed and removed
    region.context().session().reset();
    if (outer)
        outer->session().reset();
    const QString file = region.database().settings().sqliteFile();
    ASSERT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    const QString dir = QFileInfo(file).absolutePath();
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto enterable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    setPermissions(file, readable);
    setPermissions(dir, directoryReadOnly ? enterable : all);
    for (QDir up(dir); up.cdUp() && !up.isRoot();)
        QFile::setPermissions(up.path(), QFile::permissions(up.path()) | QFile::ExeOther | QFile::ExeGroup);

    int status = -1;
    const QString output = runStation(station, geteuid() == 0, &status);
    setPermissions(dir, all);
    setPermissions(file, readable | QFile::WriteOwner);
    ASSERT_NE(status, 77) << "could not run the station as another user";
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Databases, ReadOnlyRegion, ::testing::Values("sqliteFile", "sqliteDirectoryToo", "postgres"),
                         [](const auto &info) { return info.param; });

// The station process on the region with these settings; its output.
QString runStation(const ConnectionSettings &settings, bool asAnotherUser, int *exitCode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    TestSupport::addWorkerEnvironment(env, settings, QStringLiteral("PV_READONLY_"));
    env.insert(QStringLiteral("PV_READONLY_RUN"), QStringLiteral("1"));
    return TestSupport::runTestProcess(QStringLiteral("ReadOnlyStation.Run"), env, asAnotherUser, exitCode);
}

// The posting the station was given is as it was.
void expectUnchanged()
{
    auto k = TestSupport::direct(TableId::Kassebok);
    EXPECT_EQ(k->count(), 1);
    k->rec().clear();
    k->rec().setText(K_B::AAR, Aar);
    k->rec().setNum(K_B::BILAGSNR, 1);
    k->get(K_B::KASSEBOK_KEY3);
    EXPECT_EQ(k->rec().text(K_B::TEKST), QStringLiteral("lest"));
}

// The station of ReadOnlyRegion; does nothing unless started so.
TEST(ReadOnlyStation, Run)
{
    if (qEnvironmentVariable("PV_READONLY_RUN").isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    Recording dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_READONLY_"), dialogs);
    // Opening: the notice once, though two tables are opened
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Periode).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Periode).useFile(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    EXPECT_EQ(countContaining(dialogs.shown, QStringLiteral("Could not get write access")), 1)
        << dialogs.shown.join(u'\n').toStdString();

    // Reading as always
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::BILAGSNR, 1);
    t.get(K_B::KASSEBOK_KEY3);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    EXPECT_EQ(t.rec().text(K_B::TEKST), QStringLiteral("lest"));

    // Every write refused at once with a plain message
    dialogs.shown.clear();
    Record &r = rec(TableId::Kassebok);
    r.clear();
    r.setText(K_B::AAR, Aar);
    r.setNum(K_B::PERIODE, 1);
    EXPECT_NE(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::BILAGSNR, 1);
    t.get(K_B::KASSEBOK_KEY3);
    ASSERT_EQ(err(), 0);
    t.rec().setText(K_B::TEKST, QStringLiteral("endret"));
    EXPECT_NE(rm(TableId::Kassebok).update(true), Level::Benign);
    EXPECT_NE(rm(TableId::Kassebok).deleteRecord(false), Level::Benign);
    EXPECT_EQ(countContaining(dialogs.shown, QStringLiteral("Auto Increment")), 0) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_GE(countContaining(dialogs.shown, QStringLiteral("Databasen kan bare leses")), 3)
        << dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(countContaining(dialogs.shown, QStringLiteral("Databasen kan bare leses")), dialogs.shown.size())
        << "no other message: " << dialogs.shown.join(u'\n').toStdString();
    fm(TableId::Periode).close();
    rm(TableId::Kassebok).close();
}
} // namespace
