#pragma once
#include "platform/table/sqlsession.h"
#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

class QProcess;

namespace TestSupport {
// The PostgreSQL server that scripts/test starts, reached through an ODBC
// data source. Empty when no server was started for this run.
// Under CI (CI=true) a missing server is a failure, never a skip.
std::optional<ConnectionSettings> postgres();
bool requireServer();   // true under CI

// A fresh, empty region database for one test: an SQLite file in a
// temporary directory, or a new database on the PostgreSQL server (dropped
// again at the end). It becomes ConnectionSettings::current() and the
// current context's session is reset; the destructor resets it again.
class FreshDatabase {
public:
    enum class Kind { Sqlite, Postgres };
    explicit FreshDatabase(Kind kind);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase &) = delete;
    FreshDatabase &operator=(const FreshDatabase &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    const ConnectionSettings &settings() const { return m_settings; }
    Kind kind() const { return m_kind; }

    // Runs one statement on a connection of its own (test set-up such as
    // triggers that inject failures).
    bool exec(const QString &sql, QString *error = nullptr);
    // Makes every UPDATE or DELETE (operation) of a table fail where the
    // condition on OLD holds, e.g. "OLD.\"BILAGSNR\" = 5": an injected fault.
    bool failWrites(const QString &table, const QString &operation, const QString &when, QString *error);
    // Server only: ends every connection to this test's database from a
    // connection of its own (pg_terminate_backend, as an administrator or
    // a server restart does) and waits until they are gone. With
    // refuseNew the database takes no new connection either (the server is
    // not back) until allowConnections().
    bool endConnections(bool refuseNew, QString *error);
    bool allowConnections(QString *error);

private:
    Kind m_kind;
    bool m_ok = false;
    QString m_error;
    QString m_pgName;
    QTemporaryDir m_dir;
    ConnectionSettings m_settings;
};

// A temporary directory a test makes the current directory (list formats,
// window placements and the report catalogue are read and written there):
// enter() in SetUp, and leave() in TearDown makes the former one current
// again (nothing when enter() never ran).
class CurrentTempDir : public QTemporaryDir {
public:
    // False when the directory could not be made or made current.
    bool enter()
    {
        m_old = QDir::currentPath();
        return isValid() && QDir::setCurrent(path());
    }
    void leave()
    {
        if (!m_old.isEmpty())
            QDir::setCurrent(m_old);
        m_old.clear();
    }

private:
    QString m_old;
};

// Fresh SQLite settings in a temporary directory.
ConnectionSettings sqliteIn(const QTemporaryDir &dir, const QString &file = QStringLiteral("region.db"));

// One test of this test program (full name "Suite.Test"), run in a process
// of its own. With asUnprivileged the process gives up root first and runs
// as the unprivileged user "nobody" (65534): root may write any file, so a
// test of a refused write means nothing as root. Its output (standard
// output and error together); *exitCode gets its exit status (77 when it
// could not become that user, -1 when it did not start or end in time).
QString runTestProcess(const QString &testName, const QProcessEnvironment &env, bool asUnprivileged, int *exitCode);

// How long a test waits for a process it started, or for a sign from one,
// unless it says otherwise: far below CTest's limit, so a process that
// hangs (a save that waits for ever) fails the test that waited for it, and
// the failure names what was awaited.
constexpr int ProcessWaitMs = 60000;

// Waits until the process ends by itself, at most ms. Otherwise a failed
// result "<what> did not end within N s" with the process's output so far,
// and the process is killed. Use as ASSERT_TRUE(processEnded(p, "...")).
::testing::AssertionResult processEnded(QProcess &process, const QString &what, int ms = ProcessWaitMs);

// Waits until the file at path exists (the sign another process gives), at
// most ms, and stops early when the process that gives it (when given) has
// ended. Otherwise a failed result naming what was awaited, with that
// process's output so far.
::testing::AssertionResult fileAppeared(const QString &path, const QString &what, QProcess *from = nullptr,
                                        int ms = ProcessWaitMs);

// For a test that needs an unprivileged user: under root, runs the current
// test again as "nobody" (runTestProcess) and checks that it passed there;
// returns true when it did so, and the caller returns at once. As any other
// user it returns false and the test runs here.
bool ranAsUnprivileged();
}

// Use at the top of a server test: skips when no server was started, fails
// under CI.
#define PV_REQUIRE_POSTGRES(var)                                                              \
    auto var##_opt = TestSupport::postgres();                                                 \
    if (!var##_opt) {                                                                         \
        if (TestSupport::requireServer())                                                     \
            FAIL() << "CI=true but no PostgreSQL server was given (PV_PG_DSN unset)";       \
        GTEST_SKIP() << "no PostgreSQL server for this run";                                 \
    }                                                                                         \
    const ConnectionSettings var = *var##_opt

// Runs a TEST_P suite (parameter std::string) once on SQLite and once on
// the server: "Databases/<Suite>.<Test>/sqlite" and ".../postgres".
#define PV_ON_BOTH_DATABASES(Suite)                                                            \
    INSTANTIATE_TEST_SUITE_P(Databases, Suite,                                                 \
                             ::testing::Values(std::string("sqlite"), std::string("postgres")), \
                             [](const auto &info) { return info.param; })
