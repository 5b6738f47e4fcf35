#include "sqlsession.h"
#include <QSqlQuery>
#include "../text.h"
#include "../threadcontext.h"
#include "collation.h"
#include "pvci.h"
#include "tableerror.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The collation compares the stored UTF-8 as it is, with no QString made
// per comparison; the loadable extension registers the same function.
int sqliteCollate(void *, int la, const void *a, int lb, const void *b)
{
    return Pvci::compareUtf8(a, std::size_t(la), b, std::size_t(lb));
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

namespace {
// The driver's diagnostic of a statement handle, its lines joined.
QString odbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList lines;
    SQLWCHAR state[6], text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &length)); ++i)
        lines << QString::fromUtf16(reinterpret_cast<const char16_t *>(text), qMin<int>(length, 1023));
    return lines.join(QLatin1Char('\n'));
}

// The rows of an ODBC query fetched a block at a time: false with the
// driver's text when the driver would not (the caller reads another way
// then only when nothing was handed on yet: *started false).
bool odbcBlockRead(SQLHDBC dbc, const QString &sql, const QVariantList &binds,
                   const std::function<void(const QVariant *row)> &take, bool *started, QString *error)
{
    constexpr SQLULEN BlockRows = 512;
    constexpr SQLLEN LongestColumn = 4000;
    *started = false;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st))) {
        *error = odbcDiagnostic(SQL_HANDLE_DBC, dbc);
        return false;
    }
    struct Free {
        SQLHSTMT st;
        ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, st); }
    } freeAtEnd{st};
    const auto failed = [&] {
        *error = odbcDiagnostic(SQL_HANDLE_STMT, st);
        return false;
    };
    const std::u16string text = sql.toStdU16String();
    if (!SQL_SUCCEEDED(SQLPrepareW(st, reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.c_str())), SQL_NTS)))
        return failed();
    // the values bound, kept alive until the statement has run
    std::vector<std::u16string> texts(binds.size());
    std::vector<SQLBIGINT> numbers(binds.size());
    std::vector<SQLLEN> lengths(binds.size());
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant &v = binds[i];
        const int type = v.metaType().id();
        SQLRETURN rc;
        if (type == QMetaType::QString) {
            texts[i] = v.toString().toStdU16String();
            lengths[i] = SQLLEN(texts[i].size() * sizeof(char16_t));
            rc = SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                  std::max<SQLULEN>(1, texts[i].size()), 0,
                                  reinterpret_cast<SQLPOINTER>(texts[i].data()), lengths[i], &lengths[i]);
        } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short
                   || type == QMetaType::UInt || type == QMetaType::ULongLong) {
            numbers[i] = v.toLongLong();
            lengths[i] = 0;
            rc = SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  &numbers[i], 0, &lengths[i]);
        } else {
            *error = QStringLiteral("value of type %1").arg(QString::fromLatin1(v.typeName()));
            return false;
        }
        if (!SQL_SUCCEEDED(rc))
            return failed();
    }
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(st, &columns)) || columns < 1)
        return failed();
    std::vector<SQLLEN> width(columns);
    for (SQLSMALLINT c = 0; c < columns; ++c) {
        SQLULEN size = 0;
        SQLSMALLINT type = 0, digits = 0, nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(st, SQLUSMALLINT(c + 1), nullptr, 0, nullptr, &type, &size, &digits, &nullable)))
            return failed();
        if (size == 0 || SQLLEN(size) > LongestColumn) {
            *error = QStringLiteral("column %1 too long for a block read").arg(c + 1);
            return false;
        }
        width[c] = SQLLEN(size) + 4;   // a sign, a decimal point, the terminator
    }
    SQLULEN fetched = 0;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))
        return failed();
    std::vector<std::vector<char16_t>> buffers(columns);
    std::vector<std::vector<SQLLEN>> indicators(columns, std::vector<SQLLEN>(BlockRows));
    for (SQLSMALLINT c = 0; c < columns; ++c) {
        buffers[c].resize(size_t(width[c]) * BlockRows);
        if (!SQL_SUCCEEDED(SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_WCHAR, buffers[c].data(),
                                      width[c] * SQLLEN(sizeof(char16_t)), indicators[c].data())))
            return failed();
    }
    if (!SQL_SUCCEEDED(SQLExecute(st)))
        return failed();
    std::vector<QVariant> row(columns);
    for (;;) {
        const SQLRETURN rc = SQLFetch(st);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return failed();
        *started = true;
        for (SQLULEN r = 0; r < fetched; ++r) {
            for (SQLSMALLINT c = 0; c < columns; ++c) {
                const SQLLEN n = indicators[c][r];
                if (n == SQL_NULL_DATA) {
                    row[c] = QVariant();
                    continue;
                }
                const qsizetype chars = std::min<qsizetype>(n / qsizetype(sizeof(char16_t)), width[c] - 1);
                row[c] = QString::fromUtf16(buffers[c].data() + size_t(width[c]) * r, chars);
            }
            take(row.data());
        }
    }
    return true;
}
}

