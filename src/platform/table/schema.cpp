#include "schema.h"
#include "guards.h"
#include <QSet>

namespace Schema {
namespace {

const QString IdColumn = QStringLiteral("ID");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

struct Plan {
    QString createTable;
    QVector<QPair<QString, QString>> indexes;   // name, statement
};

bool makePlan(const SqlDialect &d, const TableDef &def, const QString &sqlName, Plan *plan, QString *error)
{
    if (!d.canCreateTables(error))
        return false;
    if (!isSafeTableName(sqlName)) {
        setError(error, QStringLiteral("Ugyldig tabellnavn \"%1\": tabellen opprettes ikke").arg(sqlName));
        return false;
    }
    if (def.fields.isEmpty()) {
        setError(error, QStringLiteral("Tabellen %1 har ingen felt").arg(sqlName));
        return false;
    }

    QStringList cols;
    cols << d.quote(IdColumn) + QLatin1Char(' ') + d.identityDefinition();
    QSet<QString> seen{IdColumn};
    for (const FieldDef &f : def.fields) {
        const QString upper = f.column.toUpper();
        if (f.column.isEmpty() || seen.contains(upper)) {
            setError(error, QStringLiteral("Tabellen %1: kolonnenavnet \"%2\" er tomt eller brukt før")
                                .arg(sqlName, f.column));
            return false;
        }
        seen.insert(upper);
        cols << d.quote(f.column) + QLatin1Char(' ') + d.columnDefinition(f);
    }
    plan->createTable = QStringLiteral("CREATE TABLE %1 (%2)").arg(d.quote(sqlName), cols.join(QStringLiteral(", ")))
        + d.tableOptions();

    plan->indexes.clear();
    for (int k = 0; k < def.keys.size(); ++k) {
        const KeyDef &key = def.keys[k];
        QStringList parts;
        for (int fi : key.fields) {
            if (fi < 0 || fi >= def.fields.size() || def.fields[fi].type == FieldType::Blob
                || def.fields[fi].type == FieldType::Memo) {
                setError(error, QStringLiteral("Tabellen %1: nøkkel %2 har en ugyldig del").arg(sqlName, key.label));
                return false;
            }
            parts << d.quote(def.fields[fi].column);
        }
        if (parts.isEmpty()) {
            setError(error, QStringLiteral("Tabellen %1: nøkkel %2 har ingen deler").arg(sqlName, key.label));
            return false;
        }
        if (!key.unique)
            parts << d.quote(IdColumn);
        const QString name = indexName(sqlName, k + 1);
        plan->indexes.append({name, d.indexDefinition(name, sqlName, parts, key.unique)});
    }
    return true;
}

bool createOnce(QSqlDatabase &db, const SqlDialect &d, const Plan &plan, const QString &sqlName, QString *error)
{
    TransactionGuard tx(db);
    if (!tx.begun()) {
        setError(error, tx.errorText());
        return false;
    }
    auto fail = [&](const QString &text) {
        setError(error, text);
        return false;
    };

    QString err;
    const bool exists = tableExists(db, d, sqlName, &err);
    if (!exists && !err.isEmpty())
        return fail(err);
    if (!exists && !SqlRun::exec(db, plan.createTable, &err))
        return fail(err);
    for (const auto &[name, statement] : plan.indexes) {
        bool found = false;
        if (!d.indexExists(db, sqlName, name, &found, &err))
            return fail(err);
        if (!found && !SqlRun::exec(db, statement, &err))
            return fail(err);
    }
    if (!tx.commit())
        return fail(tx.errorText());
    return true;
}
}

QString indexName(const QString &sqlName, int keyNumber)
{
    return sqlName + QStringLiteral("_K") + QString::number(keyNumber);
}

QString columnDefinition(const SqlDialect &d, const FieldDef &f) { return d.columnDefinition(f); }

QStringList createStatements(const SqlDialect &d, const TableDef &def, const QString &sqlName, QString *error)
{
    Plan plan;
    if (!makePlan(d, def, sqlName, &plan, error))
        return {};
    QStringList out{plan.createTable};
    for (const auto &ix : plan.indexes)
        out << ix.second;
    return out;
}

bool tableExists(QSqlDatabase &db, const SqlDialect &d, const QString &sqlName, QString *error)
{
    setError(error, QString());
    bool found = false;
    return d.tableExists(db, sqlName, &found, error) && found;
}

bool createTable(QSqlDatabase &db, const SqlDialect &d, const TableDef &def, const QString &sqlName, QString *error)
{
    Plan plan;
    if (!makePlan(d, def, sqlName, &plan, error))
        return false;
    if (!d.prepareSchema(db, error))
        return false;
    // A second program creating the same table at the same moment can make
    // the first attempt fail; the second attempt then finds the table made.
    QString first;
    if (createOnce(db, d, plan, sqlName, &first))
        return true;
    if (createOnce(db, d, plan, sqlName, error))
        return true;
    return false;
}

QVector<ColumnInfo> columns(QSqlDatabase &db, const SqlDialect &d, const QString &sqlName, QString *error)
{
    QVector<ColumnInfo> out;
    setError(error, QString());
    d.columns(db, sqlName, &out, error);
    return out;
}

QVector<IndexInfo> indexes(QSqlDatabase &db, const SqlDialect &d, const QString &sqlName, QString *error)
{
    QVector<IndexInfo> out;
    setError(error, QString());
    if (!d.indexes(db, sqlName, &out, error))
        out.clear();
    return out;
}
}
