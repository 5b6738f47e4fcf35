#include "testsupport.h"
#include <QCoreApplication>
#include "platform/threadcontext.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace TestSupport {
std::optional<ConnectionSettings> postgres()
{
    const QString dsn = qEnvironmentVariable("PV_PG_DSN");
    if (dsn.isEmpty())
        return std::nullopt;
    ConnectionSettings s;
    s.server = dsn;
    s.database = qEnvironmentVariable("PV_PG_DATABASE");
    s.user = qEnvironmentVariable("PV_PG_USER");
    s.password = qEnvironmentVariable("PV_PG_PASSWORD");
    return s;
}

bool requireServer() { return qEnvironmentVariable("CI") == QStringLiteral("true"); }

ConnectionSettings sqliteIn(const QTemporaryDir &dir, const QString &file)
{
    ConnectionSettings s;
    s.server = QStringLiteral("sqlite");
    s.database = file;
    s.baseDirectory = dir.path();
    return s;
}

::testing::AssertionResult processEnded(QProcess &process, const QString &what, int ms)
{
    if (process.state() == QProcess::NotRunning || process.waitForFinished(ms))
        return ::testing::AssertionSuccess();
    process.kill();
    process.waitForFinished(5000);
    return ::testing::AssertionFailure() << what.toStdString() << " did not end within " << ms / 1000
                                         << " s; killed. Its output so far:\n"
                                         << process.readAll().toStdString();
}

::testing::AssertionResult fileAppeared(const QString &path, const QString &what, QProcess *from, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(path)) {
        if (from && from->state() == QProcess::NotRunning && !QFile::exists(path))
            return ::testing::AssertionFailure() << what.toStdString() << " never came (" << path.toStdString()
                                                 << "): the process that gives it ended first. Its output:\n"
                                                 << from->readAll().toStdString();
        if (clock.elapsed() > ms)
            return ::testing::AssertionFailure() << what.toStdString() << " did not come within " << ms / 1000
                                                 << " s (" << path.toStdString() << ")"
                                                 << (from ? ". The output so far of the process that gives it:\n"
                                                              + from->readAll().toStdString()
                                                          : std::string());
        if (from)
            from->waitForFinished(10);   // reads its output meanwhile, so it never blocks on a full pipe
        else
            QThread::msleep(10);
    }
    return ::testing::AssertionSuccess();
}

QString runTestProcess(const QString &testName, const QProcessEnvironment &env, bool asUnprivileged, int *exitCode)
{
    constexpr uid_t Nobody = 65534;
    QProcess worker;
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::MergedChannels);
    if (asUnprivileged) {
        worker.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
                _exit(77);
        });
        // Its own temporary directory and current directory, where that user may write.
        worker.setWorkingDirectory(QDir::tempPath());
    }
    worker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    const QString what = QStringLiteral("the test process ") + testName;
    const ::testing::AssertionResult ended = worker.waitForStarted(10000)
        ? processEnded(worker, what)
        : ::testing::AssertionFailure() << what.toStdString() << " did not start: " << worker.errorString().toStdString();
    *exitCode = ended && worker.exitStatus() == QProcess::NormalExit ? worker.exitCode() : -1;
    QString output = QString::fromLocal8Bit(worker.readAll());
    if (!ended)
        output += QStringLiteral("\n(%1)").arg(QString::fromStdString(ended.message()));
    return output;
}

bool ranAsUnprivileged()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    int status = -1;
    const QString output = runTestProcess(name, QProcessEnvironment::systemEnvironment(), true, &status);
    EXPECT_NE(status, 77) << "could not run the test as the unprivileged user";
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << "the test ran as the unprivileged user, not skipped: " << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
    return true;
}
}

namespace TestSupport {
namespace {
// Runs one statement on a connection of its own.
bool execOn(const ConnectionSettings &settings, const QString &sql, QString *error)
{
    const QString name = QStringLiteral("pv-test-exec");
    bool ok = false;
    {
        Dialect d;
        if (!SqlSession::openConnection(settings, name, error, &d))
            return false;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok && error)
            *error = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// On the server's test database: creating and dropping the per-test ones.
bool adminExec(const QString &sql, QString *error)
{
    auto pg = postgres();
    return pg && execOn(*pg, sql, error);
}
}

FreshDatabase::FreshDatabase(Kind kind)
    : m_kind(kind)
{
    if (kind == Kind::Sqlite) {
        m_settings = sqliteIn(m_dir);
        m_ok = true;
    } else {
        auto pg = postgres();
        if (!pg) {
            m_error = QStringLiteral("no PostgreSQL server for this run");
            return;
        }
        m_pgName = QStringLiteral("pvt_%1_%2").arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate() % 1000000000);
        if (!adminExec(QStringLiteral("CREATE DATABASE \"%1\"").arg(m_pgName), &m_error)) {
            m_pgName.clear();
            return;
        }
        m_settings = *pg;
        m_settings.database = m_pgName;
        m_ok = true;
    }
    ConnectionSettings::current() = m_settings;
    if (ThreadContext *ctx = ThreadContext::currentOrNull())
        ctx->session().reset();
}

FreshDatabase::~FreshDatabase()
{
    if (ThreadContext *ctx = ThreadContext::currentOrNull())
        ctx->session().reset();
    if (!m_pgName.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_pgName), nullptr);
}

bool FreshDatabase::exec(const QString &sql, QString *error) { return execOn(m_settings, sql, error); }

bool FreshDatabase::endConnections(bool refuseNew, QString *error)
{
    if (m_pgName.isEmpty()) {
        if (error)
            *error = QStringLiteral("only a server database has connections to end");
        return false;
    }
    if (refuseNew && !adminExec(QStringLiteral("ALTER DATABASE \"%1\" CONNECTION LIMIT 0").arg(m_pgName), error))
        return false;
    auto pg = postgres();
    const QString name = QStringLiteral("pv-test-ender");
    bool ok = false;
    {
        if (!SqlSession::openConnection(*pg, name, error, nullptr))
            return false;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = '%1' AND pid <> pg_backend_pid()").arg(m_pgName));
        if (!ok && error)
            *error = q.lastError().text();
        // pg_terminate_backend only signals: wait until the backends are gone
        for (int i = 0; ok && i < 500; ++i) {
            QSqlQuery left(db);
            if (!left.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(m_pgName))
                || !left.next() || left.value(0).toInt() == 0)
                break;
            QThread::msleep(10);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool FreshDatabase::allowConnections(QString *error)
{
    return !m_pgName.isEmpty()
        && adminExec(QStringLiteral("ALTER DATABASE \"%1\" CONNECTION LIMIT -1").arg(m_pgName), error);
}

bool FreshDatabase::failWrites(const QString &table, const QString &operation, const QString &when, QString *error)
{
    static int serial = 0;
    const QString name = QStringLiteral("pv_fail_%1").arg(++serial);
    if (m_kind == Kind::Sqlite)
        return exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON \"%3\" WHEN %4 "
                                   "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                        .arg(name, operation, table, when), error);
    return exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN IF %2 THEN RAISE EXCEPTION 'injected failure'; END IF; "
                               "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END$$")
                    .arg(name, when), error)
        && exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON \"%3\" FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(name, operation, table), error);
}
}
