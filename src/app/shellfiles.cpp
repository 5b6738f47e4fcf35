#include "shellfiles.h"
#include "globals.h"
#include "platform/dialogs.h"
#include "platform/printqueue.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {

Shell *&installed()
{
    static Shell *s = nullptr;
    return s;
}

QString cleaned(const QString &path) { return Glo::rightTrimmed(path).trimmed(); }

// A PDF goes to the report printer, one copy, named in the queue after the
// file; a missing printer or a refused job is said, never taken for sent.
bool printPdf(const QString &file)
{
    const PrintQueue::PrinterChoice choice = PrintQueue::choosePrinter(glo().PRINTERDEVICE);
    if (!choice.message.isEmpty())
        Dialogs::instance().message(choice.message, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    if (choice.name.isEmpty())
        return false;
    const QString refused = PrintQueue::submit(file, choice.name, 1, QFileInfo(file).completeBaseName());
    if (refused.isEmpty())
        return true;
    Dialogs::instance().message(refused, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    return false;
}

} // namespace

Shell &Shell::instance()
{
    static DesktopShell desktop;
    return installed() ? *installed() : desktop;
}

void Shell::setInstance(Shell *shell) { installed() = shell; }

QString Shell::findProgram(const QString &name) { return QStandardPaths::findExecutable(name); }

namespace {

// Whether the desktop has a program for a local file's type: asked of
// xdg-mime where it is installed; without it the desktop service decides.
bool desktopHasProgramFor(const QString &path)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return true;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit)
        return true;
    return !QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().isEmpty();
}

} // namespace

bool DesktopShell::openUrl(const QUrl &url)
{
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() && !desktopHasProgramFor(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

int DesktopShell::execute(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

ShellScope::ShellScope(Shell &shell)
    : m_previous(installed())
{
    Shell::setInstance(&shell);
}

ShellScope::~ShellScope() { Shell::setInstance(m_previous); }

bool KatalogFinnes(const QString &path)
{
    const QString name = cleaned(path);
    return !name.isEmpty() && QFileInfo::exists(name);
}

bool SjekkKatalog(const QString &directory, bool quiet)
{
    // Blanks at either end are no part of a directory name typed in a
    // settings file: " /data" is /data, not a directory " " under the
    // current one.
    QString dir = cleaned(directory);
    if (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    if (dir.trimmed().isEmpty())
        return false;
    const QFileInfo info(dir);
    if (info.exists())
        return info.isDir();
    if (!quiet) {
        const int answer = Dialogs::instance().message(
            QStringLiteral("Obs! Katalogen: ") + dir + QStringLiteral(" finnes ikke!") + QStringLiteral(" Skal den opprettes?"),
            QStringLiteral("Advarsel"), Dialogs::Question, QStringLiteral("&Ja|&Nei"), 1);
        if (answer != 1)
            return false;
    }
    // In one step first; then with every missing parent; then once more.
    QDir root;
    if (root.mkdir(dir) || root.mkpath(dir))
        return QFileInfo(dir).isDir();
    root.mkdir(dir);
    return QFileInfo(dir).isDir();
}

bool ApneFil(QWidget *window, const QString &verb, const QString &path)
{
    (void)window;
    const QString file = cleaned(path);
    if (file.isEmpty())
        return false;
    // Always an absolute name: a name beginning with "-" is never taken for
    // an option of the program it is handed to.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    const QString v = verb.trimmed();
    if (v.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0)
        return Shell::instance().openUrl(QUrl::fromLocalFile(absolute));
    if (v.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0) {
        if (QFileInfo(file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            return printPdf(absolute);
        return Shell::instance().openUrl(QUrl::fromLocalFile(absolute));
    }
    return false;
}

void ApneKatalog(const QString &directory)
{
    const QString dir = cleaned(directory);
    Shell::instance().openUrl(QUrl::fromLocalFile(QFileInfo(dir.isEmpty() ? QStringLiteral(".") : dir).absoluteFilePath()));
}

void ApneTekstfil(const QString &path)
{
    const QString file = cleaned(path);
    if (file.isEmpty())
        return;
    Shell::instance().openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

namespace {

QString absoluteClean(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

constexpr QFileDevice::Permissions OwnerOnlyDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions OwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString privateDocumentDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(base).filePath(QStringLiteral("pollendravikt/dokumenter"));
}

} // namespace

bool documentCopiesArePrivate()
{
    const QString dir = cleaned(glo().TEMP_KATALOG_DOKUMENTER);
    const QString start = cleaned(glo().STARTKATALOG);
    return dir.isEmpty() || (!start.isEmpty() && absoluteClean(dir) == absoluteClean(start));
}

QString documentCopyDirectory()
{
    return documentCopiesArePrivate() ? privateDocumentDirectory() : cleaned(glo().TEMP_KATALOG_DOKUMENTER);
}

bool prepareDocumentCopyDirectory()
{
    const QString dir = documentCopyDirectory();
    if (documentCopiesArePrivate()) {
        if (!QDir().mkpath(dir))
            return false;
        // Owner, group and others (Qt's "user" bits repeat the owner's).
        if ((QFile::permissions(dir) & QFileDevice::Permissions(0x7077)) != OwnerOnlyDirectory)
            QFile::setPermissions(dir, OwnerOnlyDirectory);
    }
    return QFileInfo(dir).isDir();
}

void documentCopyWritten(const QString &path)
{
    if (documentCopiesArePrivate() && QFileInfo(path).isFile())
        QFile::setPermissions(path, OwnerOnlyFile);
}
