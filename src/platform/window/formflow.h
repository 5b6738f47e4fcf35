#pragma once
#include "../table/record.h"
#include "windowevent.h"

class RelationManager;
class WindowController;

// What a form does before it opens and after OK, by request.
enum class InsertAction {
    None,     // the record is not primed before the form opens
    Caller,   // after the insert: close with response 1
    Batch,    // stay open with a freshly primed record
    Query,    // ask "Record Added": Yes stays for another record, No closes
};
enum class ChangeAction {
    None,
    Caller,   // close with response 1 once the change is written
};
enum class DeleteAction {
    InForm,   // the form opens; OK deletes without a question
    Warn,     // "Confirm Delete" before the form opens; the form does not open
    Auto,     // delete before the form opens without asking; the form does not open
};
enum class CancelAction {
    Cancel,      // close without asking
    Save,        // save through the OK button without asking
    Query,       // "Changes will be lost!": Yes closes, No stays
    SaveQuery,   // "Save Record": Yes saves, No closes, Cancel stays
};
struct FormActions {
    InsertAction insert = InsertAction::Caller;
    ChangeAction change = ChangeAction::Caller;
    DeleteAction remove = DeleteAction::Warn;
    CancelAction cancel = CancelAction::Cancel;
};

// After a save: the form closes (OK), or stays open on the saved record
// ("Lagre"; a saved insert goes on as a change of the row it wrote).
enum class SaveMode { Close, Stay };

// The save flows of a form over the row in its primary relation manager's
// record buffer: preparing the record for the request, insert, change (with
// one retry loop for a refused update), delete, and the questions when the
// form closes with unsaved changes. The window's own state (request,
// response, first field) stays in the WindowController it works for.
class FormFlow {
public:
    explicit FormFlow(WindowController &window);

    FormActions actions;

    // Before the form opens: primes an insert record, or deletes before the
    // form opens. Non-zero keeps the form from opening.
    WindowLevel prime();
    // The record as it stands is the one the form opens on (a form that
    // primes its record itself).
    void takePrimed();
    // OK and "Lagre", once every field has been checked.
    WindowLevel save(SaveMode mode);
    // The close request of a form: the cancel action's question about
    // unsaved changes; a number reserved for an unsaved insert goes back.
    // Notify keeps the form open.
    WindowLevel closeQuestions();

    // True when the record differs from the copy taken when the form opened
    // (or was last saved).
    bool recordChanged() const;
    // Takes the record as it is now as the saved copy.
    void takeSaved();
    // Saves the record the form is about to write as the context's history.
    void saveHistory();
    // The record last saved by a form on this context for table (null when
    // none).
    const Record *history(const TableDef &table) const;
    // A save of this form has written a row (an insert).
    bool insertedAny() const { return m_insertedAny; }

private:
    RelationManager &primary() const;
    WindowLevel insert(SaveMode mode);
    WindowLevel change(SaveMode mode);
    bool retryOnRowAsItIsNow(qint64 id, const Record &base, const Record &mine);
    WindowLevel remove();
    WindowLevel restartInsert();
    WindowLevel stayOnFirstField();
    WindowLevel saveThenClose();
    WindowLevel releaseReservation();

    WindowController &m_window;
    Record m_saved;
    Record m_primedCopy;
    qint64 m_lastInsertedId = 0;
    bool m_insertedAny = false;
    bool m_closeRequested = false;
};
