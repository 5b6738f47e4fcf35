// A kept file when the system calls under it misbehave: writes that store
// less than asked, a write that loses bytes without a word, a flush that
// fails, a directory that cannot be flushed; and the order of the flushes
// and the rename on an ordinary disk.
#include "platform/keptfile.h"
#include "syscallfaults.h"
#include "table/keptfiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace {
using KeptFiles::contents;
using SyscallFaults::Fault;
using KeptFiles::smallFile;

class KeptFileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile old(target());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("tidligere eksport\r\n");
    }
    QString target() const { return dir.filePath(QStringLiteral("7 REG03.d")); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    std::string directory() const { return dir.path().toStdString(); }

    QTemporaryDir dir;
};

TEST_F(KeptFileFaults, ShortWritesStillGiveTheWholeFile)
{
    SyscallFaults::Armed faults(directory(), Fault::ShortWrites);
    QString why;
    ASSERT_TRUE(KeptFile::write(target(), smallFile(), &why)) << why.toStdString();
    EXPECT_GT(SyscallFaults::events().size(), size_t(100)) << "the writes were not cut short";
    EXPECT_EQ(contents(target()), smallFile());
    EXPECT_EQ(files(), QStringList{QStringLiteral("7 REG03.d")});
}

// A write that reports every byte but stored half (as a file system that
// loses them may): only the size on disk shows it. The file is refused and
// the earlier one stays.
TEST_F(KeptFileFaults, BytesLostWithoutAnErrorAreCaughtBySize)
{
    SyscallFaults::Armed faults(directory(), Fault::LostBytes);
    QString why;
    EXPECT_FALSE(KeptFile::write(target(), smallFile(), &why))
        << "a file of half its size was put in place as whole";
    EXPECT_EQ(why, QStringLiteral("Fila ble 5747 byte, ikke 11494"));
    EXPECT_EQ(contents(target()), QByteArray("tidligere eksport\r\n"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("7 REG03.d")}) << "no temporary file stays";
}

// The flush to disk fails (an I/O error, or the disk full only the flush
// finds): the file is not put in place, the reason is the system's, for
// the one-step write and for a staged one.
TEST_F(KeptFileFaults, AFailedFlushKeepsTheEarlierFile)
{
    SyscallFaults::Armed faults(directory(), Fault::FileFsyncFails);
    QString why;
    EXPECT_FALSE(KeptFile::write(target(), smallFile(), &why)) << "put in place although its flush failed";
    EXPECT_EQ(why, QString::fromLocal8Bit(std::strerror(EIO)));
    {
        KeptFile::Staged staged(target(), dir.filePath(QStringLiteral(".7 REG03.d.eksport")));
        EXPECT_FALSE(staged.prepare(smallFile())) << "a staged file whose flush failed counts as prepared";
        EXPECT_EQ(staged.error(), QString::fromLocal8Bit(std::strerror(EIO)));
    }
    EXPECT_EQ(contents(target()), QByteArray("tidligere eksport\r\n"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("7 REG03.d")}) << "no temporary file stays";
}

// The directory cannot be flushed after the rename: the file is in place
// and whole all the same, and that is success.
TEST_F(KeptFileFaults, ADirectoryThatCannotBeFlushedIsNoFailureOfTheFile)
{
    SyscallFaults::Armed faults(directory(), Fault::DirectoryFsyncFails);
    QString why;
    EXPECT_TRUE(KeptFile::write(target(), smallFile(), &why)) << why.toStdString();
    EXPECT_EQ(contents(target()), smallFile());
    EXPECT_EQ(files(), QStringList{QStringLiteral("7 REG03.d")});
}

// On an ordinary disk: the content written to the temporary file and
// flushed, then the rename over the target, then the directory flushed,
// so a power cut leaves the earlier file or the whole new one. The same
// for a staged file and for one a later run puts in place.
TEST_F(KeptFileFaults, TheFileIsFlushedBeforeItsRenameAndTheDirectoryAfter)
{
    const auto expectOrder = [](const std::vector<std::string> &events, const std::string &temporary,
                                const std::string &what) {
        SCOPED_TRACE(what);
        std::string all;
        for (const std::string &e : events)
            all += e + "\n";
        const auto at = [&](const std::string &e) {
            return std::find(events.begin(), events.end(), e) - events.begin();
        };
        const std::ptrdiff_t none = std::ptrdiff_t(events.size());
        const std::ptrdiff_t flush = at("fsync " + temporary), rename = at("rename " + temporary + " -> 7 REG03.d"),
                             flushDir = at("fsync-dir .");
        ASSERT_NE(rename, none) << "no rename of the temporary file over the target:\n" << all;
        EXPECT_LT(flush, rename) << "the file was not flushed before its rename:\n" << all;
        for (std::ptrdiff_t i = flush; i < none; ++i)
            EXPECT_NE(events[size_t(i)].rfind("write ", 0), 0u) << "written after its flush:\n" << all;
        EXPECT_NE(flushDir, none) << "the directory was not flushed after the rename:\n" << all;
        EXPECT_GT(flushDir, rename) << "the directory was flushed before the rename, not after:\n" << all;
    };
    {
        SyscallFaults::Armed faults(directory(), Fault::None);
        ASSERT_TRUE(KeptFile::write(target(), smallFile()));
        std::string temporary;
        for (const std::string &e : SyscallFaults::events())
            if (e.rfind("rename ", 0) == 0)
                temporary = e.substr(7, e.find(" -> ") - 7);
        expectOrder(SyscallFaults::events(), temporary, "written in one step");
    }
    EXPECT_EQ(contents(target()), smallFile());
    {
        SyscallFaults::Armed faults(directory(), Fault::None);
        KeptFile::Staged staged(target(), dir.filePath(QStringLiteral(".7 REG03.d.eksport")));
        ASSERT_TRUE(staged.prepare("ny"));
        ASSERT_TRUE(staged.putInPlace());
        expectOrder(SyscallFaults::events(), ".7 REG03.d.eksport", "staged");
    }
    EXPECT_EQ(contents(target()), QByteArray("ny"));
    {
        KeptFile::Staged staged(target(), dir.filePath(QStringLiteral(".7 REG03.d.eksport")));
        ASSERT_TRUE(staged.prepare("senere"));
        staged.keepTemporary();
    }
    {
        SyscallFaults::Armed faults(directory(), Fault::None);
        ASSERT_TRUE(KeptFile::putInPlace(dir.filePath(QStringLiteral(".7 REG03.d.eksport")), target()));
        const std::vector<std::string> events = SyscallFaults::events();
        std::string all;
        for (const std::string &e : events)
            all += e + "\n";
        ASSERT_EQ(events.size(), size_t(2)) << all;
        EXPECT_EQ(events[0], "rename .7 REG03.d.eksport -> 7 REG03.d");
        EXPECT_EQ(events[1], "fsync-dir .") << "put in place by a later run: the directory flushed after the rename";
    }
    EXPECT_EQ(contents(target()), QByteArray("senere"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("7 REG03.d")});
}
} // namespace
