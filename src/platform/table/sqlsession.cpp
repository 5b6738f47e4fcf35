#include "sqlsession.h"
#include <QSqlQuery>
#include "../text.h"
#include "../threadcontext.h"
#include "collation.h"
#include "tableerror.h"
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

namespace {
// A lost connection on the context: our words and the driver's first line
// (its further lines repeat the same in a server's words), so that a
// message box shows one clear line.
void setLost(const QString &driverText = QString())
{
    QString said;
    for (const QString &line : driverText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        said = line.simplified();
        if (!said.isEmpty())
            break;
    }
    QString text = TableError::text(TableError::ConnectionLost);
    if (!said.isEmpty() && !said.startsWith(text))
        text += QStringLiteral(": ") + said;
    else if (!said.isEmpty())
        text = said;
    ThreadContext::current().setError(TableError::ConnectionLost, text);
}

int sqliteCollate(void *, int la, const void *a, int lb, const void *b)
{
    const QString sa = QString::fromUtf8(static_cast<const char *>(a), la);
    const QString sb = QString::fromUtf8(static_cast<const char *>(b), lb);
    return Collation::compare(sa, sb);
}
}

ConnectionSettings::Kind ConnectionSettings::kind() const
{
    const QString s = server.trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return Kind::Sqlite;
    if (odbcDataSourceExists(s))
        return Kind::OdbcDataSource;
    return Kind::SqlServer;
}

QString ConnectionSettings::sqliteFile() const
{
    const QString name = withoutTrailingWhitespace(database);
    if (QFileInfo(name).isAbsolute() || baseDirectory.isEmpty())
        return name;
    return QDir(baseDirectory).filePath(name);
}

