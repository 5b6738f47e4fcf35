#include "errormanager.h"
#include "dialogs.h"
#include "threadcontext.h"
#include <QStringList>
#include <array>

FatalError::FatalError(int messageId, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_id(messageId)
    , m_text(text)
{
}

namespace {

// The procedure names registered on one context, innermost last.
struct ProcedureNames : ContextExtension {
    QStringList stack;
};

void throwFatal(int id, const QString &text) { throw FatalError(id, text); }

} // namespace

ErrorManager::ErrorManager()
    : m_fatalHandler(throwFatal)
{
    const auto add = [this](int id, Kind kind, const char *title, const char *text) {
        m_entries[id] = Entry{kind, QString::fromUtf8(title), QString::fromUtf8(text)};
    };
    add(RecordRetrievalError, Notify, "Record Retrieval Error",
        "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous window.");
    add(RecordAdded, Ask, "Record Added",
        "This record has been added to the file. Do you want to add another record?");
    add(RecordInsertError, Notify, "Record Insert Error",
        "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText.");
    add(RecordChangedByOther, Notify, "Record Was Not Updated", "This record was changed by another station.");
    add(RecordChangedOrDeleted, Notify, "Record Retrieval Error",
        "This record was changed or deleted by another station.|Error: (%ErrorText) attempting to access a "
        "record from the %File file.");
    add(ChangesWillBeLost, Ask, "Changes will be lost!", "Are you sure you want to cancel?");
    add(ConfirmDelete, Ask, "Confirm Delete", "Are you sure you want to delete the highlighted record?");
    add(RecordWasNotDeleted, Notify, "Record was not deleted",
        "An error (%ErrorText) was experienced when deleting a record from the %File file.");
    add(DuplicateKeyError, Notify, "Duplicate Key Error",
        "Adding this record creates a duplicate entry for the key: %Message");
    add(NoRecords, Notify, "No Records", "There are no records available to process.");
    add(FileAccessError, Fatal, "File Access Error", "File %File could not be opened.  Error: %ErrorText.");
    add(RecordWasNotUpdated, Notify, "Record was not updated",
        "An error (%ErrorText) was experienced when making changes to the %File file.");
    add(RefIntegrityDeleteError, Notify, "Referential Integrity Delete Error",
        "This record is referenced from the file %File. This record cannot be deleted while these references "
        "exist.");
    add(RefIntegrityUpdateError, Notify, "Referential Integrity Update Error",
        "This record is referenced from the file %File. Linking field(s) have been restricted from change and "
        "have been reset to original values.");
    add(RecordDeleteError, AskThreeButtons, "Record Delete Error",
        "An error was experienced deleting this record. Do you want to try to delete it again?");
    add(RecordUpdateError, AskThreeButtons, "Record Update Error",
        "An error was experienced changing this record. Do you want to try to save again?");
    add(SaveRecord, AskThreeButtons, "Save Record", "Do you want to save the changes to this record?");
    add(ViewOpenError, Notify, "View Open Error",
        "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits ignored.");

    // Using a table no one has opened is a fault in the program: the
    // window that does it cannot go on.
    add(FileUsageError, Fatal, "File Usage Error", "Attempt to use file (%File) before it was opened");
    add(AccessDenied, Notify, "Access Denied", "Could not get write access to %File so trying read-only.");
    add(FileCreationError, Notify, "File Creation Error", "Error: (%ErrorText) creating %File.");
    add(InvalidKey, Notify, "Invalid Key", "%File key file is invalid. Key must be rebuilt.");
    add(KeyWasNotBuilt, Notify, "Key was not built",
        "Error: (%ErrorText) attempting to build the key %Key of the %File file.");
    add(InvalidFile, Notify, "Invalid File",
        "The structure of the %File file does not match its definition.  Error: %ErrorText.");
    add(RecordNotRead, Notify, "Record not read",
        "A record held by another station was encountered reading from the %File file.");
    add(AutoIncrementError, Ask, "Auto Increment Error",
        "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: "
        "%ErrorText.|Try Again?");
    add(RecordChangedByOtherForm, Notify, "Record Was Not Updated",
        "This record was changed by another station. Those changes will now be displayed. Use the Ditto Button "
        "or Ctrl+H to recall your changes.");
    add(ChangedOnBothSides, Notify, "Record Was Not Updated",
        "Another station has changed the same fields as you: %Message. Its values are shown there; your other "
        "changes are kept in the form. Save again to write them.");
    add(TransactionCancelled, Notify, "Transaction cancelled",
        "Error: (%ErrorText) attempting to frame the transaction on %File.");
}

ErrorManager &ErrorManager::global()
{
    static ErrorManager manager;
    return manager;
}

void ErrorManager::setFile(const QString &file) { m_file = file; }

void ErrorManager::setError(int code, const QString &text)
{
    m_errorCode = code;
    m_errorText = text;
}

void ErrorManager::setErrorFromContext()
{
    if (ThreadContext *ctx = ThreadContext::currentOrNull())
        setError(ctx->errorCode(), ctx->errorText());
    else
        setError(0, QString());
}

void ErrorManager::setKey(const QString &key) { m_key = key; }
void ErrorManager::setField(const QString &field) { m_field = field; }
void ErrorManager::setMessage(const QString &message) { m_message = message; }

// One pass over the text, so a value that itself holds "%Key" or the like
// is shown as it is.
QString ErrorManager::fill(const QString &text) const
{
    const std::array<std::pair<QString, QString>, 6> values{{
        {QStringLiteral("%ErrorText"), m_errorText},
        {QStringLiteral("%ErrorCode"), QString::number(m_errorCode)},
        {QStringLiteral("%Message"), m_message},
        {QStringLiteral("%Field"), m_field},
        {QStringLiteral("%File"), m_file},
        {QStringLiteral("%Key"), m_key},
    }};
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text.at(i) == u'%') {
            for (const auto &[name, value] : values) {
                if (QStringView(text).mid(i).startsWith(name)) {
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

const ErrorManager::Entry *ErrorManager::entry(int id) const
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

QString ErrorManager::title(int id) const
{
    const Entry *e = entry(id);
    return e ? e->title : QStringLiteral("Unknown Error");
}

QString ErrorManager::text(int id) const
{
    const Entry *e = entry(id);
    return e ? fill(e->text) : QStringLiteral("Message %1 is not defined.").arg(id);
}

ErrorManager::Answer ErrorManager::throwMessage(int id) { return throwMessageAs(id, std::nullopt); }

ErrorManager::Answer ErrorManager::throwMessageAs(int id, std::optional<Kind> kindOverride)
{
    Dialogs &dialogs = Dialogs::instance();
    const auto notify = [&dialogs](const QString &text, const QString &title) {
        dialogs.message(text, title, Dialogs::Exclamation, QStringLiteral("&OK"), 1);
    };
    const Entry *e = entry(id);
    if (!e) {
        qWarning("ErrorManager: message %d is not defined", id);
        notify(text(id), title(id));
        return Ok;
    }
    const QString shown = fill(e->text);
    switch (kindOverride.value_or(e->kind)) {
    case Ask:
        return dialogs.message(shown, e->title, Dialogs::Question, QStringLiteral("&Yes|&No"), 1) == 1 ? Yes : No;
    case AskThreeButtons:
        switch (dialogs.message(shown, e->title, Dialogs::Question, QStringLiteral("&Yes|&No|&Cancel"), 3)) {
        case 1: return Yes;
        case 2: return No;
        default: return Cancel;
        }
    case Notify:
        notify(shown, e->title);
        return Ok;
    case Fatal:
        notify(shown + m_fatalSuffix, e->title);
        if (m_fatalHandler)
            m_fatalHandler(id, shown);
        return FatalShown;
    }
    return Ok;
}

ErrorManager::Answer ErrorManager::throwFile(int id, const QString &file)
{
    setFile(file);
    return throwMessage(id);
}

void ErrorManager::setFatalHandler(FatalHandler handler) { m_fatalHandler = std::move(handler); }
void ErrorManager::resetFatalHandler() { m_fatalHandler = throwFatal; }
void ErrorManager::setFatalSuffix(const QString &suffix) { m_fatalSuffix = suffix; }

void ErrorManager::registerProcedure(const QString &name)
{
    ThreadContext &ctx = ThreadContext::current();
    ctx.ext<ProcedureNames>().stack.append(name);
    ctx.procedureName = name;
}

void ErrorManager::unregisterProcedure()
{
    ThreadContext &ctx = ThreadContext::current();
    ProcedureNames &names = ctx.ext<ProcedureNames>();
    if (!names.stack.isEmpty())
        names.stack.removeLast();
    ctx.procedureName = names.stack.isEmpty() ? QString() : names.stack.last();
}

QString ErrorManager::procedureName() const
{
    ThreadContext *ctx = ThreadContext::currentOrNull();
    return ctx ? ctx->procedureName : QString();
}
