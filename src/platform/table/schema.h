#pragma once
#include "dialect.h"
#include "sqlsession.h"
#include "tabledef.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The SQL layout of a table definition, and the creation of what is missing
// of it. Creation never drops or alters anything: an existing table keeps its
// columns, an existing index is left as it is; only missing tables and
// missing indexes are made.
//
// The SQL that differs between systems comes from the dialect object
// (dialect.h); every function takes the object, or the system for short.
//
// Layout, in every dialect: a hidden identity column "ID" first, then one
// column per field in record order, named by FieldDef::column, every one NOT
// NULL with a default (blank text, 0, empty binary). Texts are compared
// without regard to case: SQLite columns use the collation "PVCI" (registered
// on every connection by SqlSession::prepareSqlite), PostgreSQL columns the
// ICU collation "pv_ci" (created when missing), SQL Server columns the
// database's collation. One index per key, named sqlName + "_K" + the key's
// 1-based number: UNIQUE over the components for a unique key, otherwise over
// the components followed by "ID" so that every index orders rows fully.
namespace Schema {

// The name of the index of key number `keyNumber` (1-based).
QString indexName(const QString &sqlName, int keyNumber);

// The column type with its NOT NULL, default and collation, for one field.
QString columnDefinition(const SqlDialect &d, const FieldDef &field);

// The statements createTable runs for a table that does not exist yet
// (without the collation set-up of PostgreSQL). Empty with *error set when
// the definition or the name cannot be turned into SQL.
QStringList createStatements(const SqlDialect &d, const TableDef &def, const QString &sqlName, QString *error = nullptr);

// True when a table of that name exists in the connection's default schema.
// False with *error set when the question could not be asked.
bool tableExists(QSqlDatabase &db, const SqlDialect &d, const QString &sqlName, QString *error = nullptr);

// Creates the table when it is missing and every missing index of its keys.
// A name that fails isSafeTableName is refused before any SQL is sent. On
// failure nothing of this call is kept and *error says why.
bool createTable(QSqlDatabase &db, const SqlDialect &d, const TableDef &def, const QString &sqlName, QString *error);

// Read-back: the columns of a table in their order (ID included), and its
// indexes other than the primary key's, ordered by name.
QVector<ColumnInfo> columns(QSqlDatabase &db, const SqlDialect &d, const QString &sqlName, QString *error = nullptr);
QVector<IndexInfo> indexes(QSqlDatabase &db, const SqlDialect &d, const QString &sqlName, QString *error = nullptr);

// The same, naming the system.
inline QString columnDefinition(Dialect d, const FieldDef &field) { return columnDefinition(dialectFor(d), field); }
inline QStringList createStatements(Dialect d, const TableDef &def, const QString &sqlName, QString *error = nullptr)
{
    return createStatements(dialectFor(d), def, sqlName, error);
}
inline bool tableExists(QSqlDatabase &db, Dialect d, const QString &sqlName, QString *error = nullptr)
{
    return tableExists(db, dialectFor(d), sqlName, error);
}
inline bool createTable(QSqlDatabase &db, Dialect d, const TableDef &def, const QString &sqlName, QString *error)
{
    return createTable(db, dialectFor(d), def, sqlName, error);
}
inline QVector<ColumnInfo> columns(QSqlDatabase &db, Dialect d, const QString &sqlName, QString *error = nullptr)
{
    return columns(db, dialectFor(d), sqlName, error);
}
inline QVector<IndexInfo> indexes(QSqlDatabase &db, Dialect d, const QString &sqlName, QString *error = nullptr)
{
    return indexes(db, dialectFor(d), sqlName, error);
}
}
