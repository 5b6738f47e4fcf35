#pragma once
#include "tabledef.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <QSet>
#include <memory>

class QSqlQuery;

// Locks one connection holds on numbers until it gives them back or the
// connection ends: the database (or, for SQLite, the operating system)
// ends them with the connection, so a lock outlives no station. Used to
// tell a reserved row whose form is running from one left behind.
class ConnectionLocks {
public:
    virtual ~ConnectionLocks() = default;
    // Takes the lock on `key` without waiting; false when another
    // connection holds it or the lock could not be taken (*error says why).
    virtual bool take(QSqlDatabase &db, qint64 key, QString *error) = 0;
    virtual void give(QSqlDatabase &db, qint64 key) = 0;
    // Of `keys`, those another connection holds (this one's own may or may
    // not be among them). False with *error when it cannot be told.
    virtual bool heldElsewhere(QSqlDatabase &db, const QVector<qint64> &keys, QSet<qint64> *held,
                               QString *error) = 0;
};

// The database systems the table layer speaks to.
enum class Dialect { Sqlite, PostgreSql, SqlServer, OtherOdbc };

namespace Schema {
struct ColumnInfo {
    QString name;
    QString type;        // as the database reports it ("TEXT", "numeric(11,2)", ...)
    bool notNull = false;
    QString defaultValue;
    QString collation;   // PostgreSQL and SQL Server; empty for SQLite
};

struct IndexInfo {
    QString name;
    bool unique = false;
    QStringList columns;   // in index order
};

// The PostgreSQL collation every text column uses.
inline constexpr const char *PostgresCollation = "pv_ci";
}

