#include "spreadsheet.h"
#include "app/globals.h"
#include "app/shellfiles.h"
#include "platform/dialogs.h"
#include "platform/document/documentfile.h"
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString RegnearkNavn(const QString &dokumentkatalog, const QString &tekst, const QString &aar, int periode,
                     bool xlsx)
{
    QString dir = Glo::rightTrimmed(dokumentkatalog);
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + tekst + aar + u'-' + QStringLiteral("%1").arg(periode, 2, 10, QLatin1Char('0'))
           + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
}

namespace {

enum class Access { Free, Denied, Failed };

bool deniedError(int e) { return e == EACCES || e == EPERM || e == EROFS || e == ETXTBSY; }

// Whether the file may be written: a new file needs a directory we may
// write in; an existing one must open for writing with no other program
// holding a lock on it (a record lock or a whole-file lock). Nothing is
// changed.
Access checkAccess(const QString &name, QString *reason)
{
    const QFileInfo info(name);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    if (!info.exists()) {
        if (!QFileInfo(info.absolutePath()).isDir()) {
            *reason = QString::fromLocal8Bit(std::strerror(ENOENT));
            return Access::Failed;
        }
        if (::access(dir.constData(), W_OK | X_OK) != 0) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return deniedError(errno) ? Access::Denied : Access::Failed;
        }
        return Access::Free;
    }
    if (info.isDir()) {
        *reason = QString::fromLocal8Bit(std::strerror(EISDIR));
        return Access::Failed;
    }
    const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return deniedError(errno) ? Access::Denied : Access::Failed;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);   // gives both locks back
    // Office programs mark a workbook they have open by a lock file beside
    // it (a record lock only when told to), as they do documents.
    if (held || DocumentFile::openElsewhere(info.absoluteFilePath()))
        return Access::Denied;
    // The new workbook is renamed into place in the same directory.
    if (::access(dir.constData(), W_OK | X_OK) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return deniedError(errno) ? Access::Denied : Access::Failed;
    }
    return Access::Free;
}

void showAccessDenied(const QString &name)
{
    Dialogs::instance().message(QStringLiteral("Ingen tilgang til ") + name
                                    + QStringLiteral("!|Fila kan allerede være åpen. "),
                                QStringLiteral("Advarsel!"), Dialogs::Exclamation);
}

// Opens the written workbook: with the program when one is set and it
// starts, else on the desktop. False when neither took it.
bool openWorkbook(const QString &program, const QString &file)
{
    const QString absolute = QFileInfo(file).absoluteFilePath();
    const QString prog = program.trimmed();
    if (!prog.isEmpty() && Shell::instance().startDetached(prog, {absolute}))
        return true;
    return Shell::instance().openUrl(QUrl::fromLocalFile(absolute));
}

} // namespace

bool VelgExcelfil(QString &file, const QString &filter)
{
    const QString chosen = Dialogs::instance().saveFile(QStringLiteral("Velg file"), file, filter);
    if (chosen.trimmed().isEmpty())
        return false;
    file = chosen;
    glo().FILNAVN = chosen;
    const QString name = Glo::rightTrimmed(chosen);
    QString reason;
    switch (checkAccess(name, &reason)) {
    case Access::Free:
        return true;
    case Access::Denied:
        showAccessDenied(name);
        return false;
    case Access::Failed:
        break;
    }
    Dialogs::instance().message(QStringLiteral("Ingen tilgang til ") + name + QStringLiteral("!|Feil: ")
                                    + Glo::rightTrimmed(reason),
                                QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    return false;
}

bool StartExcel(Regneark &book, const QString &program)
{
    if (program.trimmed().isEmpty()) {
        Dialogs::instance().message(QStringLiteral("Programfile for regneark er ikke angitt!"));
        return false;
    }
    const QString filter = glo().XLSX ? QStringLiteral("Excelfiler|*.xlsx|Alle filer|*.*")
                                      : QStringLiteral("Excelfiler|*.xls|Alle filer|*.*");
    QString name;
    for (;;) {
        if (!VelgExcelfil(glo().REGNEARK_UTFIL, filter))
            return false;
        name = Glo::rightTrimmed(glo().REGNEARK_UTFIL);
        if (name.size() <= MaksRegnearknavn)
            break;
        const int answer = Dialogs::instance().message(
            QStringLiteral("Filnavnet har %1 karakterer.|Windows har en begrensning for denne funksjonen ved at "
                           "|filnavnet kan ikke være lenger enn 79 karakterer!")
                .arg(name.size(), 3),
            QStringLiteral("For langt filnavn"), Dialogs::Exclamation, QStringLiteral("&Gjenta|&Avbryt"), 1);
        if (answer != 1)
            return false;
    }
    book.program = program;
    book.fil = name;
    book.format = workbookFormatFor(name, glo().XLSX ? WorkbookFormat::Xlsx : WorkbookFormat::Xls);
    book.celler = Grid();
    return true;
}

QString workbookSavedText(const QString &file, bool opened)
{
    QString text = QStringLiteral("Regnearket er lagret som ") + QFileInfo(file).absoluteFilePath() + u'.';
    if (!opened)
        text += QStringLiteral("|Det kunne ikke åpnes her; åpne det i regnearkprogrammet.");
    return text;
}

bool LagreLukkExcel(Regneark &book, const QString &lead)
{
    QString error;
    if (!saveWorkbook(book.celler, book.fil, book.format, &error)) {
        Dialogs::instance().message(QStringLiteral("Regnearket ble ikke lagret: ") + book.fil
                                        + QStringLiteral("|Feil: ") + error,
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        return false;
    }
    const bool opened = openWorkbook(book.program, book.fil);
    const QString saved = workbookSavedText(book.fil, opened);
    Dialogs::instance().message(lead.isEmpty() ? saved : lead + u'|' + saved);
    return true;
}
