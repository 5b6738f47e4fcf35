#pragma once
#include "record.h"
#include <QSqlDatabase>
#include <functional>
#include <vector>

class SqlSession;
class Table;

// The time every write transaction of the table layer waits for the locks
// it needs before it gives up.
inline constexpr int TransactionTimeoutMs = 2000;
// The time a posting's save and the reservation of its number wait for
// another station's write to end: one writer at a time (SQLite) or the
// table lock of a save (servers) is held for as long as a renumbering of a
// long period runs, and a save should wait that out, not fail.
inline constexpr int PostingWriteWaitMs = 30000;

// One write transaction for the length of a scope. The constructor begins
// it (reserving: other writers wait, readers go on), commit() ends it, and
// the destructor rolls it back when it was not committed, so every early
// return gives the locks back. Messages meant for the user are handed to
// showAfter(): they are shown once the transaction has ended, never while
// locks are held.
//
//     TransactionGuard tx(*table.session());
//     if (!tx.begun())
//         return fail();   // error on the context (TransactionTimeout)
//     ... writes; on failure just return ...
//     return tx.commit();
//
// Joining: with Join, a guard opened while its session is already in a
// transaction owns nothing; the outer guard commits or rolls back.
class TransactionGuard {
public:
    enum Mode { Own, Join };

    explicit TransactionGuard(SqlSession &session, Mode mode = Own, int timeoutMs = TransactionTimeoutMs);
    // A transaction on a plain connection outside the sessions (the schema
    // statements of the table-creation program). No lock time-out; on a
    // driver without transactions the statements run as they come.
    explicit TransactionGuard(QSqlDatabase db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    // True when the transaction began (or was joined). False with the
    // error on the current context (session) or in errorText() (plain).
    bool begun() const { return m_state != State::Failed; }
    // True when this guard began the transaction itself.
    bool owns() const { return m_state == State::Owned; }
    // Commits; on failure the transaction is rolled back at once and the
    // error is on the current context. A joined guard commits nothing and
    // answers true. After commit the guard is done.
    bool commit();
    // The error of a plain connection's begin or commit.
    QString errorText() const { return m_errorText; }

    // Runs once the transaction has ended (committed or rolled back), in the
    // order given: messages to the user, buffer restores that must see the
    // data as stored.
    void showAfter(std::function<void()> action);

private:
    enum class State { Owned, Joined, Failed, Ended };
    void end();

    SqlSession *m_session = nullptr;
    QSqlDatabase m_db;
    bool m_plain = false;
    bool m_plainTransactional = false;
    State m_state = State::Failed;
    QString m_errorText;
    std::vector<std::function<void()>> m_after;
};

// Puts a table's record buffer back as it was at construction when the
// scope ends, unless released. With KeepRow the table's current row is read
// again too (the buffer as saved where that fails), and the context's error
// is cleared: a batch pass over a table leaves the window on it as it was.
class RecordBufferGuard {
public:
    enum Mode { BufferOnly, KeepRow };

    explicit RecordBufferGuard(Table &table, Mode mode = BufferOnly);
    ~RecordBufferGuard();
    RecordBufferGuard(const RecordBufferGuard &) = delete;
    RecordBufferGuard &operator=(const RecordBufferGuard &) = delete;

    // The buffer as it was saved.
    const Record &saved() const { return m_saved; }
    // Keeps the buffer as it is at scope end.
    void release() { m_released = true; }
    // Puts the buffer back now; nothing more happens at scope end.
    void restore();

private:
    Table &m_table;
    Mode m_mode;
    Record m_saved;
    qint64 m_row = 0;
    bool m_released = false;
};
