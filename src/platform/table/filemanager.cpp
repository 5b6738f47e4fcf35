#include "filemanager.h"
#include "../crashpoint.h"
#include "../dialogs.h"
#include "../errormanager.h"
#include "../threadcontext.h"
#include "collation.h"
#include "guards.h"
#include "reservations.h"
#include "sqlsession.h"
#include "tableerror.h"
#include <QSet>

namespace {
ThreadContext &ctx() { return ThreadContext::current(); }
}

FileManager::FileManager(Table &table, OpenState &state)
    : m_table(&table)
    , m_state(&state)
    , m_reservedRow(&table.def())
{
}

FileManager::~FileManager() = default;

void FileManager::initialise() { m_initialised = true; }

QString FileManager::keyDescription(int key) const
{
    if (key < 0 || key >= def().keys.size())
        return QString();
    return def().keys[key].description;
}

int FileManager::report(int messageId, const QString &key, const QString &message)
{
    if (m_defer) {
        m_deferred = Deferred{messageId, ctx().errorCode(), ctx().errorText(), key, message};
        return Level::Failed;
    }
    ErrorManager &em = ErrorManager::global();
    em.setFile(name());
    em.setErrorFromContext();
    em.setKey(key);
    em.setMessage(message);
    em.throwMessage(messageId);
    return Level::Failed;
}

void FileManager::showDeferred()
{
    if (!m_deferred)
        return;
    const Deferred d = *m_deferred;
    m_deferred.reset();
    ErrorManager &em = ErrorManager::global();
    em.setFile(name());
    em.setError(d.errorCode, d.errorText);
    em.setKey(d.key);
    em.setMessage(d.message);
    em.throwMessage(d.id);
}

// --- opening -----------------------------------------------------------------

int FileManager::useFile()
{
    if (!m_initialised)
        initialise();
    if (m_state->count == 0) {
        ctx().setError(TableError::FileNotOpen, TableError::text(TableError::FileNotOpen));
        report(ErrorManager::FileUsageError);
        return Level::Notify;
    }
    if (!m_state->openedForReal)
        return openForReal();
    return Level::Benign;
}

int FileManager::open(bool forceOpen)
{
    if (!m_initialised)
        initialise();
    ++m_state->count;
    if (forceOpen && !m_state->openedForReal) {
        int r = Level::Notify;
        try {
            r = openForReal();
        } catch (...) {
            --m_state->count;   // a fatal message must not leave the table counted open
            throw;
        }
        if (r != Level::Benign) {
            --m_state->count;
            return r;
        }
    }
    return Level::Benign;
}

int FileManager::close()
{
    if (m_state->count == 0)
        return Level::Benign;
    if (--m_state->count == 0 && m_state->openedForReal) {
        if (m_table->isOpen())
            m_table->close();
        m_state->openedForReal = false;
        forgetReservation();
    }
    return Level::Benign;
}

int FileManager::openForReal()
{
    if (m_state->openedForReal)
        return Level::Benign;
    if (m_table->isOpen()) {
        // opened by direct operations before the managers used it
        m_state->openedForReal = true;
        return Level::Benign;
    }
    AccessMode mode = AccessMode::ReadWrite;
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_table->open(mode);
        if (err() == TableError::AccessDenied) {
            // lock recovery, then once more (a no-op for our stores)
            m_table->open(mode);
        }
        if (!err()) {
            m_state->openedForReal = true;
            forgetReservation();
            return Level::Benign;
        }
        if (err() == TableError::AccessDenied && mode == AccessMode::ReadWrite) {
            // once per database: every table of a database this user may
            // only read says the same
            static QSet<QString> told;
            const bool sql = def().storage == TableDef::Storage::Sql;
            const SqlSession *s = sql ? m_table->session() : nullptr;
            const QString database = s ? s->settings().ownerText() : QString();
            if (!s || !told.contains(database))
                report(ErrorManager::AccessDenied);
            if (s)
                told.insert(database);
            mode = AccessMode::ReadOnly;
            continue;
        }
        if (err() == TableError::FileNotFound && m_create) {
            if (!m_table->create()) {
                report(ErrorManager::FileCreationError);
                return Level::Notify;
            }
            continue;
        }
        break;
    }
    if (err() == TableError::InvalidFile) {
        report(ErrorManager::InvalidFile);
        return Level::Notify;
    }
    if (!err())
        ctx().setError(TableError::FileNotFound, m_table->nameToOpen());
    report(ErrorManager::FileAccessError);   // fatal: by default it throws
    return Level::Notify;
}

// --- reading -------------------------------------------------------------------

int FileManager::tryFetch(int key)
{
    if (useFile() != Level::Benign)
        return Level::Notify;
    m_table->get(key);
    return err() ? Level::Failed : Level::Benign;
}

int FileManager::fetch(int key)
{
    const int r = tryFetch(key);
    if (r == Level::Failed)
        rec().clear();
    return r;
}

