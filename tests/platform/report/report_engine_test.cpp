// The report engine: band layout and pagination, totals over printed
// bands, the run (output choice, No Records, cancel, save dialog) and the
// PDF it writes.
#include "platform/dialogs.h"
#include "support/scripteddialogs.h"
#include "platform/report/render.h"
#include "platform/report/run.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include "support/fulldisk.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>

using namespace Report;
using TestSupport::FullDisk;

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!TestSupport::processEnded(p, program, 20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A report over a list of lines: a detail band per kept line (lines
// starting with "-" are read but not printed), a sum of the printed
// amounts in the closing band.
class ListRun : public Run {
public:
    ListRun(RunSettings s, std::vector<std::pair<QString, qint64>> lines)
        : Run(std::move(s))
        , m_lines(std::move(lines))
    {
        m_document.title = QStringLiteral("Liste");
        m_document.author = QStringLiteral("OLA");
        m_document.subject = QStringLiteral("Liste01");
        m_document.producer = QStringLiteral("Liste01");
        m_document.creator = QStringLiteral("pollendravikt");
    }
    int readCount = 0;

protected:
    Read read() override
    {
        if (m_at >= int(m_lines.size()))
            return Read::End;
        ++readCount;
        m_current = m_lines[m_at++];
        return m_current.first == QStringLiteral("!") ? Read::Error : Read::Kept;
    }
    double position() override { return double(m_at) / double(m_lines.size()); }
    void open(PageBuilder &b) override
    {
        b.setPageHeader([this] {
            Band h(QStringLiteral("header"));
            h.text(0, 0, 10000, QStringLiteral("Overskrift på side ") + QString::number(++m_pages),
                   Font{12, true}, Align::Left, QStringLiteral("title"));
            return h;
        });
    }
    void detail(PageBuilder &b) override
    {
        if (m_current.first.startsWith(u'-'))
            return;
        Band d(QStringLiteral("detail"));
        d.text(0, 0, 12000, m_current.first, {}, Align::Left, QStringLiteral("text"));
        d.text(12000, 0, 3000, Money::fromOre(m_current.second).format(), {}, Align::Right, QStringLiteral("amount"));
        d.sum(QStringLiteral("amount"), Money::fromOre(m_current.second));
        b.print(d);
    }
    void closing(PageBuilder &b) override
    {
        Band t(QStringLiteral("total"));
        t.text(0, 0, 12000, QStringLiteral("Sum:"), Font{9, true});
        t.text(12000, 0, 3000, b.total(QStringLiteral("detail"), QStringLiteral("amount")).format(), Font{9, true},
               Align::Right, QStringLiteral("sum"));
        b.print(t);
    }

private:
    std::vector<std::pair<QString, qint64>> m_lines;
    std::pair<QString, qint64> m_current;
    int m_at = 0;
    int m_pages = 0;
};

class Engine : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    ScriptedScreens screens;
    DialogsScope dialogsScope{dialogs};
    ScreensScope screensScope{screens};
    QTemporaryDir dir;

    void TearDown() override { EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join("; ").toStdString(); }

    static RunSettings settings(RunSettings::Outputs outputs = RunSettings::Outputs::Choose)
    {
        RunSettings s;
        s.procedure = QStringLiteral("Liste01");
        s.outputs = outputs;
        return s;
    }
};

TEST_F(Engine, WrapsTextThatDoesNotFitAndGrowsTheBand)
{
    const QString text = QStringLiteral("Kjøp av kaffe, melk og brød til møtet i styret på fredag ettermiddag");
    Band b(QStringLiteral("detail"));
    b.text(0, 0, 2500, text);
    ASSERT_EQ(b.items().size(), 1u);
    const Item &item = b.items()[0];
    const QStringList lines = item.text.split(u'\n');
    EXPECT_GT(lines.size(), 2);
    EXPECT_EQ(lines.join(u' '), text) << "only the breaks differ from the text";
    for (const QString &line : lines)
        EXPECT_LE(Fonts::width(line, {}), 2500.0) << line.toStdString();
    EXPECT_EQ(b.height(), Fonts::lineHeight({}) * lines.size());

    // A word wider than its box is broken inside.
    Band w(QStringLiteral("detail"));
    w.text(0, 0, 800, QStringLiteral("Regnskapsavstemmingsrutiner"));
    EXPECT_GT(w.items()[0].text.count(u'\n'), 0);
    EXPECT_EQ(QString(w.items()[0].text).remove(u'\n'), QStringLiteral("Regnskapsavstemmingsrutiner"));
}

TEST_F(Engine, PaginatesWithTheHeaderOnEveryPageAndTotalsOnlyPrintedBands)
{
    std::vector<std::pair<QString, qint64>> lines;
    qint64 printedSum = 0;
    for (int i = 1; i <= 500; ++i) {
        const bool skipped = i % 7 == 0;
        lines.emplace_back((skipped ? QStringLiteral("-linje ") : QStringLiteral("linje ")) + QString::number(i), i * 101);
        if (!skipped)
            printedSum += i * 101;
    }
    screens.outputs = {Output::Printer};
    ListRun run(settings(), lines);
    ASSERT_EQ(run.exec(), Result::Printed);
    ASSERT_EQ(screens.printed.size(), 1u);
    const Document &doc = screens.printed[0];
    ASSERT_GT(doc.pages.size(), 3u);

    const auto headers = doc.rows(QStringLiteral("header"));
    ASSERT_EQ(headers.size(), doc.pages.size());
    for (size_t p = 0; p < headers.size(); ++p) {
        EXPECT_EQ(headers[p].page, int(p));
        EXPECT_EQ(headers[p]["title"], QStringLiteral("Overskrift på side %1").arg(p + 1));
        // The header is the first thing on its page, nothing runs off the page.
        EXPECT_EQ(doc.pages[p].items.front().band, QStringLiteral("header"));
        for (const Item &item : doc.pages[p].items)
            EXPECT_LE(item.rect.bottom(), doc.pageHeight - 1000);
    }
    const auto details = doc.rows(QStringLiteral("detail"));
    EXPECT_EQ(details.size(), 500u - 500 / 7);
    EXPECT_EQ(details.front()["text"], QStringLiteral("linje 1"));
    EXPECT_EQ(details.back()["text"], QStringLiteral("linje 500"));
    const auto total = doc.rows(QStringLiteral("total"));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0]["sum"], Money::fromOre(printedSum).format());
    EXPECT_EQ(total[0].page, int(doc.pages.size()) - 1);

    // Bands on a page do not overlap.
    for (const Page &page : doc.pages)
        for (size_t i = 1; i < page.items.size(); ++i) {
            const Item &a = page.items[i - 1], &b = page.items[i];
            if (a.band != b.band || a.printing != b.printing) {
                int bottomOfA = 0;
                for (const Item &x : page.items)
                    if (x.band == a.band && x.printing == a.printing)
                        bottomOfA = std::max(bottomOfA, x.rect.bottom());
                EXPECT_GT(b.rect.top(), bottomOfA);
            }
        }
    EXPECT_EQ(screens.progressTitles, QStringList{QStringLiteral("Progress...")});
    EXPECT_EQ(screens.progressTexts, QStringList{QStringLiteral("Lager rapport")});
    EXPECT_EQ(screens.percents.back(), 100);
}

