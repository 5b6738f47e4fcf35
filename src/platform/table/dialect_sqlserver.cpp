// SQL Server, reached through ODBC (FreeTDS).
#include "dialect.h"
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Application locks owned by the session: the server ends them with it.
class AppLocks final : public ConnectionLocks {
public:
    bool take(QSqlDatabase &db, qint64 key, QString *error) override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SET NOCOUNT ON; DECLARE @r INT; EXEC @r = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', "
                                 "@LockOwner = 'Session', @LockTimeout = 0; SELECT @r"));
        q.addBindValue(resource(key));
        if (!q.exec() || !q.next()) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        if (q.value(0).toInt() >= 0)
            return true;
        if (error)
            *error = QStringLiteral("application lock %1 held by another session").arg(resource(key));
        return false;
    }

    void give(QSqlDatabase &db, qint64 key) override
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'"));
        q.addBindValue(resource(key));
        q.exec();
    }

    bool heldElsewhere(QSqlDatabase &db, const QVector<qint64> &keys, QSet<qint64> *held, QString *error) override
    {
        for (qint64 key : keys) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT APPLOCK_TEST('public', ?, 'Exclusive', 'Session')"));
            q.addBindValue(resource(key));
            if (!q.exec() || !q.next()) {
                if (error)
                    *error = q.lastError().text();
                return false;
            }
            if (q.value(0).toInt() == 0)
                held->insert(key);
        }
        return true;
    }

private:
    static QString resource(qint64 key) { return QStringLiteral("pv-reservasjon-%1").arg(key); }
};

class SqlServerDialect final : public SqlDialect {
public:
    Dialect kind() const override { return Dialect::SqlServer; }
    QString name() const override { return QStringLiteral("SQL Server"); }

    QString quote(const QString &identifier) const override
    {
        QString v = identifier;
        v.replace(QLatin1String("]"), QLatin1String("]]"));
        return QLatin1Char('[') + v + QLatin1Char(']');
    }

    QString selectLimited(const QString &body, int rows) const override
    {
        return QStringLiteral("SELECT TOP (%1) ").arg(rows) + body;
    }
    bool hasRowValues() const override { return false; }
    QString selectForUpdate(const QString &columns, const QString &table, const QString &where) const override
    {
        return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table
            + QStringLiteral(" WITH (UPDLOCK, ROWLOCK) WHERE ") + where;
    }
    QString lockTable(const QString &table) const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WITH (TABLOCKX, HOLDLOCK) WHERE 1 = 0");
    }
    QString insertReturningId(const QString &table, const QString &columns, const QString &marks,
                              const QString &idColumn) const override
    {
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") OUTPUT INSERTED.")
            + idColumn + QStringLiteral(" VALUES (") + marks + QLatin1Char(')');
    }
    QString byteLengthFunction() const override { return QStringLiteral("DATALENGTH"); }

    std::unique_ptr<ConnectionLocks> connectionLocks(const QSqlDatabase &) const override
    {
        return std::make_unique<AppLocks>();
    }

    // The lock time-out is a setting of the connection, not of the
    // transaction: endTransaction puts it back.
    bool beginWrite(QSqlDatabase &db, int timeoutMs, QString *error) const override
    {
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(timeoutMs)) && db.transaction();
        if (!ok && error)
            *error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        return ok;
    }
    void endTransaction(QSqlDatabase &db) const override
    {
        QSqlQuery(db).exec(QStringLiteral("SET LOCK_TIMEOUT -1"));
    }

    // 2627: a unique constraint; 2601: a unique index.
    bool isDuplicateKey(const QSqlQuery &failed) const override
    {
        const QString code = failed.lastError().nativeErrorCode();
        return code == QLatin1String("2627") || code == QLatin1String("2601");
    }

    QString identityDefinition() const override { return QStringLiteral("INT IDENTITY(1,1) PRIMARY KEY"); }

    QString columnDefinition(const FieldDef &f) const override
    {
        switch (f.type) {
        case FieldType::CString:
        case FieldType::PString:
        case FieldType::Memo: {
            // NVARCHAR holds at most 4000 characters unless it is NVARCHAR(MAX).
            const int n = std::max(1, f.capacity());
            return QStringLiteral("NVARCHAR(%1) NOT NULL DEFAULT ''")
                .arg(n > 4000 ? QStringLiteral("MAX") : QString::number(n));
        }
        case FieldType::Byte: return QStringLiteral("TINYINT NOT NULL DEFAULT 0");
        case FieldType::Short: return QStringLiteral("SMALLINT NOT NULL DEFAULT 0");
        case FieldType::Long:
        case FieldType::Date:
        case FieldType::Time: return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
        case FieldType::Decimal: return QStringLiteral("DECIMAL(11,2) NOT NULL DEFAULT 0");
        case FieldType::Blob: return QStringLiteral("VARBINARY(MAX) NOT NULL DEFAULT 0x");
        }
        return QString();
    }

    bool tableExists(QSqlDatabase &db, const QString &sqlName, bool *found, QString *error) const override
    {
        return SqlRun::hasRow(db,
                      QStringLiteral("SELECT 1 FROM INFORMATION_SCHEMA.TABLES "
                                     "WHERE TABLE_SCHEMA = SCHEMA_NAME() AND TABLE_NAME = ?"),
                      {sqlName}, found, error);
    }

    bool indexExists(QSqlDatabase &db, const QString &table, const QString &index, bool *found,
                     QString *error) const override
    {
        return SqlRun::hasRow(db, QStringLiteral("SELECT 1 FROM sys.indexes WHERE name = ? AND object_id = OBJECT_ID(?)"),
                      {index, quote(table)}, found, error);
    }

    bool columns(QSqlDatabase &db, const QString &sqlName, QVector<Schema::ColumnInfo> *out,
                 QString *error) const override
    {
        return readColumns(
            db,
            QStringLiteral("SELECT c.name, ty.name, CASE WHEN c.is_nullable = 0 THEN 1 ELSE 0 END, "
                           "COALESCE(OBJECT_DEFINITION(c.default_object_id), ''), COALESCE(c.collation_name, '') "
                           "FROM sys.columns c JOIN sys.types ty ON ty.user_type_id = c.user_type_id "
                           "WHERE c.object_id = OBJECT_ID(?) ORDER BY c.column_id"),
            quote(sqlName), out, error);
    }

    bool indexes(QSqlDatabase &db, const QString &sqlName, QVector<Schema::IndexInfo> *out,
                 QString *error) const override
    {
        return readIndexRows(
            db,
            QStringLiteral("SELECT i.name, CAST(i.is_unique AS INT), c.name FROM sys.indexes i "
                           "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
                           "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
                           "WHERE i.object_id = OBJECT_ID(?) AND i.is_primary_key = 0 "
                           "AND ic.is_included_column = 0 ORDER BY i.name, ic.key_ordinal"),
            quote(sqlName), out, error);
    }
};
}

const SqlDialect &sqlServerDialect()
{
    static const SqlServerDialect d;
    return d;
}