int FileManager::next() { return step(true); }
int FileManager::previous() { return step(false); }

int FileManager::step(bool forward)
{
    if (useFile() != Level::Benign)
        return Level::Notify;
    forward ? m_table->next() : m_table->previous();
    if (!err())
        return Level::Benign;
    if (err() == TableError::RecordNotAvailable)
        return Level::Failed;
    report(ErrorManager::RecordRetrievalError);
    return Level::Failed;
}

// --- automatic numbers ---------------------------------------------------------------

bool FileManager::hasAutoInc() const
{
    for (const KeyDef &k : def().keys)
        if (k.autoComponent > 0)
            return true;
    return false;
}

int FileManager::primeRecord(bool noClear)
{
    if (!noClear)
        rec().clear();
    forgetReservation();
    if (hasAutoInc())
        return primeAutoInc();
    return Level::Benign;
}

// One attempt: 0 reserved; 1 the add failed and may be tried again;
// Level::Failed a failure already reported.
int FileManager::reserveOnce(QString *dupKey)
{
    // Inside a transaction of the caller the reservation joins it; it waits
    // out another station's posting write as a save does.
    TransactionGuard tx(*m_table->session(), TransactionGuard::Join, PostingWriteWaitMs);
    if (!tx.begun() || !m_table->lockForWriting()) {
        // Another writer held the table past the time-out: tried again. A
        // server connection that broke or cannot be made is told once (the
        // next attempt, the user's, connects again).
        if (err() != TableError::ConnectionLost && m_table->session()->isOpen())
            return 1;
        const int code = err();
        const QString text = ctx().errorText();
        tx.showAfter([this, code, text] {
            ctx().setError(code, text);
            report(ErrorManager::TransactionCancelled);
        });
        return Level::Failed;
    }
    const Record saved = rec();
    if (!takeNextNumber()) {
        rec() = saved;
        const int code = err();
        const QString text = ctx().errorText();
        tx.showAfter([this, code, text] {
            ctx().setError(code, text);
            report(code == TableError::ValueOutOfRange ? ErrorManager::RecordInsertError
                                                       : ErrorManager::RecordRetrievalError);
        });
        return Level::Failed;
    }
    const Record numbered = rec();
    // The reserving row holds the key fields only; the rest of the buffer
    // stays for the caller and is written when the insert completes.
    Record reserve(&def());
    reserve.clear();
    for (const KeyDef &key : def().keys)
        for (int f : key.fields)
            reserve.setValue(f, numbered.value(f));
    rec() = reserve;
    m_table->add();
    if (err()) {
        if (err() == TableError::DuplicateKey && dupKey)
            *dupKey = keyDescription(m_table->duplicateKey());
        const int code = err();
        const QString text = ctx().errorText();
        rec() = numbered;
        // The roll-back must not overwrite the add's error.
        tx.showAfter([this, code, text] { ctx().setError(code, text); });
        return 1;
    }
    crashPoint("reserve.added");
    const qint64 id = m_table->rowId();
    const Record row = m_table->asRead();
    rec() = numbered;
    // Registered as reserved, with this connection's lock on it: another
    // station tells it from a reservation left behind.
    qint64 lease = 0;
    if (!Reservations::hold(*m_table->session(), m_table->nameInUse(), id, &lease)) {
        const int code = err();
        const QString text = ctx().errorText();
        tx.showAfter([this, code, text] {
            ctx().setError(code, text);
            report(ErrorManager::RecordInsertError);
        });
        return Level::Failed;
    }
    if (!tx.commit()) {
        Reservations::release(*m_table->session(), lease);
        return 1;
    }
    crashPoint("reserve.committed");
    m_lease = lease;
    m_reservedId = id;
    m_reservedRow = row;
    m_table->setCurrent(id, row);
    ctx().clearError();
    return Level::Benign;
}

bool FileManager::takeNextNumber()
{
    Record numbered = rec();
    for (int k = 0; k < def().keys.size(); ++k) {
        const KeyDef &key = def().keys[k];
        if (key.autoComponent <= 0)
            continue;
        const int n = key.autoComponent - 1;
        const int numField = key.fields[n];
        // The year's highest number as the database holds it: a value no
        // field can hold (written by another tool) is never read as 0, so
        // a number that exists is never handed out again.
        rec() = numbered;
        qint64 highest = 0;
        bool found = false;
        if (!m_table->highestNumber(k, n, &highest, &found))
            return false;
        const qint64 value = found ? highest + 1 : 1;
        if (!numbered.setNum(numField, value)) {
            // the field cannot hold the next number: refused, never wrapped
            ctx().setError(TableError::ValueOutOfRange, TableError::text(TableError::ValueOutOfRange)
                                                            + QStringLiteral(": ") + def().fields[numField].label
                                                            + QStringLiteral(" > %1").arg(value - 1));
            return false;
        }
    }
    rec() = numbered;
    return true;
}

