// Kept files on a full disk: a small file system or the file-size limit,
// and files smaller than a write buffer, so nothing fails before the end.
#include "keptfiles.h"
#include "platform/keptfile.h"
#include "support/fulldisk.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {
using KeptFiles::contents;
using KeptFiles::smallFile;
using TestSupport::FullDisk;

class KeptFileOnAFullDisk : public ::testing::TestWithParam<FullDisk::Kind> {};

TEST_P(KeptFileOnAFullDisk, FailsWithItsReasonAndKeepsTheEarlierFile)
{
    FullDisk disk(GetParam());
    PV_REQUIRE_FULL_DISK(disk);
    const QString target = disk.filePath(QStringLiteral("01REG03.d"));
    const QString fresh = disk.filePath(QStringLiteral("ny.d"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("tidligere eksport\r\n");
    }
    for (const qint64 bytesFree : {qint64(8192), qint64(0)}) {
        SCOPED_TRACE(bytesFree);
        ASSERT_TRUE(disk.fill(bytesFree));
        QString why;
        const bool replaced = KeptFile::write(target, smallFile(), &why);
        const bool created = KeptFile::write(fresh, smallFile());
        disk.release();
        EXPECT_FALSE(replaced);
        EXPECT_FALSE(created);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(contents(target), QByteArray("tidligere eksport\r\n"));
        EXPECT_EQ(disk.files(), QStringList{QStringLiteral("01REG03.d")}) << "no new file, no temporary file";
    }
    EXPECT_EQ(KeptFile::failureText(QStringLiteral("/arkiv/a.d "), QStringLiteral("No space left on device")),
              QStringLiteral("Kan ikke lagre /arkiv/a.d|Feil: No space left on device"));
    // With room again the file is replaced whole.
    ASSERT_TRUE(KeptFile::write(target, smallFile()));
    EXPECT_EQ(contents(target), smallFile());
}

TEST(KeptFile, StagedFileGoesInPlaceOnlyWhenToldAndKeepsItsPermissions)
{
    FullDisk disk(FullDisk::Kind::FileSizeLimit);   // an ordinary directory until filled
    const QString target = disk.filePath(QStringLiteral("fil.d"));
    const QString pending = disk.filePath(QStringLiteral(".fil.d.eksport"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("gammel");
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }
    {
        KeptFile::Staged staged(target, pending);
        ASSERT_TRUE(staged.prepare("ny"));
        EXPECT_EQ(contents(pending), QByteArray("ny"));
        EXPECT_EQ(contents(target), QByteArray("gammel"));
    }
    EXPECT_FALSE(QFile::exists(pending)) << "not put in place: removed";
    {
        KeptFile::Staged staged(target, pending);
        ASSERT_TRUE(staged.prepare("ny"));
        staged.keepTemporary();
    }
    EXPECT_TRUE(QFile::exists(pending)) << "kept for a later run";
    ASSERT_TRUE(KeptFile::putInPlace(pending, target));
    EXPECT_EQ(contents(target), QByteArray("ny"));
    EXPECT_EQ(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::ReadGroup);
    EXPECT_EQ(disk.files(), QStringList{QStringLiteral("fil.d")});
}

INSTANTIATE_TEST_SUITE_P(Disks, KeptFileOnAFullDisk,
                         ::testing::Values(FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit),
                         [](const auto &info) { return TestSupport::fullDiskName(info.param); });
} // namespace