// Everything in the SQL the table layer sends that differs between database
// systems, one object per system (SQLite, PostgreSQL, SQL Server, and a
// plain ODBC source that is none of them). The rest of the table layer asks
// the session's object and holds no branch on the system itself. A new
// system is one more subclass (see dialect.cpp) and one more line in
// dialectFor and dialectOf.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    virtual Dialect kind() const = 0;
    // "SQLite", "PostgreSQL", ... for messages.
    virtual QString name() const = 0;

    // --- identifiers and values
    // An identifier quoted for SQL text ("name", or [name] on SQL Server).
    virtual QString quote(const QString &identifier) const;
    // Amounts: SQLite keeps whole øre in an integer column, the servers keep
    // kroner with two decimals.
    virtual bool keepsMoneyAsOre() const { return false; }
    // True when rows are read through the database's own statement object
    // (SqlSession::nativeStatement) rather than QSqlQuery.
    virtual bool readsNatively() const { return false; }
    // A condition true where the column holds a number; blank where a
    // column of that type holds nothing else.
    virtual QString holdsNumber(const QString &) const { return QString(); }

    // --- statements
    // "SELECT <body>" returning at most `rows` rows; body is the select list
    // and everything after it (FROM, WHERE, ORDER BY).
    virtual QString selectLimited(const QString &body, int rows) const;
    // Whether "(a, b) > (?, ?)" compares row values.
    virtual bool hasRowValues() const { return true; }
    // A SELECT of one row by its identity that keeps other writers off the
    // row until the transaction ends.
    virtual QString selectForUpdate(const QString &columns, const QString &table, const QString &where) const;
    // Keeps other writers of a table out until the transaction ends; empty
    // when beginning the write transaction has done so already.
    virtual QString lockTable(const QString &table) const = 0;
    // An INSERT that answers the new row's identity as its one result
    // column; with returnsIdentity() false the identity is taken from the
    // driver's last insert id instead.
    virtual QString insertReturningId(const QString &table, const QString &columns, const QString &marks,
                                      const QString &idColumn) const;
    virtual bool returnsIdentity() const { return true; }
    // One text expression holding the values of the columns (expressions),
    // each as its length in characters, ':' and its text, for reading many
    // rows through a driver whose cost is per value rather than per
    // character; blank where values are read as cheaply one by one.
    virtual QString packedColumns(const QStringList &) const { return QString(); }
    // The function giving a binary column's length in bytes.
    virtual QString byteLengthFunction() const = 0;

    // --- transactions
    // Begins a write transaction that reserves what it will write, waiting
    // at most timeoutMs for the locks; false with the error text.
    virtual bool beginWrite(QSqlDatabase &db, int timeoutMs, QString *error) const = 0;
    // Commits; a failed commit is rolled back and answers false.
    virtual bool commit(QSqlDatabase &db, QString *error) const;
    virtual bool rollback(QSqlDatabase &db) const;
    // Undoes what beginWrite set for the connection beyond the transaction
    // (the lock time-out on SQL Server).
    virtual void endTransaction(QSqlDatabase &) const {}

    // --- errors
    // True when a failed statement broke a unique key, told from this
    // system's own error codes. Asked before the query is finished.
    virtual bool isDuplicateKey(const QSqlQuery &failed) const = 0;
    // True when a statement failed because the connection to the server is
    // gone (the server restarted, the backend was ended, the network
    // broke): SQLSTATE class 08 or a server shutting the session down.
    virtual bool isConnectionLost(const QSqlQuery &failed) const;
    // Asks the driver whether the connection is dead (after a failure whose
    // text does not tell, such as a savepoint the driver could not set).
    virtual bool connectionDead(const QSqlDatabase &db) const;
    // The 0-based key of `def` the duplicate-key message names (the index
    // "<sqlName>_K<n>"), or -1 when the message does not say.
    virtual int keyNamedIn(const QString &message, const TableDef &def, const QString &sqlName) const;

    // True when the connection's user may insert, change and delete rows of
    // the table; a system that cannot tell answers true (a write then fails
    // when it is tried).
    virtual bool mayWrite(QSqlDatabase &, const QString &) const { return true; }

    // --- connection locks
    // The locks of one connection, made when the connection first takes or
    // asks about one; nullptr where the system has none (every reserved
    // row then counts as held by a running form).
    virtual std::unique_ptr<ConnectionLocks> connectionLocks(const QSqlDatabase &) const { return nullptr; }
    // Which database a connection's locks belong to, from its settings as
    // text and, for a file database, its file: two connections with one
    // scope see each other's locks (every path to one SQLite file is one).
    virtual QString lockScope(const QString &ownerText, const QString &) const { return ownerText; }

    // --- schema
    // False when tables cannot be made in this system (*error says why).
    virtual bool canCreateTables(QString *error) const;
    // The hidden identity column "ID".
    virtual QString identityDefinition() const = 0;
    // A field's column type with its NOT NULL, default and collation.
    virtual QString columnDefinition(const FieldDef &field) const = 0;
    // Storage options after a CREATE TABLE's column list; blank for none.
    virtual QString tableOptions() const { return QString(); }
    virtual QString indexDefinition(const QString &index, const QString &table, const QStringList &columns,
                                    bool unique) const;
    // Run once before tables are created (the collation PostgreSQL needs).
    virtual bool prepareSchema(QSqlDatabase &, QString *) const { return true; }
    virtual bool tableExists(QSqlDatabase &db, const QString &sqlName, bool *found, QString *error) const = 0;
    virtual bool indexExists(QSqlDatabase &db, const QString &table, const QString &index, bool *found,
                             QString *error) const = 0;
    virtual bool columns(QSqlDatabase &db, const QString &sqlName, QVector<Schema::ColumnInfo> *out,
                         QString *error) const = 0;
    virtual bool indexes(QSqlDatabase &db, const QString &sqlName, QVector<Schema::IndexInfo> *out,
                         QString *error) const = 0;

protected:
    // Columns and indexes from a query whose rows are (name, ...).
    static bool readColumns(QSqlDatabase &db, const QString &sql, const QVariant &table,
                            QVector<Schema::ColumnInfo> *out, QString *error);
    static bool readIndexRows(QSqlDatabase &db, const QString &sql, const QVariant &table,
                              QVector<Schema::IndexInfo> *out, QString *error);
};

// Running the schema's questions and statements: false with the error text
// (the driver's text and the start of the statement).
namespace SqlRun {
bool exec(QSqlDatabase &db, const QString &sql, QString *error);
// A prepared, forward-only query with bound values.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error);
// Whether a query with bound values finds a row.
bool hasRow(QSqlDatabase &db, const QString &sql, const QVariantList &values, bool *found, QString *error);
}

// The SQLSTATE of a failed statement run through ODBC (QSqlError does not
// carry it); empty when there is none. Ask before the query is finished.
QString odbcState(const QSqlQuery &failed);
// True when a driver's error text tells of a lost server connection.
bool connectionLostIn(const QString &errorText);

// The object of a system, and the object of an open connection.
const SqlDialect &dialectFor(Dialect kind);
const SqlDialect &dialectOf(const QSqlDatabase &db);
// The objects themselves, one per system (each in its own source file).
// SQLite's is also the one of the local files.
const SqlDialect &sqliteDialect();
const SqlDialect &postgresDialect();
const SqlDialect &sqlServerDialect();
const SqlDialect &odbcDialect();
