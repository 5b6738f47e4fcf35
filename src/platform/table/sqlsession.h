#pragma once
#include "dialect.h"
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <map>
#include <QSet>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

// The four settings of a region's database, kept as a structure: a
// password may hold a comma, so the connection is never rebuilt by
// splitting the comma-joined text shown to the user.
struct ConnectionSettings {
    enum class Kind { Sqlite, OdbcDataSource, SqlServer };

    QString server;
    QString database;
    QString user;
    QString password;
    // A relative SQLite database name is taken from here (the start directory).
    QString baseDirectory;

    // Blank or "sqlite" (any case): an SQLite file; a name known to the ODBC
    // driver manager as a data source: that source; anything else: a SQL
    // Server host reached through FreeTDS.
    Kind kind() const;
    // The SQLite file, resolved against baseDirectory.
    QString sqliteFile() const;
    // ODBC connection text with every value brace-quoted.
    QString odbcConnectString() const;
    // server "," database "," user "," password, each without trailing spaces
    QString ownerText() const;

    bool operator==(const ConnectionSettings &) const = default;

    // The region connection every SQL table of the program uses.
    static ConnectionSettings &current();
};

// Quotes an ODBC attribute value where it must be: a value holding ";",
// a brace or edge spaces becomes {value} with "}" doubled.
QString odbcQuote(const QString &value);
// True when unixODBC knows a data source by this name.
bool odbcDataSourceExists(const QString &name);

// One database connection of one context. It connects on first use with the
// settings current at that moment and keeps them until it is reset.
class SqlSession {
public:
    explicit SqlSession(int contextNumber);
    // A session on one fixed database (the local files), not following
    // ConnectionSettings::current().
    SqlSession(const QString &connectionName, const ConnectionSettings &fixed, bool readOnly);
    ~SqlSession();
    SqlSession(const SqlSession &) = delete;
    SqlSession &operator=(const SqlSession &) = delete;

    // Connects when not connected (or when the settings changed and nothing
    // is in a transaction). False with the error on the current context.
    bool ensureOpen();
    // Asks the database a question of its catalogue (whether a table
    // exists, ...) on this connection. A question that meets a lost
    // connection outside a transaction connects again and is asked once
    // more. False with the error on the current context (DriverError or
    // ConnectionLost).
    bool askCatalogue(const std::function<bool(QSqlDatabase &db, QString *error)> &question);
    bool isOpen() const;
    void reset();

    QSqlDatabase database() const;
    // A prepared statement for this SQL text, kept for the life of the
    // connection; nullptr with the error on the current context.
    QSqlQuery *prepared(const QString &sql);
    // SQLite only: the same for the database's own statement object, which
    // reads rows without the per-column conversions of QSqlQuery. The
    // statements are finalized before the connection closes.
    sqlite3_stmt *nativeStatement(const QString &sql);
    // Prepares (once) and runs a statement with its bound values; the
    // query, positioned before its first row, or nullptr with the error on
    // the current context (DriverError, or ConnectionLost). A statement
    // that meets a lost server connection outside a transaction connects
    // again and, when it only reads, runs once more; inside a transaction
    // the transaction is lost with the connection (its guard's roll-back
    // finds nothing to do) and the next operation connects again.
    // duplicate: set when the failure was a duplicate key.
    QSqlQuery *execute(const QString &sql, const QVariantList &binds, bool *duplicate = nullptr);
    // A forward read of a whole result, for batch work over many rows (an
    // export of a period): each row's values go to take, one QVariant per
    // column (a null one for NULL). SQLite's own statements; on an ODBC
    // connection a statement of its own that fetches a block of rows at a
    // time into bound buffers (every value as text, the way a text value of
    // QSqlQuery would come); QSqlQuery otherwise. Only for results without
    // long columns (none wider than 4000 characters). False with the error
    // on the current context (DriverError, or ConnectionLost).
    bool readRows(const QString &sql, const QVariantList &binds, const std::function<void(const QVariant *row)> &take);
    // The same for "SELECT <columns> <rest>" (rest: FROM, WHERE, ORDER BY),
    // every row's values as texts (or as SQLite holds them); where the
    // dialect packs a row into one text, the row is read so and unpacked.
    bool readColumns(const QStringList &columns, const QString &rest, const QVariantList &binds,
                     const std::function<void(const QVariant *row)> &take);
    // Finishes a read through q, whose rows were fetched: false with
    // DriverError on the current context when fetching them met an error.
    static bool finishRead(QSqlQuery &q);
    // True after a lost connection was met, until it is made again.
    bool connectionLost() const { return m_lost; }
    sqlite3 *nativeHandle() const;
    Dialect dialect() const { return m_dialect->kind(); }
    // The SQL of this connection's database system.
    const SqlDialect &sqlDialect() const { return *m_dialect; }
    const ConnectionSettings &settings() const { return m_settings; }

