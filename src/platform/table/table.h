#pragma once
#include "record.h"
#include "sqlsession.h"
#include "tabledef.h"
#include <QString>
#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

enum class AccessMode { ReadWrite, ReadOnly };

// One table with its record buffer and the direct record operations the
// program's batch code uses: open, close, set on a key, next, previous,
// get by key, add, put, delete, clear. Every operation leaves its error code
// and text on the current context (code 0 after success) and never shows a
// message.
//
// Positioning streams: next and previous read ahead in small, growing
// batches with ordered keyset queries (the key's components, then the row
// identity as tie-break) and close each query before returning, so a scan
// holds no cursor between calls and goes on correctly past rows it has
// changed or deleted. Scans never fetch BLOBs; a BLOB is loaded on demand and
// written only when it was loaded or assigned. Put writes only the columns
// whose values differ from the row as it was read, addressed by the row's
// identity, so a change of key fields works.
class Table {
public:
    explicit Table(const TableDef &def);
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    const TableDef &def() const { return *m_def; }
    Record &rec() { return m_rec; }
    const Record &rec() const { return m_rec; }

    // SQL tables are opened under the value this text holds at the moment of
    // opening (the per-datasett names change while the program runs).
    void setNameSource(const QString *name) { m_nameSource = name; }
    // The name the next open would use.
    QString nameToOpen() const;
    // An SQL table on this session instead of the current context's (a
    // report reading another region's database through a connection of its
    // own). Set before opening; the session outlives the table's use of it.
    void setSession(SqlSession *session) { m_session = session; }
    // The name the open table works on; blank when closed.
    QString nameInUse() const { return m_openName; }

    void open(AccessMode mode = AccessMode::ReadWrite);
    void close();
    bool isOpen() const { return m_isOpen; }
    AccessMode accessMode() const { return m_mode; }
    // Creates the table where it is missing (for a local file, the file
    // too). Used by the managers for the files that are made on first use.
    bool create();

    void clear(Mark m = Mark::None) { m_rec.clear(m); }

    // Positions before the first row whose key is at or after the key values
    // in the buffer (low and high marks included). With fromBuffer false the
    // scan starts at the beginning of the key (or, read with previous, at its
    // end). Key -1 is the order of the row identity.
    void set(int key, bool fromBuffer = true);
    // Reads the next (previous) row of the positioned order into the buffer;
    // past the end the error is RecordNotAvailable and the buffer is kept.
    void next();
    void previous();
    // Reads the row whose key components equal those in the buffer (the
    // first by identity where the key allows duplicates).
    void get(int key);
    // Reads the row with this identity.
    void getById(qint64 id);
    // Reads the current row again from the database.
    bool reread();

    void add();
    // Writes the current row back. With checkUnchanged the row must still hold
    // what was read, else RecordChanged (run it inside a transaction); a
    // field of the definition's maintained ones that another station has
    // changed is no refusal while the buffer leaves it as read: buffer and
    // row as read take its value as it is now, and it is not written.
    void put(bool checkUnchanged = false);
    void remove();

    // Makes a row known by identity the current row, with the values it
    // holds in the database, without reading it (the managers' reserved row).
    void setCurrent(qint64 id, const Record &asRead);
    // Inside a write transaction: keeps other writers of this table out
    // until the transaction ends (readers go on).
    bool lockForWriting();

    // The highest number the database holds in the given component of a key
    // among the rows whose earlier components equal the buffer's (texts and
    // other non-numbers in the column do not count). found is false when
    // there is none; false with the error set when the query failed.
    bool highestNumber(int key, int component, qint64 *value, bool *found);

    // The size in bytes of a BLOB of the current row, without reading it
    // (the buffer's size when it is loaded or assigned); -1 on error.
    qint64 blobSize(int field);

    // Loads a BLOB of the current row into the buffer (once).
    bool loadBlob(int field);

    // The identity of the current row; 0 when there is none (after a failed
    // read, a delete, or before any read).
    qint64 rowId() const { return m_currentId; }
    bool hasCurrent() const { return m_currentId != 0; }
    // The current row's values as last read or written.
    const Record &asRead() const { return m_asRead; }