TEST_F(Engine, EndsBeforeOutputAsTheUserAndTheDataSay)
{
    const std::vector<std::pair<QString, qint64>> some{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    {   // "&Cancel" in the output choice: nothing read, no message even when empty.
        screens.outputs = {Output::None};
        ListRun run(settings(), {});
        EXPECT_EQ(run.exec(), Result::Cancelled);
        EXPECT_EQ(run.readCount, 0);
    }
    {   // An empty range: "No Records", nothing printed.
        dialogs.expectMessage(QStringLiteral("There are no records available to process."), 1,
                              QStringLiteral("No Records"));
        ListRun run(settings(), {});
        EXPECT_EQ(run.exec(), Result::NoRecords);
    }
    {   // Cancel while reading: no output.
        std::vector<std::pair<QString, qint64>> many(20000, {QStringLiteral("x"), 1});
        RunSettings s = settings();
        s.sliceMs = 1;
        screens.cancelAfterPolls = 1;
        ListRun run(s, many);
        EXPECT_EQ(run.exec(), Result::Cancelled);
        EXPECT_LT(run.readCount, 20000);
        screens.cancelAfterPolls = -1;
    }
    {   // Preview closed: discarded; printed from the preview: printed.
        RunSettings s = settings();
        s.preview = true;
        screens.outputs = {Output::Printer, Output::Printer};
        screens.previewAnswers = {false, true};
        ListRun closed(s, some);
        EXPECT_EQ(closed.exec(), Result::Discarded);
        ListRun printed(s, some);
        EXPECT_EQ(printed.exec(), Result::Printed);
        EXPECT_EQ(screens.previews, 2);
    }
    {   // A read error on the way: reported, no output.
        dialogs.expectMessageContaining(QStringLiteral("attempting to access a record"), 1,
                                        QStringLiteral("Record Retrieval Error"));
        ListRun run(settings(), {{QStringLiteral("a"), 1}, {QStringLiteral("!"), 0}, {QStringLiteral("b"), 2}});
        EXPECT_EQ(run.exec(), Result::Failed);
    }
    EXPECT_EQ(screens.printed.size(), 1u);
}

TEST_F(Engine, PdfIsAskedForWithItsExtensionAndWrittenWithRealText)
{
    const QString asked = dir.filePath(QStringLiteral("liste"));
    dialogs.expectSaveFile(asked, QStringLiteral("Save PDF File"));
    screens.outputs = {Output::Pdf};
    const std::vector<std::pair<QString, qint64>> lines{
        {QStringLiteral("Blåbær og rødgrøt, æøå ÆØÅ"), 123456}, {QStringLiteral("Kaffe"), -4550}};
    ListRun run(settings(), lines);
    ASSERT_EQ(run.exec(), Result::Printed);
    EXPECT_EQ(run.pdfWritten(), asked + QStringLiteral(".PDF"));
    ASSERT_TRUE(QFile::exists(asked + QStringLiteral(".PDF")));
    EXPECT_EQ(dialogs.shown().back().buttons, QStringLiteral("PDF|*.PDF|All|*.*"));

    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), run.pdfWritten(), QStringLiteral("-")});
    for (const char *want : {"Overskrift på side 1", "Blåbær og rødgrøt, æøå ÆØÅ", "1.234,56", "Kaffe", "-45,50", "1.189,06"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    const QString info = runTool(QStringLiteral("pdfinfo"), {run.pdfWritten()});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+OLA\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+Liste01\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+pollendravikt\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Liste\\n")))) << info.toStdString();

    // Cancelling the dialog writes nothing.
    dialogs.expectSaveFile(QString(), QStringLiteral("Save PDF File"));
    screens.outputs = {Output::Pdf};
    ListRun cancelled(settings(), lines);
    EXPECT_EQ(cancelled.exec(), Result::Discarded);
    EXPECT_TRUE(cancelled.pdfWritten().isEmpty());
}

TEST_F(Engine, AFailedPdfWriteIsReportedAndKeepsTheOldFile)
{
    // A fixed name in a directory that does not exist.
    RunSettings s = settings(RunSettings::Outputs::PdfOnly);
    s.pdfFile = dir.filePath(QStringLiteral("mangler/arkiv.pdf"));
    dialogs.expectMessageContaining(QStringLiteral("PDF-filen ble ikke skrevet: ") + s.pdfFile, 1, QStringLiteral("Advarsel!"));
    ListRun run(s, {{QStringLiteral("a"), 1}});
    EXPECT_EQ(run.exec(), Result::Failed);
    EXPECT_EQ(screens.outputChoices, 0);

    // Over an existing file in a directory we may not write: the old file stays whole.
    const QString locked = dir.filePath(QStringLiteral("laast"));
    QDir().mkpath(locked);
    const QString old = locked + QStringLiteral("/arkiv.pdf");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("gammel");
    f.close();
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(locked).isWritable())
        return;   // running with rights that ignore file permissions
    s.pdfFile = old;
    dialogs.expectMessageContaining(QStringLiteral("PDF-filen ble ikke skrevet: "), 1, QStringLiteral("Advarsel!"));
    ListRun again(s, {{QStringLiteral("a"), 1}});
    EXPECT_EQ(again.exec(), Result::Failed);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("gammel"));
}