QString odbcQuote(const QString &value)
{
    // Braces only where the value needs them: the PostgreSQL driver takes
    // braces around a plain value literally.
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
        || value.contains(QLatin1Char('}')) || value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    if (!needs)
        return value;
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString ConnectionSettings::odbcConnectString() const
{
    QStringList parts;
    if (kind() == Kind::OdbcDataSource) {
        parts << QStringLiteral("DSN=") + withoutTrailingWhitespace(server).trimmed();
        if (!withoutTrailingWhitespace(database).isEmpty())
            parts << QStringLiteral("DATABASE=") + odbcQuote(withoutTrailingWhitespace(database));
    } else {
        parts << QStringLiteral("DRIVER={FreeTDS}")
              << QStringLiteral("SERVER=") + odbcQuote(withoutTrailingWhitespace(server).trimmed())
              << QStringLiteral("DATABASE=") + odbcQuote(withoutTrailingWhitespace(database))
              << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
    }
    if (!withoutTrailingWhitespace(user).isEmpty())
        parts << QStringLiteral("UID=") + odbcQuote(withoutTrailingWhitespace(user));
    if (!withoutTrailingWhitespace(password).isEmpty())
        parts << QStringLiteral("PWD=") + odbcQuote(withoutTrailingWhitespace(password));
    return parts.join(QLatin1Char(';'));
}

QString ConnectionSettings::ownerText() const
{
    return withoutTrailingWhitespace(server) + QLatin1Char(',') + withoutTrailingWhitespace(database) + QLatin1Char(',')
        + withoutTrailingWhitespace(user) + QLatin1Char(',') + withoutTrailingWhitespace(password);
}

ConnectionSettings &ConnectionSettings::current()
{
    static ConnectionSettings s;
    return s;
}

bool odbcDataSourceExists(const QString &name)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return false;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLCHAR dsn[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR desc[512];
    SQLSMALLINT dsnLen = 0, descLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, dsn, sizeof dsn, &dsnLen, desc, sizeof desc, &descLen))) {
        direction = SQL_FETCH_NEXT;
        if (QString::fromUtf8(reinterpret_cast<const char *>(dsn)).compare(name, Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

QString quoteIdentifier(Dialect d, const QString &name) { return dialectFor(d).quote(name); }

bool isValidTablePrefix(const QString &prefix)
{
    if (prefix.size() > 20)
        return false;
    for (QChar c : prefix)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')))
            return false;
    return true;
}

bool isSafeTableName(const QString &name)
{
    if (name.isEmpty() || name.size() > 60)
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')))
            return false;
    return true;
}

// ---------------------------------------------------------------------------

SqlSession::SqlSession(int contextNumber)
    : m_name(QStringLiteral("pv-context-%1-%2").arg(contextNumber).arg(quintptr(this), 0, 16))
{
}

SqlSession::SqlSession(const QString &connectionName, const ConnectionSettings &fixed, bool readOnly)
    : m_name(connectionName)
    , m_fixed(true)
    , m_readOnly(readOnly)
    , m_settings(fixed)
{
}

SqlSession::~SqlSession() { reset(); }

QSqlQuery *SqlSession::prepared(const QString &sql)
{
    if (!ensureOpen())
        return nullptr;
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second.get();
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        if (m_dialect->isConnectionLost(*q)) {
            m_lost = true;
            setLost(q->lastError().text());
        } else {
            ThreadContext::current().setError(TableError::DriverError, q->lastError().text());
        }
        return nullptr;
    }
    QSqlQuery *raw = q.get();
    m_statements.emplace(sql, std::move(q));
    return raw;
}

QSqlQuery *SqlSession::execute(const QString &sql, const QVariantList &binds, bool *duplicate)
{
    if (duplicate)
        *duplicate = false;
    const bool reads = sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    for (int attempt = 0;; ++attempt) {
        // A read that met a lost connection outside a transaction runs once
        // more on a new one.
        const auto again = [&] { return attempt == 0 && reads && m_lost && !m_inTransaction; };
        QSqlQuery *q = prepared(sql);
        if (!q) {
            if (again())
                continue;
            return nullptr;
        }
        for (int i = 0; i < binds.size(); ++i)
            q->bindValue(i, binds[i]);
        if (q->exec())
            return q;
        const QSqlError e = q->lastError();
        const bool lost = m_dialect->isConnectionLost(*q) || m_dialect->connectionDead(database());
        const bool dup = !lost && m_dialect->isDuplicateKey(*q);
        q->finish();
        if (lost) {
            m_lost = true;
            if (again())
                continue;
            setLost(e.text());
            return nullptr;
        }
        if (duplicate)
            *duplicate = dup;
        const int code = dup ? TableError::DuplicateKey : TableError::DriverError;
        ThreadContext::current().setError(code, TableError::text(code) + QStringLiteral(": ") + e.text());
        return nullptr;
    }
}

sqlite3 *SqlSession::nativeHandle() const
{
    if (!m_open || !m_dialect->readsNatively())
        return nullptr;
    const QVariant handle = database().driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
}

sqlite3_stmt *SqlSession::nativeStatement(const QString &sql)
{
    if (!ensureOpen())
        return nullptr;
    auto it = m_native.find(sql);
    if (it != m_native.end())
        return it->second;
    sqlite3 *h = nativeHandle();
    if (!h) {
        ThreadContext::current().setError(TableError::DriverError, QStringLiteral("no SQLite handle"));
        return nullptr;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        ThreadContext::current().setError(TableError::DriverError, QString::fromUtf8(sqlite3_errmsg(h)));
        return nullptr;
    }
    m_native.emplace(sql, st);
    return st;
}

bool SqlSession::prepareSqlite(QSqlDatabase &db, QString *errorText, bool wal)
{
    const QVariant handle = db.driver()->handle();
    sqlite3 *h = handle.isValid() ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
    if (!h) {
        if (errorText)
            *errorText = QStringLiteral("no SQLite handle");
        return false;
    }
    sqlite3_create_collation(h, Collation::SqliteName, SQLITE_UTF8, nullptr, sqliteCollate);
    sqlite3_busy_timeout(h, 2000);
    QSqlQuery q(db);
    // Reading the schema proves the file is a database at all.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    if (!wal)
        return true;
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

bool SqlSession::openConnection(const ConnectionSettings &settings, const QString &connectionName,
                                QString *errorText, Dialect *dialect, bool localFile, bool readOnly,
                                bool *openedReadOnly)
{
    if (openedReadOnly)
        *openedReadOnly = false;
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    if (settings.kind() == ConnectionSettings::Kind::Sqlite) {
        const QString file = settings.sqliteFile();
        if (file.isEmpty()) {
            if (errorText)
                *errorText = QStringLiteral("Databasenavn mangler");
            return false;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        QString name = file;
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
        const QFileInfo fi(file);
        // A region file this user may not write is read only; opened for
        // writing it would fail at the first write instead.
        const bool readOnlyFile = !localFile && fi.exists() && !fi.isWritable();
        if (readOnlyFile && !QFileInfo(fi.absolutePath()).isWritable()
            && !QFileInfo::exists(file + QStringLiteral("-shm"))) {
            // No -shm file can be made beside it: read it as a file that
            // does not change while it is open.
            name = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(fi.absoluteFilePath(), "/"))
                + QStringLiteral("?immutable=1");
            options += QStringLiteral(";QSQLITE_OPEN_URI");
        }
        if (readOnly || readOnlyFile)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        if (!db.open()) {
            if (errorText)
                *errorText = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            return false;
        }
        if (!prepareSqlite(db, errorText, !localFile && !readOnlyFile)) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            return false;
        }
        if (dialect)
            *dialect = sqliteDialect().kind();
        if (openedReadOnly)
            *openedReadOnly = readOnly || readOnlyFile;
        return true;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName);
    if (settings.kind() == ConnectionSettings::Kind::OdbcDataSource) {
        // The ODBC driver of Qt writes "DSN=" before the name and appends
        // UID and PWD from the user name and password it is given.
        QString text = withoutTrailingWhitespace(settings.server).trimmed();
        if (!withoutTrailingWhitespace(settings.database).isEmpty())
            text += QStringLiteral(";DATABASE=") + odbcQuote(withoutTrailingWhitespace(settings.database));
        db.setDatabaseName(text);
        db.setUserName(odbcQuote(withoutTrailingWhitespace(settings.user)));
        db.setPassword(odbcQuote(withoutTrailingWhitespace(settings.password)));
    } else {
        db.setDatabaseName(settings.odbcConnectString());
    }
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open()) {
        if (errorText)
            *errorText = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return false;
    }
    if (dialect)
        *dialect = dialectOf(db).kind();
    return true;
}

bool SqlSession::ensureOpen()
{
    const bool reconnecting = m_lost;
    if (m_lost) {
        // A transaction lost with its connection ends with its guard's
        // roll-back; nothing of it may run on a new connection.
        if (m_inTransaction) {
            setLost();
            return false;
        }
        reset();
    }
    if (m_fixed && m_open)
        return true;
    const ConnectionSettings want = m_fixed ? m_settings : ConnectionSettings::current();
    if (m_open && (m_inTransaction || want == m_settings))
        return true;
    reset();
    QString err;
    Dialect kind;
    bool readOnly = false;
    if (!openConnection(want, m_name, &err, &kind, m_fixed, m_readOnly, &readOnly)) {
        // The server is not back yet: still a lost connection, made again
        // by the next operation that tries.
        if (reconnecting)
            setLost(err);
        else
            ThreadContext::current().setError(TableError::DriverError, err);
        return false;
    }
    m_dialect = &dialectFor(kind);
    m_settings = want;
    m_open = true;
    m_databaseReadOnly = readOnly;
    m_lost = false;
    if (reconnecting)
        m_reconnected = true;
    // The locks this connection held end with the old one: taken again.
    if (!m_ownLocks.isEmpty()) {
        const QSet<qint64> keys = m_ownLocks;
        m_ownLocks.clear();
        const int code = ThreadContext::current().errorCode();
        const QString text = ThreadContext::current().errorText();
        for (qint64 key : keys)
            takeLock(key);
        ThreadContext::current().setError(code, text);
    }
    return true;
}

ConnectionLocks *SqlSession::locks()
{
    if (!m_locksMade && m_open) {
        m_locks = m_dialect->connectionLocks(database());
        m_locksMade = true;
    }
    return m_locks.get();
}

bool SqlSession::takeLock(qint64 key)
{
    if (!ensureOpen())
        return false;
    if (m_ownLocks.contains(key))
        return true;
    ConnectionLocks *l = locks();
    QString error;
    QSqlDatabase db = database();
    if (l && !l->take(db, key, &error)) {
        ThreadContext::current().setError(TableError::DriverError, error);
        return false;
    }
    m_ownLocks.insert(key);
    return true;
}

void SqlSession::giveLock(qint64 key)
{
    if (!m_ownLocks.remove(key) || !m_open)
        return;
    if (ConnectionLocks *l = locks()) {
        QSqlDatabase db = database();
        l->give(db, key);
    }
}

bool SqlSession::heldLocks(const QVector<qint64> &keys, QSet<qint64> *held)
{
    if (!ensureOpen())
        return false;
    ConnectionLocks *l = locks();
    if (!l) {
        for (qint64 key : keys)
            held->insert(key);
        return true;
    }
    QString error;
    QSqlDatabase db = database();
    if (!l->heldElsewhere(db, keys, held, &error)) {
        ThreadContext::current().setError(TableError::DriverError, error);
        return false;
    }
    for (qint64 key : keys)
        if (m_ownLocks.contains(key))
            held->insert(key);
    return true;
}

bool SqlSession::askCatalogue(const std::function<bool(QSqlDatabase &db, QString *error)> &question)
{
    for (int attempt = 0;; ++attempt) {
        if (!ensureOpen())
            return false;
        QString error;
        {
            QSqlDatabase db = database();
            if (question(db, &error))
                return true;
            if (!connectionLostIn(error) && !m_dialect->connectionDead(db)) {
                ThreadContext::current().setError(TableError::DriverError, error);
                return false;
            }
        }
        m_lost = true;
        if (attempt > 0 || m_inTransaction) {
            setLost(error);
            return false;
        }
    }
}

bool SqlSession::isOpen() const { return m_open; }

void SqlSession::reset()
{
    if (!m_open)
        return;
    m_statements.clear();
    // (the locks end with the connection; m_ownLocks remembers them for a
    // connection made again)
    m_locks.reset();
    m_locksMade = false;
    for (auto &entry : m_native)
        sqlite3_finalize(entry.second);
    m_native.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_inTransaction)
            rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
    m_inTransaction = false;
}

