#include "formflow.h"
#include "windowcontroller.h"
#include "../errormanager.h"
#include "../table/filemanager.h"
#include "../table/relationmanager.h"
#include "../table/tableerror.h"
#include "../threadcontext.h"
#include <map>

namespace {

// The history of each context: per table, the record last saved by a form.
struct HistoryBuffers : ContextExtension {
    std::map<const TableDef *, Record> last;
};

ErrorManager &errorsAbout(RelationManager &primary)
{
    ErrorManager &errors = ErrorManager::global();
    errors.setFile(primary.file().name());
    return errors;
}

} // namespace

FormFlow::FormFlow(WindowController &window)
    : m_window(window)
{
}

RelationManager &FormFlow::primary() const { return *m_window.primary(); }

WindowLevel FormFlow::prime()
{
    RelationManager &p = primary();
    switch (m_window.request()) {
    case ThreadContext::InsertRecord:
        if (actions.insert != InsertAction::None) {
            if (p.file().primeRecord(true) != Level::Benign) {
                m_window.setAnswer(ThreadContext::RequestCancelled);
                return WindowLevel::Notify;
            }
            m_window.PrimeFields();
        }
        break;
    case ThreadContext::DeleteRecord:
        if (actions.remove != DeleteAction::InForm) {
            const int r = p.deleteRecord(actions.remove == DeleteAction::Warn, false);
            m_window.setAnswer(r == Level::Benign ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled);
            return WindowLevel::Notify;
        }
        break;
    default:
        break;
    }
    takePrimed();
    return WindowLevel::Benign;
}

void FormFlow::takePrimed()
{
    m_primedCopy = primary().rec();
    takeSaved();
}

WindowLevel FormFlow::save(SaveMode mode)
{
    switch (m_window.request()) {
    case ThreadContext::InsertRecord:
        return insert(mode);
    case ThreadContext::ChangeRecord:
        return change(mode);
    case ThreadContext::DeleteRecord:
        return remove();
    default:
        m_window.SetResponse(ThreadContext::RequestCompleted);
        return WindowLevel::Benign;
    }
}

void FormFlow::takeSaved()
{
    if (m_window.primary())
        m_saved = primary().rec();
}

bool FormFlow::recordChanged() const
{
    if (!m_window.primary())
        return false;
    const Record &now = primary().rec();
    if (m_saved.isNull() || !now.sameValues(m_saved))
        return true;
    for (int f = 0; f < now.fieldCount(); ++f)
        if (now.def().fields[f].type == FieldType::Blob && now.blobState(f) == Record::BlobState::Assigned
            && m_saved.blobState(f) != Record::BlobState::Assigned)
            return true;
    return false;
}

void FormFlow::saveHistory()
{
    ThreadContext *ctx = m_window.context();
    if (!m_window.primary() || !ctx)
        return;
    ctx->ext<HistoryBuffers>().last.insert_or_assign(&primary().rec().def(), primary().rec());
}

const Record *FormFlow::history(const TableDef &table) const
{
    ThreadContext *ctx = m_window.context();
    if (!ctx)
        return nullptr;
    const HistoryBuffers &h = ctx->ext<HistoryBuffers>();
    const auto it = h.last.find(&table);
    return it == h.last.end() ? nullptr : &it->second;
}

WindowLevel FormFlow::stayOnFirstField()
{
    m_window.selectFirstField();
    return WindowLevel::Notify;
}

// --- insert ------------------------------------------------------------------------------

// A saved insert: staying, the form goes on as a change of the row it
// wrote; closing, the insert action may keep it open for another record.
WindowLevel FormFlow::insert(SaveMode mode)
{
    saveHistory();
    if (primary().insert() != Level::Benign)
        return WindowLevel::Notify;
    m_insertedAny = true;
    m_lastInsertedId = primary().table().rowId();
    m_window.setAnswer(ThreadContext::RequestCompleted);
    takeSaved();
    if (mode == SaveMode::Stay) {
        m_window.setRequest(ThreadContext::ChangeRecord);
        return WindowLevel::Benign;
    }
    if (!m_closeRequested) {
        if (actions.insert == InsertAction::Batch)
            return restartInsert();
        if (actions.insert == InsertAction::Query
            && errorsAbout(primary()).throwMessage(ErrorManager::RecordAdded) == ErrorManager::Yes)
            return restartInsert();
    }
    m_window.closeWindow();
    return WindowLevel::Benign;
}

// Another insert in the same form: the record as the caller primed it,
// with a fresh number where the table numbers its rows.
WindowLevel FormFlow::restartInsert()
{
    RelationManager &p = primary();
    p.rec() = m_primedCopy;
    if (p.file().primeRecord(true) != Level::Benign) {
        p.table().getById(m_lastInsertedId);
        m_window.closeWindow();
        return WindowLevel::Notify;
    }
    m_window.PrimeFields();
    takeSaved();
    m_window.Reset(true);
    m_window.selectFirstField();
    return WindowLevel::Benign;
}

// --- change --------------------------------------------------------------------------------

