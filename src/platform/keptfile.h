#pragma once
#include <QByteArray>
#include <QString>

// Every file the program keeps for the user or for another program (the
// ERP batch file, voucher documents, workbooks, PDFs and the archived period
// summary, attachment copies, settings and hand-over files) is written
// through here: whole under its name, or not at all, the earlier file of
// that name left as it was.
//
// The content goes to a temporary name in the target's directory; every
// write is checked, the file is flushed to disk (fsync) and its size on
// disk compared with the content's before it is renamed over the target
// and the directory is flushed. A full disk or a file-size limit therefore
// never leaves a cut file under the target's name, whatever the write
// buffers did.
namespace KeptFile {

// The message for a file that could not be written, naming it:
// "Kan ikke lagre " + path + "|Feil: " + reason.
QString failureText(const QString &path, const QString &reason);

// Writes content under path. A new file gets the permissions the umask
// gives, a replaced one keeps its own. False with the reason in error
// (the system's text); path is then as it was and no temporary file stays.
bool write(const QString &path, const QByteArray &content, QString *error = nullptr);

// The same in two steps, for a caller that puts the file in place only
// once something else is done (a database commit): prepare() leaves the
// complete, flushed file under its temporary name, putInPlace() renames it
// over the target.
class Staged {
public:
    // temporaryName: a fixed name in the target's directory (so a later run
    // can find it), or blank for a fresh one ("." + file name + ".XXXXXX").
    explicit Staged(const QString &path, const QString &temporaryName = QString());
    // Removes a temporary file that was not put in place, unless kept.
    ~Staged();
    Staged(const Staged &) = delete;
    Staged &operator=(const Staged &) = delete;

    bool prepare(const QByteArray &content);
    bool putInPlace();
    // The temporary file stays when this object ends (a later run finishes
    // or removes it).
    void keepTemporary() { m_keep = true; }

    const QString &path() const { return m_path; }
    const QString &temporaryName() const { return m_temporary; }
    const QString &error() const { return m_error; }

private:
    bool fail(const QString &reason);
    QString m_path;
    QString m_temporary;
    QString m_error;
    bool m_prepared = false;
    bool m_placed = false;
    bool m_keep = false;
};

// Renames a complete file that an earlier run left under a temporary name
// over its target and flushes the directory. False with the reason.
bool putInPlace(const QString &temporaryName, const QString &path, QString *error = nullptr);

}
