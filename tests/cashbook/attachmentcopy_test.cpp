// The copy of a stored attachment written to be opened, on a full disk (a
// small file system, the file-size limit) with a copy smaller than a write
// buffer: the message names the file, the earlier copy stays whole and
// nothing is handed to the desktop. On SQLite and PostgreSQL.
#include "app/globals.h"
#include "app/shellfiles.h"
#include "cashbook/openattachment.h"
#include "support/fulldisk.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {
using TestSupport::FullDisk;

class AttachmentCopy : public TestSupport::RegionTestWith<TableId::Kassebok> {};

TEST_P(AttachmentCopy, AFullDiskKeepsTheEarlierCopyAndOpensNothing)
{
    QByteArray stored;
    for (int i = 0; stored.size() < 10000; ++i)
        stored += "%PDF kvittering linje " + QByteArray::number(i) + '\n';
    Table &k = tbl(TableId::Kassebok);
    k.rec().clear();
    k.rec().setText(K_B::AAR, QStringLiteral("2024"));
    k.rec().setNum(K_B::PERIODE, 3);
    k.rec().setNum(K_B::BILAGSNR, 1);
    k.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6300"));
    k.rec().setText(K_B::FILNAVN_DOKUMENT, QStringLiteral("Vedlegg 2024-3-1.pdf"));
    k.rec().setBlob(K_B::VEDLEGG, stored);
    k.add();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();

    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        glo().TEMP_KATALOG_DOKUMENTER = disk.path();
        const QString copy = disk.filePath(QStringLiteral("Vedlegg 2024-3-1.pdf"));
        ASSERT_TRUE(disk.writeEarlier(QStringLiteral("Vedlegg 2024-3-1.pdf"), "tidligere kopi"));
        for (const qint64 bytesFree : {qint64(4096), qint64(0)}) {
            SCOPED_TRACE(bytesFree);
            region->dialogs().expectMessageContaining(QStringLiteral("Lagringen slo feil!|Kan ikke lagre ") + copy
                                                      + QStringLiteral("|Feil: "));
            ASSERT_TRUE(disk.fill(bytesFree));
            const bool saved = openAttachment(nullptr, k, false);
            disk.release();
            EXPECT_FALSE(saved);
            QFile f(copy);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("tidligere kopi"));
            EXPECT_EQ(disk.files(), QStringList{QStringLiteral("Vedlegg 2024-3-1.pdf")});
            EXPECT_TRUE(shell.opened.isEmpty()) << shell.opened.join(u' ').toStdString();
        }
        // With room again the copy is written whole and opened.
        EXPECT_TRUE(openAttachment(nullptr, k, false));
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), stored);
        EXPECT_EQ(shell.opened, QStringList{copy});
        shell.opened.clear();
    }
    glo().TEMP_KATALOG_DOKUMENTER.clear();
}

PV_ON_BOTH_DATABASES(AttachmentCopy);
} // namespace
