// The day books by entry number on one period with locked and open
// postings, on SQLite and PostgreSQL: which postings print, the totals, the
// outgoing balance of each, the signature block, and the archived PDF.
#include "reportfixture.h"
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

using namespace ReportTest;
using Report::Result;

namespace {

QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(TestSupport::processEnded(p, QStringLiteral("pdftotext ") + file, 20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

const Posting Fixture[] = {
    // period, voucher, account, debit, credit, running balance, locked, text
    {4, 1, "60002050", 10000, 0, 90000, 1, "Reise april"},
    {5, 1, "65000000", 12050, 0, 87950, 1, "Kontorrekvisita"},
    {5, 2, "60002050", 45000, 0, 42950, 0, "Drosje og ferje på Sørlandet"},
    {5, 3, "30000000", 0, 250000, 292950, 1, "Innbetaling kantine, ærlig talt"},
    {5, 4, "60002050", 1234567, 0, -941617, 1,
     "Stor utgift med en lang tekst som må brytes over flere linjer i kolonnen for tekst på dagboken"},
    {5, 5, "65000000", 1, 0, -941618, 0, "Øreavrunding"},
    {6, 1, "60002050", 7000, 0, 0, 1, "Reise juni"},
};

class DayBooks : public RegionOnBothDatabases {
protected:
    void SetUp() override
    {
        RegionOnBothDatabases::SetUp();
        if (notSetUp())
            return;
        fx->addPeriod(5, 100000, 55555, QStringLiteral("Mai"));
        for (const Posting &p : Fixture)
            fx->add(p);
    }
    // The document of the last completed run.
    const Report::Document &doc() { return fx->screens.documents.back(); }
    QStringList column(const QString &band, const QString &field)
    {
        QStringList out;
        for (const auto &row : doc().rows(band))
            out << row[field];
        return out;
    }
    Report::BandRow total()
    {
        const auto rows = doc().rows(QStringLiteral("total"));
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? Report::BandRow{} : rows[0];
    }
};

TEST_P(DayBooks, EachPrintsItsPostingsTotalsAndClosingBalance)
{
    struct Case {
        const char *name;
        std::function<Result()> run;
        QStringList vouchers;
        const char *title;
        const char *utgSaldo;   // nullptr: no outgoing line
        const char *sumDebet;
        const char *sumKredit;
        bool signature;
    };
    const QString finalTitle = QStringLiteral("Endelig kassadagbok - sortert på løpenummer");
    const Case cases[] = {
        {"Rapport01", [this] { return Reports::Rapport01(fx->temp.filePath(QStringLiteral("arkiv.pdf"))); },
         {"1", "3", "4"}, "Endelig kassadagbok - sortert på løpenummer", "-9.416,18", "12.466,17", "2.500,00", true},
        {"Rapport02", [] { return Reports::Rapport02(); }, {"1", "2", "3", "4", "5"},
         "Foreløpig kassadagbok - sortert på løpenummer", "555,55", "12.916,18", "2.500,00", false},
        {"Rapport04", [] { return Reports::Rapport04(); }, {"1", "3", "4"},
         "Endelig kassadagbok - sortert på løpenummer", "555,55", "12.466,17", "2.500,00", true},
        {"Rapport15", [] { return Reports::Rapport15(); }, {"1", "4"}, "Endelig kassadagbok - Konto 60002050",
         nullptr, "12.445,67", "0,00", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx->screens.documents.clear();
        ASSERT_EQ(c.run(), Result::Printed);
        ASSERT_FALSE(fx->screens.documents.empty());
        const Report::Document &d = doc();
        EXPECT_TRUE(d.landscape());
        EXPECT_EQ(d.producer, QLatin1String(c.name));
        EXPECT_EQ(d.subject, QLatin1String(c.name));
        EXPECT_EQ(d.author, QStringLiteral("OLA"));
        EXPECT_EQ(column(QStringLiteral("detail"), QStringLiteral("bilagsnr")), c.vouchers);

        const auto header = d.rows(QStringLiteral("header"));
        ASSERT_EQ(header.size(), d.pages.size());
        EXPECT_EQ(header[0]["heading"], QStringLiteral("Vest - Nord"));
        EXPECT_EQ(header[0]["title"], QString::fromUtf8(c.title));
        EXPECT_EQ(header[0]["aar"], QStringLiteral("2024"));
        EXPECT_EQ(header[0]["periode"], QStringLiteral(" 5"));
        EXPECT_EQ(header[0]["periodetekst"], QStringLiteral("Mai"));
        EXPECT_EQ(header[0]["kasse"], QStringLiteral("471100"));

        const Report::BandRow t = total();
        EXPECT_EQ(t["sum_debet"], QLatin1String(c.sumDebet));
        EXPECT_EQ(t["sum_kredit"], QLatin1String(c.sumKredit));
        if (c.utgSaldo) {
            EXPECT_EQ(header[0]["inn_konto"], QStringLiteral("19000000"));
            EXPECT_EQ(header[0]["inn_koststed"], QStringLiteral("4711000"));
            EXPECT_EQ(header[0]["inn_saldo"], QStringLiteral("1.000,00"));
            EXPECT_EQ(t["utg_saldo"], QLatin1String(c.utgSaldo));
            EXPECT_EQ(t["utg_konto"], QStringLiteral("19000000"));
        } else {
            EXPECT_FALSE(d.texts().contains(QStringLiteral("Inngående saldo")));
            EXPECT_FALSE(d.texts().contains(QStringLiteral("Utgående saldo")));
            EXPECT_FALSE(d.texts().contains(QStringLiteral("Saldo")));
        }
        EXPECT_EQ(!t["sign_2"].isEmpty(), c.signature);
        if (c.signature) {
            EXPECT_EQ(t["dato"], QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
            EXPECT_EQ(t["sign_1"] + t["sign_2"] + t["sign_3"], QStringLiteral("DatoAttestasjonAnvisning"));
        }
    }
    EXPECT_EQ(fx->screens.outputChoices, 3) << "only the archive report does not ask";

    // One posting's picture: a zero debit is blank, a negative balance has its
    // minus, the long text wraps inside its column.
    fx->screens.documents.clear();
    ASSERT_EQ(Reports::Rapport02(), Result::Printed);
    const auto rows = doc().rows(QStringLiteral("detail"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2]["debet"], QString());
    EXPECT_EQ(rows[2]["kredit"], QStringLiteral("2.500,00"));
    EXPECT_EQ(rows[3]["saldo"], QStringLiteral("-9.416,17"));
    EXPECT_EQ(rows[3]["dato"], QStringLiteral("04.05.24"));
    EXPECT_EQ(rows[3]["konto"], QStringLiteral("60002050"));
    EXPECT_TRUE(rows[3]["tekst"].contains(u'\n'));
    EXPECT_EQ(rows[4]["debet"], QStringLiteral("0,01"));
}

TEST_P(DayBooks, ThePeriodWithoutPostingsAndTheEmptyRanges)
{
    // Rapport10 prints the period row's page.
    ASSERT_EQ(Reports::Rapport10(fx->temp.filePath(QStringLiteral("tom.pdf"))), Result::Printed);
    const auto details = doc().rows(QStringLiteral("detail"));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]["konto"], QStringLiteral("Ingen posteringer i denne periode"));
    const Report::BandRow t = total();
    EXPECT_EQ(t["utg_saldo"], QStringLiteral("1.000,00")) << "the incoming balance";
    EXPECT_EQ(t["sum_debet"], QStringLiteral("0"));
    EXPECT_EQ(t["sum_kredit"], QStringLiteral("0"));
    EXPECT_EQ(t["sign_3"], QStringLiteral("Anvisning"));
    EXPECT_EQ(doc().rows(QStringLiteral("header"))[0]["inn_koststed"], QString());
    EXPECT_TRUE(QFile::exists(fx->temp.filePath(QStringLiteral("tom.pdf"))));

    // A period without postings: "No Records" for the books over postings,
    // and no file; the same for Rapport10 without a period row.
    glo().PERIODE = 7;
    const std::function<Result()> empty[] = {
        [] { return Reports::Rapport01(); }, [] { return Reports::Rapport02(); },
        [] { return Reports::Rapport04(); }, [] { return Reports::Rapport10(); },
    };
    for (const auto &run : empty) {
        fx->dialogs().expectMessage(QStringLiteral("There are no records available to process."), 1,
                                    QStringLiteral("No Records"));
        EXPECT_EQ(run(), Result::NoRecords);
    }
    EXPECT_FALSE(QFile::exists(Reports::temporaryArchiveName(QStringLiteral("Nord"), QStringLiteral("2024"), 7)));

    // A year with postings of which none qualifies: Rapport15 prints its
    // header and zero sums.
    glo().PERIODE = 3;
    fx->screens.documents.clear();
    ASSERT_EQ(Reports::Rapport15(), Result::Printed);
    EXPECT_EQ(doc().count(QStringLiteral("detail")), 0);
    EXPECT_EQ(total()["sum_debet"], QStringLiteral("0,00"));
}

TEST_P(DayBooks, TheArchivedPdfCarriesEveryValue)
{
    const QString file = fx->temp.filePath(QStringLiteral("Periodesammendrag-Nord-2024- 5.pdf"));
    ASSERT_EQ(Reports::Rapport01(file), Result::Printed);
    // PV_REPORT_KEEP=<directory> keeps a copy to look at (pdftoppm).
    if (const QString keep = qEnvironmentVariable("PV_REPORT_KEEP"); !keep.isEmpty())
        QFile::copy(file, keep + QStringLiteral("/Rapport01-") + QString::fromStdString(GetParam()) + QStringLiteral(".pdf"));
    const QString text = pdfText(file);
    ASSERT_FALSE(text.isEmpty());
    // Words of a wrapped text may be split over lines: compare words.
    const QString words = text.simplified();
    for (const Posting &p : Fixture) {
        if (p.periode != 5 || !p.lock)
            continue;
        SCOPED_TRACE(p.tekst);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(^|\\s)%1\\s").arg(p.bilagsnr))));
        for (const QString &word : QString::fromUtf8(p.tekst).split(u' ')) {
            EXPECT_TRUE(words.contains(word)) << word.toStdString();
        }
        for (qint64 ore : {p.debet, p.kredit, p.saldo}) {
            if (ore) {
                EXPECT_TRUE(text.contains(Money::fromOre(ore).format())) << Money::fromOre(ore).format().toStdString();
            }
        }
    }
    for (const char *want : {"Vest - Nord", "Endelig kassadagbok - sortert på løpenummer", "Inngående saldo",
                             "Utgående saldo", "-9.416,18", "Sum i perioden:", "12.466,17", "Attestasjon", "Anvisning"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
    EXPECT_FALSE(words.contains(QStringLiteral("Sørlandet"))) << "an open posting is not in the final book";
}

TEST_P(DayBooks, TheArchiveNameIsUsedOnceAndNeverLeftBehind)
{
    Reports::installReports();
    // Through the dispatcher with a name from period closing: written there,
    // and the name is cleared.
    const QString archive = fx->temp.filePath(QStringLiteral("arkiv/Periodesammendrag-Nord-2024- 5.pdf"));
    QDir().mkpath(fx->temp.filePath(QStringLiteral("arkiv")));
    glo().PERIODERAPPORT_PDF = archive;
    Region::entry(QStringLiteral("RAPPORT01"), true);
    EXPECT_TRUE(Reports::SkrivRapport());
    EXPECT_TRUE(QFile::exists(archive));
    EXPECT_TRUE(glo().PERIODERAPPORT_PDF.isEmpty());

    // A later run from the catalogue writes to the temporary directory, and
    // leaves the archived file alone.
    const QByteArray archived = [&] { QFile f(archive); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    glo().PERIODE = 5;
    EXPECT_TRUE(Reports::SkrivRapport());
    EXPECT_TRUE(QFile::exists(fx->temp.filePath(QStringLiteral("Periodesammendrag-Nord-2024- 5.pdf"))));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archived);
    EXPECT_EQ(fx->screens.outputChoices, 0);
    EXPECT_EQ(fx->screens.previews, 0);
}

PV_ON_BOTH_DATABASES(DayBooks);

TEST(ArchiveName, PeriodIsRightAlignedInTwoCharacters)
{
    glo().TEMP_KATALOG = QStringLiteral("/tmp/kasse ");
    EXPECT_EQ(Reports::temporaryArchiveName(QStringLiteral("Nord "), QStringLiteral("2016"), 3),
              QStringLiteral("/tmp/kasse/Periodesammendrag-Nord-2016- 3.pdf"));
    EXPECT_EQ(Reports::temporaryArchiveName(QStringLiteral("Nord"), QStringLiteral("2016"), 11),
              QStringLiteral("/tmp/kasse/Periodesammendrag-Nord-2016-11.pdf"));
}

// PV_SCREENSHOT_DIR names a directory (under Xvfb, or offscreen): a day
// book of two pages in the program's preview window, its first page as it
// opens (dagbok-side1.png) and the next (dagbok-side2.png).
TEST_P(DayBooks, PreviewScreenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty() || GetParam() != "sqlite")
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    for (int b = 6; b <= 60; ++b)
        fx->add({5, b, "65000000", 100 * b, 0, 0, 0, "Kontorrekvisita og annet småtteri"});
    ASSERT_EQ(Reports::Rapport02(), Result::Printed);
    ASSERT_GE(doc().pages.size(), 2u);
    Report::QtScreens screens;
    QTimer::singleShot(500, [&] {
        QWidget *preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(preview->grab().save(out + QStringLiteral("/dagbok-side1.png")));
        preview->findChild<QPushButton *>(QStringLiteral("nextButton"))->click();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(preview->grab().save(out + QStringLiteral("/dagbok-side2.png")));
        preview->close();
    });
    EXPECT_FALSE(screens.preview(doc(), QStringLiteral("Rapport02")));
}

}
