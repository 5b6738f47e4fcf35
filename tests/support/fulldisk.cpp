#include "fulldisk.h"
#include <QDir>
#include <QFile>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace TestSupport {

namespace {
constexpr qint64 FileSystemSize = 256 * 1024;
}

FullDisk::FullDisk(Kind kind) : m_kind(kind)
{
    if (!m_dir.isValid() || !QDir().mkpath(path())) {
        m_unavailable = QStringLiteral("no temporary directory");
        return;
    }
    if (kind == Kind::FileSizeLimit)
        return;
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("a small file system needs root");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(FileSystemSize) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_unavailable = QStringLiteral("tmpfs cannot be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

FullDisk::~FullDisk()
{
    release();
    if (m_mounted)
        ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
}

bool FullDisk::fill(qint64 bytesFree)
{
    if (m_kind == Kind::FileSizeLimit) {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return false;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_saved;
        small.rlim_cur = rlim_t(bytesFree);
        m_limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        return m_limited;
    }
    // Fill the file system with one file, then give back what is to stay free.
    struct statvfs st;
    if (::statvfs(QFile::encodeName(path()).constData(), &st) != 0)
        return false;
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral(".fyll"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    ::fsync(fd);
    off_t size = ::lseek(fd, 0, SEEK_END);
    const qint64 page = qint64(st.f_frsize);
    const qint64 giveBack = (bytesFree / page) * page;
    const bool ok = ::ftruncate(fd, size > giveBack ? size - giveBack : 0) == 0;
    ::close(fd);
    return ok;
}

void FullDisk::release()
{
    if (m_limited) {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
        m_limited = false;
    }
    if (m_mounted)
        QFile::remove(filePath(QStringLiteral(".fyll")));
}

bool FullDisk::writeEarlier(const QString &name, const QByteArray &content) const
{
    QFile f(filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QStringList FullDisk::files() const
{
    QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral(".fyll"));
    return names;
}

}
