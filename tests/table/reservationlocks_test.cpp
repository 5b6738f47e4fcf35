// The locks an SQLite connection holds on reservations (bytes of the file
// "<database>-reservasjoner"), as two stations reaching one region file
// meet them: through different paths to the file, and as different users
// of the machine; and which program a registration names.
#include "platform/table/reservations.h"
#include "platform/table/sqlsession.h"
#include "platform/threadcontext.h"
#include "support/testsupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr gid_t NobodysGroup = 65534;   // the group of TestSupport::runTestProcess's unprivileged user

// Makes an SQLite database file.
void makeDatabase(const QString &path)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pv-lock-make"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (a INTEGER)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pv-lock-make"));
}

// A station's connection to the database file by this path.
std::unique_ptr<SqlSession> station(const QString &name, const QString &path)
{
    ConnectionSettings cs;
    cs.server = QStringLiteral("sqlite");
    cs.database = path;
    return std::make_unique<SqlSession>(name, cs, false);
}

QSet<qint64> heldOf(SqlSession &s, const QVector<qint64> &keys)
{
    QSet<qint64> held;
    EXPECT_TRUE(s.heldLocks(keys, &held)) << ThreadContext::current().errorText().toStdString();
    return held;
}

// One station reaches the region through a symbolic link to its file,
// another (and a third through a link to the directory) through the real
// path: each sees the others' locks, and there is one lock file, beside
// the real file.
TEST(ReservationLocks, EveryPathToOneFileMeetsTheSameLocks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    ASSERT_TRUE(d.mkdir(QStringLiteral("data")));
    const QString real = d.filePath(QStringLiteral("data/region.db"));
    makeDatabase(real);
    ASSERT_TRUE(QFile::link(real, d.filePath(QStringLiteral("lenke.db"))));
    ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("data")), d.filePath(QStringLiteral("mappe"))));

    auto viaLink = station(QStringLiteral("pv-lock-link"), d.filePath(QStringLiteral("lenke.db")));
    auto viaReal = station(QStringLiteral("pv-lock-real"), real);
    auto viaDirectory = station(QStringLiteral("pv-lock-dir"), d.filePath(QStringLiteral("mappe/region.db")));
    ASSERT_TRUE(viaLink->takeLock(11)) << ThreadContext::current().errorText().toStdString();
    ASSERT_TRUE(viaReal->takeLock(12)) << ThreadContext::current().errorText().toStdString();
    EXPECT_FALSE(viaReal->takeLock(11)) << "a lock held through the link is held";
    EXPECT_FALSE(viaLink->takeLock(12)) << "a lock held through the real path is held";
    EXPECT_EQ(heldOf(*viaReal, {11, 13}), QSet<qint64>{11});
    EXPECT_EQ(heldOf(*viaLink, {12, 13}), QSet<qint64>{12});
    EXPECT_EQ(heldOf(*viaDirectory, {11, 12, 13}), (QSet<qint64>{11, 12}));
    EXPECT_TRUE(QFileInfo::exists(real + QStringLiteral("-reservasjoner")));
    EXPECT_FALSE(QFileInfo::exists(d.filePath(QStringLiteral("lenke.db-reservasjoner"))));

    // the lock ends with the connection, whichever path it used
    viaLink->reset();
    EXPECT_TRUE(viaReal->takeLock(11)) << ThreadContext::current().errorText().toStdString();
}

// The lock file takes the region file's permission bits whatever the
// umask, so a second user who may write a group-writable region may
// reserve: as root, the first station is root and the second the
// unprivileged user of the region file's group; as any other user, the
// lock file's bits are checked.
TEST(ReservationLocks, EveryUserWhoMayWriteTheRegionMayTakeLocks)
{
    const QString shared = qEnvironmentVariable("PV_LOCKUSER_REGION");
    if (!shared.isEmpty()) {
        // the second user, while the first holds lock 21
        auto second = station(QStringLiteral("pv-lock-second"), shared);
        EXPECT_TRUE(second->takeLock(22)) << ThreadContext::current().errorText().toStdString();
        EXPECT_EQ(heldOf(*second, {21, 22, 23}), (QSet<qint64>{21, 22}));
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString region = QDir(dir.path()).filePath(QStringLiteral("region.db"));
    makeDatabase(region);
    const bool root = ::geteuid() == 0;
    // a directory and a region file the region's group may write
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(region).constData(), 0660), 0);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 0, NobodysGroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(region).constData(), 0, NobodysGroup), 0);
    }
    const mode_t umaskBefore = ::umask(022);
    auto first = station(QStringLiteral("pv-lock-first"), region);
    const bool took = first->takeLock(21);
    ::umask(umaskBefore);
    ASSERT_TRUE(took) << ThreadContext::current().errorText().toStdString();
    struct stat lockFile;
    ASSERT_EQ(::stat(QFile::encodeName(region + QStringLiteral("-reservasjoner")).constData(), &lockFile), 0);
    EXPECT_EQ(lockFile.st_mode & 0777, 0660u);
    if (root) {
        EXPECT_EQ(lockFile.st_gid, NobodysGroup);
        qputenv("PV_LOCKUSER_REGION", QFile::encodeName(region));
        TestSupport::ranAsUnprivileged();
        qunsetenv("PV_LOCKUSER_REGION");
    }
}
} // namespace

// Whose a registration is, by its STASJON: this program; a program of this
// machine that has ended (no process has its id, or the one that has it
// started at another time: the id was used again); a station of the
// previous version on this machine (the host name alone: its lock decides);
// another machine, or a text this program did not write (never removed by
// a start).
TEST(ReservationLocks, TheHolderOfARegistration)
{
    using Reservations::Holder;
    const QString me = Reservations::station();
    const QString host = me.section(QLatin1Char(' '), 0, -2);
    const QString myPid = QString::number(QCoreApplication::applicationPid());
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const QString endedPid = QString::number(ended.processId());
    ASSERT_TRUE(TestSupport::processEnded(ended, QStringLiteral("the program true"), 10000));
    const struct {
        QString station;
        Holder holder;
    } cases[] = {
        {me, Holder::ThisProcess},
        {me + QStringLiteral("   "), Holder::ThisProcess},
        {host + QLatin1Char(' ') + endedPid + QStringLiteral("/1"), Holder::Ended},
        {host + QLatin1Char(' ') + myPid + QStringLiteral("/1"), Holder::Ended},
        {QSysInfo::machineHostName(), Holder::ThisMachine},
        {QStringLiteral("en-annen"), Holder::OtherMachine},
        {QStringLiteral("en-annen ") + myPid + QStringLiteral("/1"), Holder::OtherMachine},
        {host + QStringLiteral(" noe/annet"), Holder::OtherMachine},
        {QString(), Holder::OtherMachine},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int(Reservations::holderOf(c.station)), int(c.holder)) << c.station.toStdString();
    for (const auto &f : Reservations::definition().fields) {
        if (f.column == QLatin1String("STASJON")) {
            EXPECT_LE(me.size(), f.width) << "STASJON holds it whole";
        }
    }
}
