#include "testsupport.h"
#include <QCoreApplication>
#include "platform/threadcontext.h"
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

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