    // Locks this connection holds on numbers (the dialect's
    // ConnectionLocks): they end with the connection. A connection made
    // again after it was lost takes its locks again. Take: false with the
    // error on the current context (DriverError), also when another
    // connection holds the lock.
    bool takeLock(qint64 key);
    void giveLock(qint64 key);
    bool holdsLock(qint64 key) const { return m_ownLocks.contains(key); }
    // Of `keys`, those this connection or another holds; a system without
    // such locks counts every key as held. False with the error on the
    // current context when it cannot be told.
    bool heldLocks(const QVector<qint64> &keys, QSet<qint64> *held);
    // True once after each time the connection was made again after it was
    // lost.
    bool takeReconnected()
    {
        const bool r = m_reconnected;
        m_reconnected = false;
        return r;
    }

    // Transactions are begun and ended by a TransactionGuard (guards.h).
    bool inTransaction() const { return m_inTransaction; }

    // Opens a connection by settings under a connection name; used by the
    // sessions, the local files and the table-creation program.
    // An SQLite region database that this user may not write is opened for
    // reading only (*openedReadOnly set): without changing its journal mode,
    // and, in a directory that cannot take its -shm file, as a file nobody
    // changes meanwhile.
    static bool openConnection(const ConnectionSettings &settings, const QString &connectionName,
                               QString *errorText, Dialect *dialect, bool localFile = false,
                               bool readOnly = false, bool *openedReadOnly = nullptr);
    // True when the database could only be opened for reading.
    bool databaseReadOnly() const { return m_open && m_databaseReadOnly; }
    // Sets up a fresh SQLite connection: WAL, 2-second busy time-out, the
    // key collation.
    static bool prepareSqlite(QSqlDatabase &db, QString *errorText, bool wal = true);

private:
    friend class TransactionGuard;
    // A transaction that waits at most timeoutMs for the locks it needs.
    bool begin(int timeoutMs);
    // A failed commit rolls back.
    bool commit();
    bool rollback();

    QString m_name;
    bool m_fixed = false;
    bool m_readOnly = false;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    std::map<QString, sqlite3_stmt *> m_native;
    ConnectionSettings m_settings;
    const SqlDialect *m_dialect = &sqliteDialect();
    bool m_open = false;
    bool m_inTransaction = false;
    bool m_lost = false;
    bool m_databaseReadOnly = false;
    bool m_reconnected = false;
    std::unique_ptr<ConnectionLocks> m_locks;
    bool m_locksMade = false;
    QSet<qint64> m_ownLocks;
    // Makes the connection's lock object when it has none yet.
    ConnectionLocks *locks();
};

// Identifier quoting per dialect (the dialect object's quote()). Identifiers that
// reach SQL text are table and column names of our own definitions and
// checked prefixes.
QString quoteIdentifier(Dialect d, const QString &name);

// A table prefix may hold letters, digits, "_" and "-", at most 20
// characters; a blank prefix is allowed (the plain table names).
bool isValidTablePrefix(const QString &prefix);
// An SQL table name we are willing to put in SQL text.
bool isSafeTableName(const QString &name);
