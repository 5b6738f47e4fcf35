#include "workbookfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WorkbookFormat workbookFormatFor(const QString &path, WorkbookFormat fallback)
{
    const QString suffix = QFileInfo(path.trimmed()).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return WorkbookFormat::Xlsx;
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return WorkbookFormat::Xls;
    return fallback;
}

int maxRows(WorkbookFormat format) { return format == WorkbookFormat::Xlsx ? 1048576 : 65536; }
int maxColumns(WorkbookFormat format) { return format == WorkbookFormat::Xlsx ? 16384 : 256; }

bool fitsFormat(const Grid &grid, WorkbookFormat format, QString *error)
{
    const QString kind = format == WorkbookFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    if (grid.lastRow() > maxRows(format)) {
        *error = QStringLiteral("Regnearket har %1 rader; %2 har plass til %3.")
                     .arg(grid.lastRow()).arg(kind).arg(maxRows(format));
        return false;
    }
    if (grid.lastColumn() > maxColumns(format)) {
        *error = QStringLiteral("Regnearket har %1 kolonner; %2 har plass til %3.")
                     .arg(grid.lastColumn()).arg(kind).arg(maxColumns(format));
        return false;
    }
    for (const auto &[pos, c] : grid.cells()) {
        if (c.kind == Cell::Kind::Text && c.text.size() > MaxCellTextLength) {
            *error = QStringLiteral("Teksten i celle %1 er lenger enn %2 tegn.")
                         .arg(CelleRC(pos.first, pos.second)).arg(MaxCellTextLength);
            return false;
        }
    }
    return true;
}

namespace {
QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Flushes a written file to disk.
bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = systemError(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

mode_t permissionsFor(const QString &target)
{
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}

bool saveWorkbook(const Grid &grid, const QString &path, WorkbookFormat format, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QFileInfo target(path);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        *error = temp.errorString();
        return false;
    }
    const QString tempName = temp.fileName();
    bool ok = false;
    if (format == WorkbookFormat::Xls) {
        if (const auto bytes = xlsWorkbookBytes(grid, error)) {
            ok = temp.write(*bytes) == bytes->size() && temp.flush();
            if (!ok)
                *error = temp.errorString();
        }
        temp.close();
    } else {
        temp.close();
        ok = writeXlsx(grid, tempName, error);
    }
    if (ok)
        ok = syncFile(tempName, error);
    if (ok && ::chmod(QFile::encodeName(tempName).constData(), permissionsFor(target.absoluteFilePath())) != 0) {
        *error = systemError(errno);
        ok = false;
    }
    if (ok && std::rename(QFile::encodeName(tempName).constData(),
                          QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        *error = systemError(errno);
        ok = false;
    }
    if (!ok) {
        QFile::remove(tempName);
        return false;
    }
    return true;
}
