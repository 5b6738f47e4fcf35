// PostgreSQL, reached through ODBC.
#include "dialect.h"
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Session advisory locks: the server ends them with the session, however
// the station ends. Two-part keys, the first naming the program's
// reservations, so no other use of advisory locks in the database meets
// them; pg_locks shows every session's (to every user).
class AdvisoryLocks final : public ConnectionLocks {
public:
    static constexpr int Space = 0x50565245;   // "PVRE"

    bool take(QSqlDatabase &db, qint64 key, QString *error) override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT pg_try_advisory_lock(CAST(? AS INTEGER), CAST(? AS INTEGER))"));
        q.addBindValue(Space);
        q.addBindValue(part(key));
        if (!q.exec() || !q.next()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        if (q.value(0).toBool())
            return true;
        if (error)
            *error = QStringLiteral("advisory lock %1 held by another session").arg(key);
        return false;
    }

    void give(QSqlDatabase &db, qint64 key) override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT pg_advisory_unlock(CAST(? AS INTEGER), CAST(? AS INTEGER))"));
        q.addBindValue(Space);
        q.addBindValue(part(key));
        q.exec();
    }

    bool heldElsewhere(QSqlDatabase &db, const QVector<qint64> &keys, QSet<qint64> *held, QString *error) override
    {
        if (keys.isEmpty())
            return true;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT CAST(objid AS BIGINT) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                                 "AND objsubid = 2 AND CAST(classid AS BIGINT) = ? AND database = (SELECT oid FROM "
                                 "pg_database WHERE datname = current_database())"));
        q.addBindValue(qint64(Space));
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        QSet<qint64> objids;
        while (q.next())
            objids.insert(q.value(0).toLongLong());
        for (qint64 key : keys)
            if (objids.contains(qint64(quint32(part(key)))))
                held->insert(key);
        return true;
    }

private:
    // The key's low 32 bits, as the lock function's second integer.
    static qint32 part(qint64 key) { return qint32(quint32(quint64(key) & 0xffffffffu)); }
};

class PostgresDialect final : public SqlDialect {
public:
    Dialect kind() const override { return Dialect::PostgreSql; }
    QString name() const override { return QStringLiteral("PostgreSQL"); }

    QString selectForUpdate(const QString &columns, const QString &table, const QString &where) const override
    {
        return SqlDialect::selectForUpdate(columns, table, where) + QStringLiteral(" FOR UPDATE");
    }
    QString lockTable(const QString &table) const override
    {
        return QStringLiteral("LOCK TABLE ") + table + QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE");
    }
    QString byteLengthFunction() const override { return QStringLiteral("OCTET_LENGTH"); }
    // psqlODBC converts every value on its own: a row read as one text is
    // read several times faster than its values one by one.
    QString packedColumns(const QStringList &columns) const override
    {
        QStringList parts;
        for (const QString &c : columns)
            parts << QStringLiteral("CAST(CHAR_LENGTH(CAST(%1 AS VARCHAR)) AS VARCHAR) || ':' || CAST(%1 AS VARCHAR)").arg(c);
        return parts.join(QStringLiteral(" || "));
    }

    std::unique_ptr<ConnectionLocks> connectionLocks(const QSqlDatabase &) const override
    {
        return std::make_unique<AdvisoryLocks>();
    }

