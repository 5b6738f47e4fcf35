#pragma once
#include "record.h"
#include "table.h"
#include <QString>
#include <functional>
#include <optional>

// What a FileManager and a RelationManager answer.
namespace Level {
inline constexpr int Benign = 0;      // done
inline constexpr int Notify = 3;      // the table is not usable
inline constexpr int Cancel = 4;      // cancelled by the user
inline constexpr int Failed = 5;      // not done; the failure has been reported
}

// The open state of a table's managers. The four tables whose record buffer
// is shared by every context share one state too, so their open counts add
// up across contexts and a close in one context never closes the table
// under another.
struct OpenState {
    int count = 0;              // counted opens
    bool openedForReal = false;
};

// The per-context access object of one table: it knows the table's keys,
// opens it lazily on first real use, and performs reads and writes with the
// program's numbered messages (through the global ErrorManager). Batch code
// uses the Table's direct operations instead.
class FileManager {
public:
    FileManager(Table &table, OpenState &state);
    virtual ~FileManager();
    FileManager(const FileManager &) = delete;
    FileManager &operator=(const FileManager &) = delete;

    Table &table() { return *m_table; }
    Record &rec() { return m_table->rec(); }
    const TableDef &def() const { return m_table->def(); }
    QString name() const { return m_table->def().name; }

    // The file is created when missing (only the region settings file).
    void setCreate(bool create) { m_create = create; }
    bool create() const { return m_create; }
    int lockRecoveryTime() const { return 10; }

    // First use: marks the object in use and takes the keys of the
    // definition. Any later use first does this when not yet done.
    void initialise();
    bool initialised() const { return m_initialised; }

    // A use of the table: "File Usage Error" while it is not counted open;
    // opens it for real when it is counted open but not yet opened.
    int useFile();
    // Counts an open (lazy); with forceOpen the table is opened for real now.
    int open(bool forceOpen = false);
    int close();
    int openCount() const { return m_state->count; }
    bool openedForReal() const { return m_state->openedForReal; }
    AccessMode accessMode() const { return m_table->accessMode(); }
    // Opens for real: two attempts, read-only when write access is denied,
    // creation of a missing file where the creation flag is on.
    int openForReal();

    // Reads the row whose key equals the buffer: 0 found, 5 not found (the
    // buffer holds what the failed read left), 3 not usable. No message.
    int tryFetch(int key);
    // As tryFetch; a failed read clears the whole buffer.
    int fetch(int key);
    // Clears the buffer (unless noClear), forgets an earlier reservation and,
    // for a table with an automatically numbered key, reserves a number.
    int primeRecord(bool noClear = false);
    // Computes the next number of the auto-numbered key and adds the
    // reserving row in one short write transaction.
    int primeAutoInc();
    bool hasAutoInc() const;
    // A table that could only be opened for reading: a write is refused at
    // once with a plain message (true), the error AccessDenied on the context.
    bool refusedAsReadOnly();
    bool reserved() const { return m_reservedId != 0; }
    qint64 reservedId() const { return m_reservedId; }
    // The reserved row as it was added.
    const Record &reservedRow() const { return m_reservedRow; }
    // Forgets the reservation without touching its row; the row counts as
    // left behind from now on unless it was written or removed (its lock
    // is given back).
    void forgetReservation();
    // The registration of the reserved row (Reservations), 0 none.
    qint64 lease() const { return m_lease; }
    // Sets the automatically numbered fields of the buffer to the next free
    // number as the database holds the rows now (inside the caller's write
    // transaction, so no other writer takes it meanwhile). False with the
    // error on the context: ValueOutOfRange when the field cannot hold the
    // number (refused, never wrapped), else the read's.
    bool takeNextNumber();

    int insert();
    // Writes the buffer back; "Record Was Not Updated" when another station
    // changed the row since it was read (the row is then read again).
    int update(bool formVariant = false);
    int deleteRecord(bool ask);
    int next();
    int previous();

    // Messages raised while a transaction is open wait until it has been
    // rolled back or committed: the relation manager defers them and shows
    // them afterwards, so no box opens while locks are held.
    void setDeferMessages(bool defer) { m_defer = defer; }
    void showDeferred();
    bool hasDeferred() const { return m_deferred.has_value(); }
    void dropDeferred() { m_deferred.reset(); }

    // The key's description, as the table layer's messages show it.
    QString keyDescription(int key) const;

    // Lets tests and the start-up code stub the automatic number's message
    // answer; not used by the program itself.
    static constexpr int MaxAutoIncAttempts = 3;

private:
    struct Deferred {
        int id = 0;
        int errorCode = 0;
        QString errorText;
        QString key;
        QString message;
    };
    int report(int messageId, const QString &key = QString(), const QString &message = QString());
    int reserveOnce(QString *dupKey);
    int step(bool forward);

    Table *m_table;
    OpenState *m_state;
    bool m_create = false;
    bool m_initialised = false;
    bool m_defer = false;
    std::optional<Deferred> m_deferred;
    qint64 m_reservedId = 0;
    qint64 m_lease = 0;
    Record m_reservedRow;
};
