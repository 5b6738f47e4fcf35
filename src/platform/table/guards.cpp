#include "guards.h"
#include "../threadcontext.h"
#include "sqlsession.h"
#include "table.h"
#include <QSqlDriver>
#include <QSqlError>

TransactionGuard::TransactionGuard(SqlSession &session, Mode mode, int timeoutMs)
    : m_session(&session)
{
    if (mode == Join && session.inTransaction())
        m_state = State::Joined;
    else if (session.begin(timeoutMs))
        m_state = State::Owned;
}

TransactionGuard::TransactionGuard(QSqlDatabase db)
    : m_db(std::move(db))
    , m_plain(true)
{
    m_plainTransactional = m_db.driver() && m_db.driver()->hasFeature(QSqlDriver::Transactions);
    if (!m_plainTransactional) {
        m_state = State::Owned;
    } else if (m_db.transaction()) {
        m_state = State::Owned;
    } else {
        m_errorText = m_db.lastError().text();
    }
}

TransactionGuard::~TransactionGuard() { end(); }

bool TransactionGuard::commit()
{
    if (m_state == State::Joined) {
        m_state = State::Ended;
        end();
        return true;
    }
    if (m_state != State::Owned)
        return false;
    bool ok = true;
    if (m_plain) {
        if (m_plainTransactional && !m_db.commit()) {
            m_errorText = m_db.lastError().text();
            m_db.rollback();
            ok = false;
        }
    } else {
        ok = m_session->commit();   // rolls back itself when the commit fails
    }
    m_state = State::Ended;
    end();
    return ok;
}

void TransactionGuard::showAfter(std::function<void()> action)
{
    if (m_state == State::Ended || m_state == State::Failed)
        action();
    else
        m_after.push_back(std::move(action));
}

void TransactionGuard::end()
{
    if (m_state == State::Owned) {
        if (m_plain) {
            if (m_plainTransactional)
                m_db.rollback();
        } else {
            m_session->rollback();
        }
    }
    m_state = m_state == State::Failed ? State::Failed : State::Ended;
    std::vector<std::function<void()>> after;
    after.swap(m_after);
    for (auto &action : after)
        action();
}

RecordBufferGuard::RecordBufferGuard(Table &table, Mode mode)
    : m_table(table)
    , m_mode(mode)
    , m_saved(table.rec())
    , m_row(mode == KeepRow ? table.rowId() : 0)
{
}

RecordBufferGuard::~RecordBufferGuard()
{
    if (!m_released)
        restore();
}

void RecordBufferGuard::restore()
{
    m_released = true;
    m_table.rec() = m_saved;
    if (m_mode != KeepRow)
        return;
    if (m_row) {
        m_table.getById(m_row);
        if (ThreadContext::current().errorCode())
            m_table.rec() = m_saved;
    }
    ThreadContext::current().clearError();
}