    // The lock time-out is local to the transaction: it ends with it.
    bool beginWrite(QSqlDatabase &db, int timeoutMs, QString *error) const override
    {
        QSqlQuery q(db);
        const bool ok = db.transaction() && q.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(timeoutMs));
        if (!ok) {
            if (error)
                *error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
            if (db.driver()->hasFeature(QSqlDriver::Transactions))
                db.rollback();
        }
        return ok;
    }

    // unique_violation. Through ODBC the SQLSTATE is only on the statement
    // handle; the native error number is the ODBC driver's own.
    bool isDuplicateKey(const QSqlQuery &failed) const override
    {
        return odbcState(failed) == QLatin1String("23505")
            || failed.lastError().nativeErrorCode() == QLatin1String("23505");
    }

    // Half of every page kept free: a write of every row of a period (its
    // running balances, its voucher numbers) puts each row's new version on
    // its own page, so no index entry has to be written for a column that
    // no index holds.
    QString tableOptions() const override { return QStringLiteral(" WITH (fillfactor = 50)"); }

    QString identityDefinition() const override
    {
        return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    }

    QString columnDefinition(const FieldDef &f) const override
    {
        switch (f.type) {
        case FieldType::CString:
        case FieldType::PString:
        case FieldType::Memo:
            return QStringLiteral("VARCHAR(%1) NOT NULL DEFAULT '' COLLATE %2")
                .arg(std::max(1, f.capacity()))
                .arg(quote(QString::fromLatin1(Schema::PostgresCollation)));
        case FieldType::Byte:
        case FieldType::Short: return QStringLiteral("SMALLINT NOT NULL DEFAULT 0");
        case FieldType::Long:
        case FieldType::Date:
        case FieldType::Time: return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
        case FieldType::Decimal: return QStringLiteral("NUMERIC(11,2) NOT NULL DEFAULT 0");
        case FieldType::Blob: return QStringLiteral("BYTEA NOT NULL DEFAULT ''::bytea");
        }
        return QString();
    }

    // The collation of the text columns: created once per database. Two
    // programs creating it at the same moment may both try; the loser finds
    // it made and goes on.
    bool prepareSchema(QSqlDatabase &db, QString *error) const override
    {
        const QString check = QStringLiteral(
            "SELECT 1 FROM pg_collation c JOIN pg_namespace n ON n.oid = c.collnamespace "
            "WHERE c.collname = ? AND n.nspname = ANY (current_schemas(false))");
        const QString collation = QString::fromLatin1(Schema::PostgresCollation);
        bool found = false;
        if (!SqlRun::hasRow(db, check, {collation}, &found, error))
            return false;
        if (found)
            return true;
        QString createError;
        const QString sql = QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 "
                                           "(provider = icu, locale = 'nb-u-ks-level2', deterministic = false)")
                                .arg(quote(collation));
        if (SqlRun::exec(db, sql, &createError))
            return true;
        if (SqlRun::hasRow(db, check, {collation}, &found, error) && found)
            return true;
        if (error)
            *error = createError;
        return false;
    }

    bool tableExists(QSqlDatabase &db, const QString &sqlName, bool *found, QString *error) const override
    {
        // pg_class rather than information_schema: the latter hides tables
        // the user has no rights on, which still take the name.
        return SqlRun::hasRow(db,
                      QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE c.relname = ? AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
                                     "AND n.nspname = current_schema()"),
                      {sqlName}, found, error);
    }

    bool mayWrite(QSqlDatabase &db, const QString &sqlName) const override
    {
        bool found = true;
        QString error;
        const QString table = quote(sqlName);
        if (!SqlRun::hasRow(db,
                            QStringLiteral("SELECT 1 WHERE has_table_privilege(?, 'INSERT') AND "
                                           "has_table_privilege(?, 'UPDATE') AND has_table_privilege(?, 'DELETE')"),
                            {table, table, table}, &found, &error))
            return true;   // cannot tell: the write says it
        return found;
    }

    bool indexExists(QSqlDatabase &db, const QString &, const QString &index, bool *found,
                     QString *error) const override
    {
        return SqlRun::hasRow(db,
                      QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE c.relname = ? AND c.relkind = 'i' AND n.nspname = current_schema()"),
                      {index}, found, error);
    }

    bool columns(QSqlDatabase &db, const QString &sqlName, QVector<Schema::ColumnInfo> *out,
                 QString *error) const override
    {
        return readColumns(
            db,
            QStringLiteral(
                "SELECT a.attname, format_type(a.atttypid, a.atttypmod), CAST(a.attnotnull AS INTEGER), "
                "COALESCE(pg_get_expr(ad.adbin, ad.adrelid), ''), COALESCE(co.collname, '') "
                "FROM pg_attribute a "
                "JOIN pg_class t ON t.oid = a.attrelid "
                "JOIN pg_namespace n ON n.oid = t.relnamespace "
                "LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum "
                "LEFT JOIN pg_collation co ON co.oid = a.attcollation AND a.attcollation <> 0 "
                "WHERE t.relname = ? AND t.relkind IN ('r', 'p') AND n.nspname = current_schema() "
                "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
            sqlName, out, error);
    }

    bool indexes(QSqlDatabase &db, const QString &sqlName, QVector<Schema::IndexInfo> *out,
                 QString *error) const override
    {
        return readIndexRows(
            db,
            QStringLiteral("SELECT i.relname, CAST(x.indisunique AS INTEGER), a.attname "
                           "FROM pg_class t "
                           "JOIN pg_namespace n ON n.oid = t.relnamespace "
                           "JOIN pg_index x ON x.indrelid = t.oid "
                           "JOIN pg_class i ON i.oid = x.indexrelid "
                           "CROSS JOIN LATERAL unnest(CAST(x.indkey AS SMALLINT[])) WITH ORDINALITY AS k(attnum, ord) "
                           "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
                           "WHERE t.relname = ? AND n.nspname = current_schema() AND NOT x.indisprimary "
                           "ORDER BY i.relname, k.ord"),
            sqlName, out, error);
    }
};
}

const SqlDialect &postgresDialect()
{
    static const PostgresDialect d;
    return d;
}