void FileManager::forgetReservation()
{
    // A row still reserved is left behind from now on: its lock goes.
    if (m_lease && m_table->session())
        Reservations::release(*m_table->session(), m_lease);
    m_lease = 0;
    m_reservedId = 0;
}

bool FileManager::refusedAsReadOnly()
{
    if (!m_table->isOpen() || m_table->accessMode() != AccessMode::ReadOnly)
        return false;
    Dialogs::instance().message(QStringLiteral("Databasen kan bare leses, så ") + name()
                                    + QStringLiteral(" kan ikke endres.|Ingenting er lagret."),
                                QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    ctx().setError(TableError::AccessDenied, m_table->nameInUse());
    return true;
}

int FileManager::primeAutoInc()
{
    if (!hasAutoInc() || m_reservedId)
        return Level::Benign;
    if (useFile() != Level::Benign)
        return Level::Notify;
    if (refusedAsReadOnly())
        return Level::Failed;
    if (SqlSession *s = m_table->session()) {
        Reservations::afterReconnection(*s);
        if (!Reservations::ensureTable(*s))
            return report(ErrorManager::RecordInsertError);
    }
    for (;;) {
        QString dupKey;
        for (int attempt = 0; attempt < MaxAutoIncAttempts; ++attempt) {
            const int r = reserveOnce(&dupKey);
            if (r == Level::Benign) {
                // (the reservation may have found the connection lost and
                // made it again)
                Reservations::afterReconnection(*m_table->session());
                return Level::Benign;
            }
            if (r == Level::Failed)
                return Level::Failed;
        }
        ErrorManager &em = ErrorManager::global();
        em.setFile(name());
        em.setErrorFromContext();
        em.setKey(dupKey);
        if (em.throwMessage(ErrorManager::AutoIncrementError) != ErrorManager::Yes)
            return Level::Failed;
    }
}

// --- writing -------------------------------------------------------------------------------

int FileManager::insert()
{
    if (useFile() != Level::Benign)
        return Level::Notify;
    if (refusedAsReadOnly())
        return Level::Failed;
    if (hasAutoInc() && !m_reservedId) {
        const int r = primeAutoInc();
        if (r != Level::Benign)
            return r;
    }
    if (m_reservedId) {
        // The row written over its reservation, and the reservation's
        // registration removed, together.
        SqlSession *s = m_table->session();
        std::optional<TransactionGuard> tx;
        if (s)
            tx.emplace(*s, TransactionGuard::Join, PostingWriteWaitMs);
        qint64 dropped = 0;
        if (tx && (!tx->begun() || !Reservations::drop(*s, m_table->nameInUse(), m_reservedId, &dropped)))
            return report(ErrorManager::RecordInsertError);
        m_table->setCurrent(m_reservedId, m_reservedRow);
        m_table->put();
        if (!err() && tx && !tx->commit())
            return report(ErrorManager::RecordInsertError);
    } else {
        m_table->add();
    }
    if (err() == TableError::DuplicateKey)
        return report(ErrorManager::DuplicateKeyError, QString(), keyDescription(m_table->duplicateKey()));
    if (err())
        return report(ErrorManager::RecordInsertError);
    forgetReservation();
    return Level::Benign;
}

int FileManager::update(bool formVariant)
{
    if (useFile() != Level::Benign)
        return Level::Notify;
    if (refusedAsReadOnly())
        return Level::Failed;
    m_table->put(true);
    if (!err())
        return Level::Benign;
    if (err() == TableError::RecordChanged) {
        const int code = err();
        const QString text = ctx().errorText();
        m_table->reread();
        ctx().setError(code, text);
        return report(formVariant ? ErrorManager::RecordChangedByOtherForm : ErrorManager::RecordChangedByOther);
    }
    if (err() == TableError::DuplicateKey)
        return report(ErrorManager::DuplicateKeyError, QString(), keyDescription(m_table->duplicateKey()));
    return report(ErrorManager::RecordWasNotUpdated);
}

int FileManager::deleteRecord(bool ask)
{
    if (useFile() != Level::Benign)
        return Level::Notify;
    if (refusedAsReadOnly())
        return Level::Failed;
    if (ask) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(name());
        if (em.throwMessage(ErrorManager::ConfirmDelete) != ErrorManager::Yes)
            return Level::Cancel;
    }
    // A reserved row goes with its registration (in the caller's
    // transaction, where there is one).
    qint64 dropped = 0;
    if (hasAutoInc() && m_table->session()
        && !Reservations::drop(*m_table->session(), m_table->nameInUse(), m_table->rowId(), &dropped))
        return report(ErrorManager::RecordWasNotDeleted);
    m_table->remove();
    if (err())
        return report(ErrorManager::RecordWasNotDeleted);
    return Level::Benign;
}