    // After a duplicate-key failure: the first unique key whose values in
    // the buffer another row already holds, or -1.
    int duplicateKey();

    // The session the table's operations use now.
    SqlSession *session();
    // The SQL of the session's database system.
    const SqlDialect &sqlDialect();

    // Number of rows, for tests and progress bars; -1 on error.
    qint64 count();

    // For statements of the batch routines that work on many rows at once:
    // the value a field of a record is bound as, the field's value from a
    // column read by such a statement, and the SQL expression of a BLOB
    // column's size in bytes (the database answers it without reading the
    // BLOB).
    // A field read from a row that cannot hold the database's value binds
    // that value (record.h, stored()).
    QVariant bindValue(int field, const Record &r);
    // exact: false when the value is no number or loses digits.
    qint64 numberValue(int field, const QVariant &v, bool *exact = nullptr);
    QString blobLengthSql(int field);
    // The column's name as it goes into SQL text; -1 the row identity.
    const QString &qcol(int field);
    // After rows were written by such statements: the read-ahead of a scan
    // is dropped so the next read sees them.
    void forgetReadAhead() { dropCache(); }

private:
    struct Row {
        qint64 id = 0;
        Record rec;
    };
    enum class ScanState { None, AtStart, AfterLast };

    bool checkOpen();
    // True when the row as it is now differs from the row as read only in
    // maintained fields that the buffer leaves as read.
    bool changedOnlyWhereMaintained(const Record &now) const;
    bool checkWritable();
    void fail(int code, const QString &detail = QString());
    void ok();
    QString q(const QString &ident);
    const QString &selectList();
    // Runs a SELECT of the select list and hands each row to `take`; false
    // with the error set when the query failed.
    bool selectRows(const QString &sql, const QVariantList &binds,
                    const std::function<void(qint64 id, Record &&row)> &take);
    bool selectRowsNative(SqlSession *s, const QString &sql, const QVariantList &binds,
                          const std::function<void(qint64 id, Record &&row)> &take);
    void readRow(QSqlQuery &query, Record &into, qint64 &id);
    QStringList orderColumns(int key);
    QVector<int> orderFields(int key);
    bool fetch(bool forward);
    void step(bool forward);
    // Runs a query for one row and makes it the buffer and the current row.
    void readCurrent(const QString &sql, const QVariantList &binds);
    void dropCache() { m_cache.clear(); }
    QSqlQuery *run(const QString &sql, const QVariantList &binds);
    // Runs an UPDATE or DELETE of the current row; false with the error set
    // when it failed or the row is gone (RecordNotAvailable).
    bool writeRow(const QString &sql, const QVariantList &binds);
    bool writableText(int field);
    // The value the field holds, as written by an add.
    QVariant heldValue(int field, const Record &r);
    QString rowCompare(const QStringList &cols, const QString &op, const QVariantList &values,
                       QVariantList &binds);

    const TableDef *m_def;
    Record m_rec;
    Record m_asRead;
    const QString *m_nameSource = nullptr;
    QString m_openName;
    bool m_isOpen = false;
    AccessMode m_mode = AccessMode::ReadWrite;
    std::unique_ptr<SqlSession> m_local;   // local files only
    SqlSession *m_session = nullptr;       // set by setSession, else the context's
    QString m_localPath;

    qint64 m_currentId = 0;
    bool m_currentFromScan = false;

    int m_scanKey = -1;
    ScanState m_scan = ScanState::None;
    bool m_scanAll = false;          // set without buffer values
    Record m_scanStart;              // key values at set time
    Record m_scanLast;               // last row the scan returned
    qint64 m_scanLastId = 0;
    std::deque<Row> m_cache;
    bool m_cacheForward = true;
    int m_batch = 8;
    // SQL text that depends only on the definition and the dialect, made
    // once per open.
    QString m_selectList;
    QStringList m_qcols;
    QString m_qid;
    QHash<QString, QString> m_scanSql;
};