// A change: nothing to write when the record is as it was; otherwise the
// update, and on a refusal "Record Update Error": Yes tries again with the
// fields the user changed applied onto the row as it is now (never over
// another station's change of other fields), No closes, Cancel stays in
// the form.
WindowLevel FormFlow::change(SaveMode mode)
{
    const auto done = [&] {
        if (mode == SaveMode::Close) {
            m_window.closeWindow();
        } else {
            m_window.setRequest(ThreadContext::ChangeRecord);
        }
        return WindowLevel::Benign;
    };
    if (!recordChanged()) {
        if (mode == SaveMode::Close)
            m_window.setAnswer(ThreadContext::RequestCompleted);
        return done();
    }
    RelationManager &p = primary();
    for (;;) {
        saveHistory();
        const Record mine = p.rec();
        const Record base = p.table().asRead();
        const qint64 id = p.table().rowId();
        if (p.update(true) == Level::Benign) {
            m_window.setAnswer(ThreadContext::RequestCompleted);
            takeSaved();
            return done();
        }
        // The manager has read the row again. Another station's change is
        // shown as it is now (Ctrl+H recalls the user's values); after any
        // other failure the user's values stay in the form.
        const bool changedByOther = m_window.context() && m_window.context()->errorCode() == TableError::RecordChanged;
        switch (errorsAbout(p).throwMessage(ErrorManager::RecordUpdateError)) {
        case ErrorManager::Yes:
            if (retryOnRowAsItIsNow(id, base, mine))
                continue;
            return m_window.closing() ? WindowLevel::Benign : WindowLevel::Notify;
        case ErrorManager::No:
            // A row this form inserted before stays written: the caller hears so.
            m_window.setAnswer(m_insertedAny ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled);
            m_window.closeWindow();
            return WindowLevel::Benign;
        default:
            if (!changedByOther)
                p.rec() = mine;
            m_window.Reset(true);
            return stayOnFirstField();
        }
    }
}

// Before another attempt: the buffer becomes the row as the database holds
// it now with the user's changes (mine against base) applied. A row deleted
// meanwhile is reported and the form closes; it is not written again.
// Fields changed on both sides keep the other station's value: the form
// stays open on the result and names them. False when no attempt follows.
bool FormFlow::retryOnRowAsItIsNow(qint64 id, const Record &base, const Record &mine)
{
    RelationManager &p = primary();
    QVector<int> differing;
    switch (reapplyChanges(p.table(), id, base, mine, &differing)) {
    case Reapplied::Ready:
    case Reapplied::NotRead:
        return true;
    case Reapplied::Gone: {
        ErrorManager &em = errorsAbout(p);
        em.setError(TableError::RecordNotAvailable, TableError::text(TableError::RecordNotAvailable));
        em.throwMessage(ErrorManager::RecordChangedOrDeleted);
        m_window.setAnswer(m_insertedAny ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled);
        m_window.closeWindow();
        return false;
    }
    case Reapplied::ChangedOnBothSides:
        break;
    }
    QStringList names;
    for (int f : differing)
        names << p.rec().def().fields[f].column;
    ErrorManager &em = errorsAbout(p);
    em.setMessage(names.join(QStringLiteral(", ")));
    em.throwMessage(ErrorManager::ChangedOnBothSides);
    m_window.Reset(true);
    stayOnFirstField();
    return false;
}

// --- delete ----------------------------------------------------------------------------------

WindowLevel FormFlow::remove()
{
    const int r = primary().deleteRecord(false, true);
    if (r == Level::Cancel)
        return stayOnFirstField();   // "Record Delete Error" answered Cancel: the form stays
    m_window.setAnswer(r == Level::Benign ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled);
    m_window.closeWindow();
    return WindowLevel::Benign;
}

// --- closing ---------------------------------------------------------------------------------

WindowLevel FormFlow::saveThenClose()
{
    if (m_window.checkFields() != WindowLevel::Benign)
        return WindowLevel::Notify;
    m_closeRequested = true;
    const WindowLevel rc = m_window.TakeCompleted(SaveMode::Close);
    m_closeRequested = false;
    return (rc == WindowLevel::Benign && m_window.closing()) ? WindowLevel::Benign : WindowLevel::Notify;
}

WindowLevel FormFlow::releaseReservation()
{
    if (!primary().file().reserved())
        return WindowLevel::Benign;
    const int r = primary().cancelAutoInc();
    if (r == Level::Cancel && !WindowController::endingProgram())
        return stayOnFirstField();
    if (r != Level::Benign) {
        // Not removed (the server cannot be reached) and the user gave up:
        // the form closes; the reserved row stays as after a lost station.
        primary().file().forgetReservation();
    }
    return WindowLevel::Benign;
}

WindowLevel FormFlow::closeQuestions()
{
    RelationManager &p = primary();
    const int request = m_window.request();
    if (request == ThreadContext::InsertRecord || request == ThreadContext::ChangeRecord) {
        m_window.Update();
        // A program asked to end from outside asks nothing: the edit is
        // cancelled.
        if (recordChanged() && !WindowController::endingProgram()) {
            switch (actions.cancel) {
            case CancelAction::Save:
                return saveThenClose();
            case CancelAction::Query:
                if (errorsAbout(p).throwMessage(ErrorManager::ChangesWillBeLost) != ErrorManager::Yes)
                    return stayOnFirstField();
                break;
            case CancelAction::SaveQuery:
                switch (errorsAbout(p).throwMessage(ErrorManager::SaveRecord)) {
                case ErrorManager::Yes:
                    return saveThenClose();
                case ErrorManager::No:
                    break;
                default:
                    return stayOnFirstField();
                }
                break;
            case CancelAction::Cancel:
                break;
            }
        }
    }
    // Closing without saving: a number reserved for this insert goes back.
    if (request == ThreadContext::InsertRecord && releaseReservation() != WindowLevel::Benign)
        return WindowLevel::Notify;
    if (m_insertedAny) {
        m_window.setAnswer(ThreadContext::RequestCompleted);
        if (m_lastInsertedId)
            p.table().getById(m_lastInsertedId);
    }
    return WindowLevel::Benign;
}
