#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// The desktop and the other programs the program starts. Code calls
// Shell::instance(); the program runs with the desktop one, tests install
// their own (ShellScope) to see what would have been opened or started.
// Programs are always started with an argument list, never a shell string.
class Shell {
public:
    virtual ~Shell() = default;

    // Hands a file or directory to the desktop (xdg-open): the program
    // associated with it opens it. False when the desktop refused.
    virtual bool openUrl(const QUrl &url) = 0;
    // Starts a program and does not wait for it. False when it could not be
    // started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Starts a program, writes input to its standard input, and waits until
    // it ends. Its exit status, or -1 when it could not be started or did
    // not end normally.
    virtual int execute(const QString &program, const QStringList &arguments, const QByteArray &input = {}) = 0;
    // The full name of an installed program found on the PATH, or blank.
    virtual QString findProgram(const QString &name);

    static Shell &instance();
    // nullptr puts the desktop one back.
    static void setInstance(Shell *shell);
};

// The real one: QDesktopServices and QProcess. A local file (not a
// directory) whose type the desktop has no program for, as xdg-mime
// answers where it is installed, is refused without a try.
class DesktopShell : public Shell {
public:
    bool openUrl(const QUrl &url) override;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    int execute(const QString &program, const QStringList &arguments, const QByteArray &input) override;
};

// Installs a Shell for the lifetime of the scope.
class ShellScope {
public:
    explicit ShellScope(Shell &shell);
    ~ShellScope();
    ShellScope(const ShellScope &) = delete;
    ShellScope &operator=(const ShellScope &) = delete;

private:
    Shell *m_previous;
};

// KatalogFinnes: true when a file or directory of that name exists
// (leading and trailing blanks removed; an existence test, not a read or
// write test).
bool KatalogFinnes(const QString &path);

// SjekkKatalog: makes sure a directory exists. One trailing "/" (or "\")
// is dropped. When the directory exists the answer is true at once. When it
// is missing the user is asked "Obs! Katalogen: <dir> finnes ikke! Skal den
// opprettes?" (caption "Advarsel", question icon, Ja/Nei, Ja the default)
// unless quiet; Nei answers false and creates nothing. Then the directory
// is created, the missing parents with it; the answer is whether it exists
// as a directory at the end, so a refused creation answers false. The name
// is never cut, and a file of that name is not a directory: the answer is
// false without a question, since no directory can be made there.
bool SjekkKatalog(const QString &directory, bool quiet = false);

// ApneFil: hands a file to the desktop. "Open" opens it (a directory opens
// in the file manager); "Print" sends a PDF file to the report printer
// (`GLO:PRINTERDEVICE`, else the default printer) and opens any other file
// so it can be printed from its program. Other verbs do nothing. A printer
// that is missing or refuses the job is said in a message; otherwise
// nothing is shown: a file without an associated program, a missing file
// or a refused verb passes silently, and the answer (false when the desktop or the printer refused it, or the verb or
// the name was blank) is for the callers that tell the user. window is the
// calling window (kept for the callers' sake; the desktop places the
// program's window itself).
bool ApneFil(QWidget *window, const QString &verb, const QString &path);

// The file manager on a directory (the classic "explorer.exe " + directory),
// without waiting.
void ApneKatalog(const QString &directory);
// A text file in the desktop's program for it (the classic "Notepad.exe " +
// file), without waiting and without checking that the file exists.
void ApneTekstfil(const QString &path);

// Where copies of stored files are written to be opened (attachments,
// archived period reports): the temporary document directory
// (GLO:TEMP_KATALOG_DOKUMENTER) as set. Where it is blank or left at the
// start directory, a private directory of the user's own instead:
// "pollendravikt/dokumenter" in the user's cache directory, readable by
// the user only, so copies neither pile up beside the program's settings
// nor lie where other users of the machine can read them.
QString documentCopyDirectory();
// True when the copies go to the private directory.
bool documentCopiesArePrivate();
// Before a copy is written: the private directory is made when missing and
// kept at mode 0700; a directory that is set is used as it is. Answers
// whether the directory is there.
bool prepareDocumentCopyDirectory();
// After a copy is written: in the private directory the file is made
// readable and writable by its owner only (0600).
void documentCopyWritten(const QString &path);
