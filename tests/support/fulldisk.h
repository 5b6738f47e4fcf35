#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <sys/resource.h>

namespace TestSupport {

// A directory on a full disk, for the tests of files that must be written
// whole or not at all. Two ways to fill it:
// - SmallFileSystem: a small tmpfs mounted on the directory, filled up to
//   the bytes left free (needs root; a run without root skips it);
// - FileSizeLimit: the process's file-size limit (RLIMIT_FSIZE, with
//   SIGXFSZ ignored) lowered to the bytes left, for every file the process
//   writes, until release() or the end of the object. It reaches the
//   process's own SQLite database too, so a test that writes a database
//   after the file under this limit sees that write fail as well.
// Earlier files are written into path() before fill(); after release() the
// directory takes writes again and the test looks at what is left.
class FullDisk {
public:
    enum class Kind { SmallFileSystem, FileSizeLimit };
    explicit FullDisk(Kind kind);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Blank when the directory is ready; otherwise why it is not (a run
    // without root for the small file system: skip).
    QString unavailable() const { return m_unavailable; }
    QString path() const { return m_dir.path() + QStringLiteral("/disk"); }
    QString filePath(const QString &name) const { return path() + QLatin1Char('/') + name; }

    // From now on only bytesFree more bytes can be written (rounded down to
    // the file system's page size for the small file system).
    bool fill(qint64 bytesFree);
    void release();

    // An earlier file in the directory, written whole before fill(); false
    // when it could not be.
    bool writeEarlier(const QString &name, const QByteArray &content) const;

    // The names of every file in the directory, hidden ones included.
    QStringList files() const;

    static const char *name(Kind kind) { return kind == Kind::SmallFileSystem ? "tmpfs" : "fsizelimit"; }

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_unavailable;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
};

// For parameterised tests: both kinds, named for the test's name.
inline std::string fullDiskName(FullDisk::Kind kind) { return FullDisk::name(kind); }

}

// Skips the test when the full disk cannot be made here (the small file
// system without root); fails when it should have been.
#define PV_REQUIRE_FULL_DISK(disk)                                                  \
    do {                                                                            \
        if (!(disk).unavailable().isEmpty())                                        \
            GTEST_SKIP() << (disk).unavailable().toStdString();                     \
    } while (0)
