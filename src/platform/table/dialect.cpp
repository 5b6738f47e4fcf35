#include "dialect.h"
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <sql.h>
#include <sqlext.h>

const SqlDialect &dialectFor(Dialect kind)
{
    switch (kind) {
    case Dialect::Sqlite: return sqliteDialect();
    case Dialect::PostgreSql: return postgresDialect();
    case Dialect::SqlServer: return sqlServerDialect();
    case Dialect::OtherOdbc: break;
    }
    return odbcDialect();
}

const SqlDialect &dialectOf(const QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QSQLITE"))
        return sqliteDialect();
    switch (db.driver() ? db.driver()->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::PostgreSQL: return postgresDialect();
    case QSqlDriver::MSSqlServer: return sqlServerDialect();
    default: break;
    }
    return odbcDialect();
}

// ---------------------------------------------------------------- shared SQL

QString SqlDialect::quote(const QString &identifier) const
{
    QString v = identifier;
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString SqlDialect::selectLimited(const QString &body, int rows) const
{
    return QStringLiteral("SELECT ") + body + QStringLiteral(" LIMIT %1").arg(rows);
}

QString SqlDialect::selectForUpdate(const QString &columns, const QString &table, const QString &where) const
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + where;
}

QString SqlDialect::insertReturningId(const QString &table, const QString &columns, const QString &marks,
                                      const QString &idColumn) const
{
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES (")
        + marks + QStringLiteral(") RETURNING ") + idColumn;
}

bool SqlDialect::commit(QSqlDatabase &db, QString *error) const
{
    if (db.commit())
        return true;
    if (error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

bool SqlDialect::rollback(QSqlDatabase &db) const { return db.rollback(); }

int SqlDialect::keyNamedIn(const QString &message, const TableDef &def, const QString &sqlName) const
{
    const QRegularExpression index(QRegularExpression::escape(sqlName) + QStringLiteral("_K(\\d+)"));
    const QRegularExpressionMatch m = index.match(message);
    if (m.hasMatch()) {
        const int k = m.captured(1).toInt() - 1;
        if (k >= 0 && k < def.keys.size())
            return k;
    }
    return -1;
}

bool SqlDialect::canCreateTables(QString *) const { return true; }

QString SqlDialect::indexDefinition(const QString &index, const QString &table, const QStringList &columns,
                                    bool unique) const
{
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quote(index), quote(table),
             columns.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------- helpers

namespace {
QString queryError(const QSqlQuery &q, const QString &sql)
{
    const QSqlError e = q.lastError();
    QString text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("ukjent feil");
    return text + QStringLiteral(" [") + sql.left(200) + QLatin1Char(']');
}
}

bool SqlRun::exec(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (error)
            *error = queryError(q, sql);
        return false;
    }
    return true;
}

bool SqlRun::run(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        if (error)
            *error = queryError(q, sql);
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        if (error)
            *error = queryError(q, sql);
        return false;
    }
    return true;
}

bool SqlRun::hasRow(QSqlDatabase &db, const QString &sql, const QVariantList &values, bool *found,
                        QString *error)
{
    QSqlQuery q(db);
    if (!SqlRun::run(q, sql, values, error))
        return false;
    *found = q.next();
    return true;
}

bool SqlDialect::readColumns(QSqlDatabase &db, const QString &sql, const QVariant &table,
                             QVector<Schema::ColumnInfo> *out, QString *error)
{
    QSqlQuery q(db);
    if (!SqlRun::run(q, sql, {table}, error))
        return false;
    while (q.next()) {
        Schema::ColumnInfo c;
        c.name = q.value(0).toString();
        c.type = q.value(1).toString();
        c.notNull = q.value(2).toInt() != 0;
        c.defaultValue = q.value(3).toString();
        c.collation = q.value(4).toString();
        out->append(c);
    }
    return true;
}

bool SqlDialect::readIndexRows(QSqlDatabase &db, const QString &sql, const QVariant &table,
                               QVector<Schema::IndexInfo> *out, QString *error)
{
    QSqlQuery q(db);
    if (!SqlRun::run(q, sql, {table}, error))
        return false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (out->isEmpty() || out->last().name != name) {
            Schema::IndexInfo ix;
            ix.name = name;
            ix.unique = q.value(1).toInt() != 0;
            out->append(ix);
        }
        out->last().columns << q.value(2).toString();
    }
    return true;
}

QString odbcState(const QSqlQuery &failed)
{
    const QSqlResult *result = failed.result();
    const QVariant h = result ? result->handle() : QVariant();
    if (!h.isValid() || h.data() == nullptr)
        return {};
    SQLHANDLE stmt = *static_cast<const SQLHANDLE *>(h.constData());
    if (!stmt)
        return {};
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length)))
        return {};
    return QString::fromLatin1(reinterpret_cast<const char *>(state));
}

bool SqlDialect::isConnectionLost(const QSqlQuery &failed) const
{
    const QString state = odbcState(failed);
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03"))
        return true;
    const QString native = failed.lastError().nativeErrorCode();
    if (native.startsWith(QLatin1String("08")) || native.startsWith(QLatin1String("57P0")))
        return true;
    return connectionLostIn(failed.lastError().text());
}

bool connectionLostIn(const QString &errorText)
{
    // Drivers that keep no state for a broken connection say so in words.
    const QString text = errorText.toLower();
    for (const char *words : {"connection has been lost", "server closed the connection", "connection lost",
                              "terminating connection", "could not send data to server", "no connection to the server",
                              "connection not open", "communication link failure", "could not receive data from server"})
        if (text.contains(QLatin1String(words)))
            return true;
    return false;
}

bool SqlDialect::connectionDead(const QSqlDatabase &db) const
{
    const QSqlDriver *driver = db.driver();
    if (!driver)
        return false;
    const QVariant h = driver->handle();
    // an ODBC connection handle; any other driver says nothing here
    if (!h.isValid() || db.driverName() != QLatin1String("QODBC")
        || (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0))
        return false;
    SQLHANDLE dbc = *static_cast<const SQLHANDLE *>(h.constData());
    if (!dbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}