bool SqlSession::readRows(const QString &sql, const QVariantList &binds, const std::function<void(const QVariant *row)> &take)
{
    if (!ensureOpen())
        return false;
    if (m_dialect->readsNatively()) {
        sqlite3_stmt *st = nativeStatement(sql);
        if (!st)
            return false;
        for (int i = 0; i < binds.size(); ++i) {
            const QVariant &v = binds[i];
            if (v.metaType().id() == QMetaType::QString) {
                const QString t = v.toString();
                sqlite3_bind_text16(st, i + 1, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            } else if (v.metaType().id() == QMetaType::Double) {
                sqlite3_bind_double(st, i + 1, v.toDouble());
            } else {
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            }
        }
        const int columns = sqlite3_column_count(st);
        std::vector<QVariant> row(columns);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: row[c] = QVariant(); break;
                case SQLITE_INTEGER: row[c] = QVariant::fromValue<qint64>(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: row[c] = sqlite3_column_double(st, c); break;
                case SQLITE_BLOB:
                    // Bytes stay bytes, also in a column meant for a number
                    // or a text, so the caller can tell them apart.
                    row[c] = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                    break;
                default:
                    row[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                               sqlite3_column_bytes(st, c));
                }
            }
            take(row.data());
        }
        const bool failed = rc != SQLITE_DONE;
        const QString message = failed ? QString::fromUtf8(sqlite3_errmsg(nativeHandle())) : QString();
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (failed) {
            ThreadContext::current().setError(TableError::DriverError,
                                              TableError::text(TableError::DriverError) + QStringLiteral(": ") + message);
            return false;
        }
        return true;
    }
    QSqlDatabase db = database();
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (db.driverName() == QLatin1String("QODBC") && h.isValid()
        && (qstrcmp(h.typeName(), "SQLHANDLE") == 0 || qstrcmp(h.typeName(), "void*") == 0)) {
        SQLHDBC dbc = *static_cast<const SQLHANDLE *>(h.constData());
        bool started = false;
        QString error;
        if (dbc && odbcBlockRead(dbc, sql, binds, take, &started, &error))
            return true;
        if (started || m_dialect->connectionDead(db)) {
            if (m_dialect->connectionDead(db)) {
                m_lost = true;
                setLost(error);
            } else {
                ThreadContext::current().setError(TableError::DriverError,
                                                  TableError::text(TableError::DriverError) + QStringLiteral(": ") + error);
            }
            return false;
        }
        // the driver would not: read as any query reads
    }
    QSqlQuery *q = execute(sql, binds);
    if (!q)
        return false;
    const int columns = q->record().count();
    std::vector<QVariant> row(columns);
    while (q->next()) {
        for (int c = 0; c < columns; ++c)
            row[c] = q->value(c);
        take(row.data());
    }
    return finishRead(*q);
}

bool SqlSession::finishRead(QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    q.finish();
    if (e.isValid() && e.type() != QSqlError::NoError) {
        ThreadContext::current().setError(TableError::DriverError,
                                          TableError::text(TableError::DriverError) + QStringLiteral(": ") + e.text());
        return false;
    }
    return true;
}

bool SqlSession::readColumns(const QStringList &columns, const QString &rest, const QVariantList &binds,
                             const std::function<void(const QVariant *row)> &take)
{
    if (!ensureOpen())
        return false;
    const QString packed = m_dialect->packedColumns(columns);
    if (packed.isEmpty())
        return readRows(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QLatin1Char(' ') + rest, binds, take);
    const qsizetype n = columns.size();
    std::vector<QVariant> row(static_cast<size_t>(n));
    bool malformed = false;
    const bool read = readRows(QStringLiteral("SELECT ") + packed + QLatin1Char(' ') + rest, binds, [&](const QVariant *one) {
        if (malformed)
            return;
        const QString text = one[0].toString();
        qsizetype at = 0;
        for (qsizetype c = 0; c < n; ++c) {
            const qsizetype colon = text.indexOf(QLatin1Char(':'), at);
            bool ok = colon > at;
            const qsizetype length = ok ? QStringView(text).mid(at, colon - at).toLongLong(&ok) : 0;
            if (!ok) {
                malformed = true;
                return;
            }
            // the length counts characters; a character beyond the BMP is two UTF-16 units here
            qsizetype end = colon + 1;
            for (qsizetype k = 0; k < length && end < text.size(); ++k)
                end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
            row[size_t(c)] = text.mid(colon + 1, end - colon - 1);
            at = end;
        }
        take(row.data());
    });
    if (read && malformed) {
        ThreadContext::current().setError(TableError::DriverError, TableError::text(TableError::DriverError)
                                                                       + QStringLiteral(": a packed row could not be read"));
        return false;
    }
    return read;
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

// True when the host of a SQL Server name ("host", "host,port" or
// "host\\instance", as FreeTDS reads it) resolves to an address.
static bool sqlServerHostKnown(const QString &server)
{
    QString host = server;
    for (QChar stop : {QLatin1Char(','), QLatin1Char('\\')})
        if (const qsizetype at = host.indexOf(stop); at >= 0)
            host.truncate(at);
    if (host.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0)
        return false;
    ::freeaddrinfo(found);
    return true;
}

// A region database holds every user's password: a new one is made empty
// (a valid SQLite database) and readable and writable by its owner only
// before SQLite opens it (the local files follow their own table
// definitions); SQLite gives its -wal and -shm files the same
// permissions. Only a file that is not there is made, so the mode a site
// gave an existing file stays. When it cannot be made, SQLite's own open
// says why.
static void createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    // the umask may have taken more away, never given more
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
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
        else if (!localFile && !fi.exists())
            createPrivateFile(file);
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
        if (errorText) {
            *errorText = db.lastError().text();
            // A name that is neither a data source nor a host is most often
            // a misspelt data source: FreeTDS's "Unknown host" would send
            // the administrator looking for a SQL Server.
            const QString name = withoutTrailingWhitespace(settings.server).trimmed();
            if (settings.kind() == ConnectionSettings::Kind::SqlServer && !sqlServerHostKnown(name))
                *errorText = QStringLiteral("Ingen ODBC-datakilde med navnet \"%1\" er satt opp på denne maskinen, "
                                            "og ingen SQL Server-maskin med det navnet er kjent. Kontroller "
                                            "servernavnet i regionens innstillinger og datakildene i /etc/odbc.ini "
                                            "eller ~/.odbc.ini.")
                                 .arg(name);
        }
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
