#pragma once
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

// Raised by the default fatal handler after a fatal message was shown.
// Start-up catches it and ends the program; the window layer catches it
// around a window's set-up and work, so only that window fails (Kill runs,
// the window does not open) and no other window loses its work. It must be
// caught before control returns to Qt's event loop.
class FatalError : public std::runtime_error {
public:
    FatalError(int messageId, const QString &text);
    int messageId() const { return m_id; }
    QString text() const { return m_text; }

private:
    int m_id;
    QString m_text;
};

// The numbered English messages of the window and table layers. Each has a
// kind, a title (the box's caption) and a text with placeholders: %File
// (the table's name), %ErrorText and %ErrorCode (the table layer's error),
// %Key, %Field and %Message. A "|" in a text starts a new line. Boxes are
// shown through Dialogs::instance().
class ErrorManager {
public:
    enum Kind {
        Ask,             // question icon, Yes and No, Yes the default; Yes goes on
        AskThreeButtons, // question icon, Yes, No and Cancel, Cancel the default
        Notify,          // exclamation icon, OK
        Fatal,           // exclamation icon, OK; then the fatal handler runs
    };

    // Message numbers. Those up to 46 are the window layer's own numbers;
    // from 50 on are the table layer's further messages.
    enum Message : int {
        RecordRetrievalError = 1,
        RecordAdded = 3,
        RecordInsertError = 4,
        RecordChangedByOther = 7,       // "Record Was Not Updated"
        RecordChangedOrDeleted = 9,     // "Record Retrieval Error", changed or deleted by another station
        ChangesWillBeLost = 10,
        ConfirmDelete = 11,
        RecordWasNotDeleted = 13,
        DuplicateKeyError = 15,
        NoRecords = 28,
        FileAccessError = 29,
        RecordWasNotUpdated = 31,       // "Record was not updated"
        RefIntegrityDeleteError = 36,
        RefIntegrityUpdateError = 37,
        RecordDeleteError = 39,
        RecordUpdateError = 40,
        SaveRecord = 41,
        ViewOpenError = 46,

        FileUsageError = 50,
        AccessDenied = 51,
        FileCreationError = 52,
        InvalidKey = 53,
        KeyWasNotBuilt = 54,
        InvalidFile = 55,
        RecordNotRead = 56,
        AutoIncrementError = 57,
        RecordChangedByOtherForm = 58,  // "Record Was Not Updated", the form's variant
        TransactionCancelled = 59,
        ChangedOnBothSides = 60,        // "Record Was Not Updated", fields changed by both stations
    };

    // What a box was answered. Ask gives Yes or No (closed counts as No);
    // AskThreeButtons Yes, No or Cancel (closed counts as Cancel); Notify Ok;
    // Fatal gives Fatal when the fatal handler returns instead of throwing.
    enum Answer { Yes = 1, No = 2, Cancel = 3, Ok = 4, FatalShown = 5 };

    struct Entry {
        Kind kind = Notify;
        QString title;
        QString text;
    };

    ErrorManager();

    // The process-wide manager every window and table object reports
    // through.
    static ErrorManager &global();

    // The placeholder values; each keeps its value until set again.
    void setFile(const QString &file);
    void setError(int code, const QString &text);
    // %ErrorCode and %ErrorText := the current context's last table error.
    void setErrorFromContext();
    void setKey(const QString &key);
    void setField(const QString &field);
    void setMessage(const QString &message);

    // Shows message id and returns the answer. A fatal message gets
    // "  Press OK to end this application" appended; after its box the
    // fatal handler runs (by default it throws FatalError).
    Answer throwMessage(int id);
    // The same message shown as another kind (a three-button question asked
    // from batch work offers only Yes and No).
    Answer throwMessageAs(int id, std::optional<Kind> kind);
    // setFile(file), then throwMessage(id).
    Answer throwFile(int id, const QString &file);

    // The message's title and text as they would be shown now.
    QString title(int id) const;
    QString text(int id) const;
    const Entry *entry(int id) const;

    // What happens after a fatal box. The default throws FatalError; a
    // handler that returns lets throwMessage return FatalShown.
    using FatalHandler = std::function<void(int id, const QString &text)>;
    void setFatalHandler(FatalHandler handler);
    void resetFatalHandler();
    // The text appended to a fatal message, fatalSuffix() unless changed
    // (the window layer may change it once a fatal message no longer ends
    // the program).
    void setFatalSuffix(const QString &suffix);

    // The procedure running on the current context: registered by a
    // window's set-up and removed by its close-down. A form called on the
    // same context registers over its caller and, when it closes, the
    // caller's name is current again.
    void registerProcedure(const QString &name);
    void unregisterProcedure();
    QString procedureName() const;

    static QString fatalSuffix() { return QStringLiteral("  Press OK to end this application"); }

private:
    QString fill(const QString &text) const;

    std::map<int, Entry> m_entries;
    QString m_file, m_errorText, m_key, m_field, m_message;
    int m_errorCode = 0;
    FatalHandler m_fatalHandler;
    QString m_fatalSuffix = fatalSuffix();
};
