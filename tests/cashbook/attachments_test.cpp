#include "app/globals.h"
#include "app/shellfiles.h"
#include "cashbook/attachments.h"
#include "cashbook/openattachment.h"
#include "data/tabledefs.h"
#include "platform/table/record.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TEST(Attachments, FileTypes)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Bilag.2016.pdf", "PDF"}, {"uten punktum", ""}, {"rapport.html", "HTML"}, {"x.abcdefg", "ABCDE"},
        {"kvittering.docx", "DOCX"}, {"slutt.", ""}, {"/home/a.b/fil", ""}, {"C:\\mappe.x\\fil", ""},
        {"navn.pdf   ", "PDF"}, {"", ""},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(HentFiltype(QString::fromUtf8(name)), QString::fromUtf8(type)) << name;
}

TEST(Attachments, AttachmentNames)
{
    struct Case { const char *aar; const char *name; int periode; int nr; const char *expected; };
    const Case cases[] = {
        {"2016", "/bilag/Taxi.kvittering.PDF", 3, 17, "Vedlegg 2016-3-17.PDF"},
        {"2016", "x.pdf", 12, 105, "Vedlegg 2016-12-105.pdf"},
        {"2016", "uten", 1, 1, "Vedlegg 2016-1-1"},
        {"2016", "/mappe.med.punktum/fil", 2, 7, "Vedlegg 2016-2-7"},
        {"2016", "C:\\Bilag\\scan.jpeg", 4, 9, "Vedlegg 2016-4-9.jpeg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LagVedleggsnavn(QString::fromUtf8(c.aar), QString::fromUtf8(c.name), c.periode, c.nr),
                  QString::fromUtf8(c.expected)) << c.name;
}

TEST(Attachments, LoadingAFileIntoTheStoredCopy)
{
    QTemporaryDir dir;
    Record r(&tableDef(TableId::Kassebok));
    const QString big = dir.filePath(QStringLiteral("stor.pdf"));
    QByteArray content;
    for (int i = 0; i < 100000; ++i)
        content += char(i % 251);
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    EXPECT_EQ(LoadFileIntoBlob(r, 1, big), BlobFile::Ok);
    EXPECT_EQ(r.blob(K_B::VEDLEGG), content);

    const QString empty = dir.filePath(QStringLiteral("tom.pdf"));
    QFile(empty).open(QIODevice::WriteOnly);
    struct Case { QString name; int code; };
    const Case failures[] = {{QString(), BlobFile::NoName}, {QStringLiteral("   "), BlobFile::NoName},
                             {empty, BlobFile::NoName}, {dir.filePath(QStringLiteral("finnes-ikke.pdf")), BlobFile::NotFound},
                             {dir.path(), BlobFile::AccessDenied}};
    for (const Case &c : failures) {
        r.setBlob(K_B::VEDLEGG, QByteArray("gammelt"));
        EXPECT_EQ(LoadFileIntoBlob(r, 1, c.name), c.code) << c.name.toStdString();
        EXPECT_TRUE(r.blob(K_B::VEDLEGG).isEmpty()) << "a failed load keeps nothing";
    }
}

// An opened attachment's stored copy goes to the temporary document
// directory when one is set; left at the start directory (as a new station
// has it), to a private directory of the user's own (mode 0700, the copy
// 0600), never to a directory every user of the machine shares.
TEST(Attachments, OpenedCopiesGoToTheSetDirectoryOrAPrivateOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestSupport::RegionContext region(TestSupport::FreshDatabase::Kind::Sqlite);
    ASSERT_TRUE(region.ok()) << region.error().toStdString();
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    auto kassebok = TestSupport::direct(TableId::Kassebok);
    kassebok->rec().clear();
    kassebok->rec().setText(K_B::AAR, QStringLiteral("2024"));
    kassebok->rec().setNum(K_B::PERIODE, 3);
    kassebok->rec().setNum(K_B::BILAGSNR, 7);
    kassebok->rec().setText(K_B::FILNAVN_DOKUMENT, QStringLiteral("Vedlegg 2024-3-7.pdf"));
    kassebok->rec().setBlob(K_B::VEDLEGG, QByteArray("kvittering"));
    kassebok->add();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();

    Globals &g = glo();
    const QString set = dir.filePath(QStringLiteral("dokumenter"));
    QDir().mkpath(set);
    struct Case {
        QString configured;
        QString expectedDir;
    };
    const Case cases[] = {
        {dir.path(), dir.filePath(QStringLiteral("cache/pollendravikt/dokumenter"))},   // the start directory
        {QString(), dir.filePath(QStringLiteral("cache/pollendravikt/dokumenter"))},    // blank
        {set, set},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configured.toStdString());
        g.STARTKATALOG = dir.path();
        g.TEMP_KATALOG_DOKUMENTER = c.configured;
        shell.opened.clear();
        EXPECT_TRUE(openAttachment(nullptr, *kassebok, false));
        const QString copy = c.expectedDir + QStringLiteral("/Vedlegg 2024-3-7.pdf");
        EXPECT_EQ(shell.opened, QStringList{copy});
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("kvittering"));
        if (c.expectedDir != set) {
            // Owner, group and others (the "user" bits repeat the owner's).
            const auto mode = [](const QString &p) { return QFile::permissions(p) & QFileDevice::Permissions(0x7077); };
            EXPECT_EQ(mode(c.expectedDir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            EXPECT_EQ(mode(copy), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    g.STARTKATALOG.clear();
    g.TEMP_KATALOG_DOKUMENTER.clear();
    if (cacheBefore.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cacheBefore);
}
} // namespace