QSqlDatabase SqlSession::database() const { return QSqlDatabase::database(m_name, false); }

bool SqlSession::begin(int timeoutMs)
{
    // Nothing has run in the transaction yet: a begin that finds the
    // connection lost connects again and begins once more.
    for (int attempt = 0;; ++attempt) {
        if (!ensureOpen())
            return false;
        if (m_inTransaction) {
            ThreadContext::current().setError(TableError::DriverError, QStringLiteral("Transaction already active"));
            return false;
        }
        QString error;
        {
            QSqlDatabase db = database();
            if (m_dialect->beginWrite(db, timeoutMs, &error)) {
                m_inTransaction = true;
                return true;
            }
            if (!connectionLostIn(error) && !m_dialect->connectionDead(db)) {
                ThreadContext::current().setError(TableError::TransactionTimeout, error);
                return false;
            }
        }
        m_lost = true;
        if (attempt > 0) {
            setLost(error);
            return false;
        }
    }
}

bool SqlSession::commit()
{
    if (!m_inTransaction)
        return true;
    if (m_lost) {
        // the server ended the transaction with the connection: nothing of
        // it was kept, whatever the driver would answer to a commit
        rollback();
        setLost();
        return false;
    }
    QSqlDatabase db = database();
    QString error;
    const bool ok = m_dialect->commit(db, &error);
    if (!ok) {
        if (connectionLostIn(error) || m_dialect->connectionDead(db))
            m_lost = true;
        if (m_lost)
            setLost(error);
        else
            ThreadContext::current().setError(TableError::DriverError, error);
    }
    m_inTransaction = false;
    m_dialect->endTransaction(db);
    return ok;
}

bool SqlSession::rollback()
{
    if (!m_inTransaction)
        return true;
    QSqlDatabase db = database();
    const bool ok = m_dialect->rollback(db);
    m_inTransaction = false;
    m_dialect->endTransaction(db);
    return ok;
}
