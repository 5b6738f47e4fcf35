#include "keptfile.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeptFile {
namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

mode_t permissionsFor(const QString &target)
{
    struct stat st;
    if (::stat(encoded(target).constData(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Flushes the directory, so the rename itself survives a power cut. The
// file is in place and whole either way, so a directory that cannot be
// flushed is no failure of the file.
void syncDirectory(const QString &directory)
{
    const int fd = ::open(encoded(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes everything, going on after a short write; the write that cannot
// go on (a full disk, the file-size limit) gives its error.
bool writeAll(int fd, const QByteArray &content, QString *error)
{
    const char *at = content.constData();
    qint64 left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(std::min<qint64>(left, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = systemError(errno);
            return false;
        }
        if (n == 0) {
            *error = systemError(ENOSPC);
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

} // namespace

QString failureText(const QString &path, const QString &reason)
{
    return QStringLiteral("Kan ikke lagre ") + path.trimmed() + QStringLiteral("|Feil: ") + reason.trimmed();
}

Staged::Staged(const QString &path, const QString &temporaryName)
    : m_path(QFileInfo(path.trimmed()).absoluteFilePath()), m_temporary(temporaryName)
{
}

Staged::~Staged()
{
    if (!m_placed && !m_keep && m_prepared)
        ::unlink(encoded(m_temporary).constData());
}

bool Staged::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool Staged::prepare(const QByteArray &content)
{
    if (m_path.isEmpty() || QFileInfo(m_path).fileName().isEmpty())
        return fail(systemError(EINVAL));
    const QFileInfo target(m_path);
    int fd = -1;
    if (m_temporary.isEmpty()) {
        QByteArray pattern =
            encoded(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            m_temporary = QFile::decodeName(pattern);
    } else {
        fd = ::open(encoded(m_temporary).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return fail(systemError(errno));
    m_prepared = true;   // from here on the destructor removes it

    QString why;
    bool ok = writeAll(fd, content, &why);
    if (ok && ::fchmod(fd, permissionsFor(m_path)) != 0) {
        why = systemError(errno);
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        why = systemError(errno);
        ok = false;
    }
    if (ok) {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            why = systemError(errno);
            ok = false;
        } else if (qint64(st.st_size) != content.size()) {
            why = QStringLiteral("Fila ble %1 byte, ikke %2").arg(qint64(st.st_size)).arg(content.size());
            ok = false;
        }
    }
    if (::close(fd) != 0 && ok) {
        why = systemError(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(encoded(m_temporary).constData());
        m_prepared = false;
        return fail(why);
    }
    return true;
}

bool Staged::putInPlace()
{
    if (!m_prepared)
        return fail(m_error.isEmpty() ? systemError(ENOENT) : m_error);
    QString why;
    if (!KeptFile::putInPlace(m_temporary, m_path, &why)) {
        if (!m_keep) {
            ::unlink(encoded(m_temporary).constData());
            m_prepared = false;
        }
        return fail(why);
    }
    m_placed = true;
    return true;
}

bool putInPlace(const QString &temporaryName, const QString &path, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (std::rename(encoded(temporaryName).constData(), encoded(path).constData()) != 0) {
        *error = systemError(errno);
        return false;
    }
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

bool write(const QString &path, const QByteArray &content, QString *error)
{
    Staged file(path);
    const bool ok = file.prepare(content) && file.putInPlace();
    if (!ok && error)
        *error = file.error();
    return ok;
}

}