// A full disk (a small file system, the file-size limit) and a PDF smaller
// than a write buffer: the run fails with the message naming the file, the
// earlier PDF stays, no other file is left.
TEST_F(Engine, AFullDiskKeepsTheEarlierPdf)
{
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        RunSettings s = settings(RunSettings::Outputs::PdfOnly);
        s.pdfFile = disk.filePath(QStringLiteral("arkiv.pdf"));
        {
            QFile f(s.pdfFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("%PDF tidligere");
        }
        for (const qint64 bytesFree : {qint64(4096), qint64(0)}) {
            SCOPED_TRACE(bytesFree);
            dialogs.expectMessageContaining(QStringLiteral("PDF-filen ble ikke skrevet: ") + s.pdfFile
                                                + QStringLiteral("|Feil: "),
                                            1, QStringLiteral("Advarsel!"));
            ListRun run(s, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
            ASSERT_TRUE(disk.fill(bytesFree));
            const Result r = run.exec();
            disk.release();
            EXPECT_EQ(r, Result::Failed);
            EXPECT_TRUE(run.pdfWritten().isEmpty());
            QFile f(s.pdfFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("%PDF tidligere"));
            EXPECT_EQ(disk.files(), QStringList{QStringLiteral("arkiv.pdf")});
        }
        ListRun fits(s, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
        EXPECT_EQ(fits.exec(), Result::Printed);
        EXPECT_GT(QFileInfo(s.pdfFile).size(), 4096);
        EXPECT_LT(QFileInfo(s.pdfFile).size(), 16384) << "under a write buffer";
    }
}

}
