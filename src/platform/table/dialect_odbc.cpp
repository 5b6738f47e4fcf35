// An ODBC data source of another system: rows are read and written with
// plain SQL; tables are not made there.
#include "dialect.h"
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace {

class OdbcDialect final : public SqlDialect {
public:
    Dialect kind() const override { return Dialect::OtherOdbc; }
    QString name() const override { return QStringLiteral("ODBC"); }

    bool hasRowValues() const override { return false; }
    QString lockTable(const QString &) const override { return QString(); }
    QString insertReturningId(const QString &table, const QString &columns, const QString &marks,
                              const QString &) const override
    {
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns + QStringLiteral(") VALUES (")
            + marks + QLatin1Char(')');
    }
    bool returnsIdentity() const override { return false; }
    QString byteLengthFunction() const override { return QStringLiteral("LENGTH"); }

    bool beginWrite(QSqlDatabase &db, int, QString *error) const override
    {
        if (db.transaction())
            return true;
        if (error)
            *error = db.lastError().text();
        return false;
    }

    // The standard SQLSTATE of an integrity violation.
    bool isDuplicateKey(const QSqlQuery &failed) const override
    {
        const QString state = odbcState(failed);
        return state == QLatin1String("23000") || state == QLatin1String("23505");
    }

    bool canCreateTables(QString *error) const override
    {
        if (error)
            *error = QStringLiteral("Tabeller kan bare opprettes i SQLite, PostgreSQL og SQL Server");
        return false;
    }
    QString identityDefinition() const override { return QString(); }
    QString columnDefinition(const FieldDef &) const override { return QString(); }

    bool tableExists(QSqlDatabase &db, const QString &sqlName, bool *found, QString *) const override
    {
        const QStringList tables = db.tables(QSql::Tables);
        *found = std::any_of(tables.begin(), tables.end(),
                             [&](const QString &t) { return t.compare(sqlName, Qt::CaseInsensitive) == 0; });
        return true;
    }
    bool indexExists(QSqlDatabase &, const QString &, const QString &, bool *, QString *error) const override
    {
        if (error)
            *error = QStringLiteral("Indekser kan ikke leses i denne databasetypen");
        return false;
    }
    bool columns(QSqlDatabase &, const QString &, QVector<Schema::ColumnInfo> *, QString *error) const override
    {
        if (error)
            *error = QStringLiteral("Kolonner kan ikke leses i %1").arg(name());
        return false;
    }
    bool indexes(QSqlDatabase &, const QString &, QVector<Schema::IndexInfo> *, QString *error) const override
    {
        if (error)
            *error = QStringLiteral("Indekser kan ikke leses i %1").arg(name());
        return false;
    }
};
}

const SqlDialect &odbcDialect()
{
    static const OdbcDialect d;
    return d;
}
