// The period summary, the count list and the receipt.
#include "cashbook/cashbookcalls.h"
#include "platform/report/render.h"
#include "reportfixture.h"
#include "support/printstandin.h"

using namespace ReportTest;
using Report::Result;

namespace {

class Summaries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fx.ok()); }
    void TearDown() override
    {
        EXPECT_TRUE(fx.dialogs().failures().isEmpty()) << fx.dialogs().failures().join("; ").toStdString();
    }
    const Report::Document &doc()
    {
        // PV_REPORT_KEEP=<directory> keeps each report as a PDF to look at.
        const Report::Document &d = fx.screens.documents.back();
        if (const QString keep = qEnvironmentVariable("PV_REPORT_KEEP"); !keep.isEmpty())
            Report::writePdf(d, keep + u'/' + d.producer + QStringLiteral(".pdf"), nullptr);
        return d;
    }
    Region fx{TestSupport::FreshDatabase::Kind::Sqlite};
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yy"));
};

TEST_F(Summaries, PeriodSummaryListsTheYearsPeriodsInOrder)
{
    for (int p = 12; p >= 1; --p)
        fx.addPeriod(p, p == 1 ? 0 : p * 100000 - 1, p == 12 ? 0 : -p * 1234, QStringLiteral("Periode %1").arg(p));
    ASSERT_EQ(Reports::Rapport06(), Result::Printed);
    const auto rows = doc().rows(QStringLiteral("detail"));
    ASSERT_EQ(rows.size(), 12u);
    for (int p = 1; p <= 12; ++p)
        EXPECT_EQ(rows[p - 1]["periode"], QStringLiteral("%1").arg(p, 2));
    EXPECT_EQ(rows[0]["inng_saldo"], QString()) << "zero balances print blank";
    EXPECT_EQ(rows[1]["inng_saldo"], QStringLiteral("1.999,99"));
    EXPECT_EQ(rows[1]["utg_saldo"], QStringLiteral("-24,68"));
    EXPECT_EQ(rows[11]["utg_saldo"], QString());
    EXPECT_EQ(rows[4]["tekst"], QStringLiteral("Periode 5"));
    const auto header = doc().rows(QStringLiteral("header"));
    EXPECT_EQ(header[0]["heading"], QStringLiteral("Vest - Nord"));
    EXPECT_EQ(header[0]["aar"], QStringLiteral("2024"));
    EXPECT_TRUE(doc().texts().contains(QStringLiteral("Periodesammendrag for:")));
    const auto total = doc().rows(QStringLiteral("total"));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0]["dato"], today);
    EXPECT_EQ(doc().producer, QStringLiteral("Rapport06"));
    EXPECT_TRUE(doc().author.isEmpty()) << doc().author.toStdString();
    EXPECT_EQ(fx.screens.progressTitles.back(), QStringLiteral("Progress..."));
    EXPECT_EQ(fx.screens.progressTexts.back(), QStringLiteral("Lager raport"));

    fx.dialogs().expectMessage(QStringLiteral("There are no records available to process."), 1, QStringLiteral("No Records"));
    glo().AAR = QStringLiteral("2023");
    EXPECT_EQ(Reports::Rapport06(), Result::NoRecords);
}

TEST_F(Summaries, CountListPrintsCountsAndAmountsWithTheCashiersName)
{
    Table &t = tbl(TableId::Telleliste);
    t.rec().clear();
    t.rec().setText(TEL::AAR, QStringLiteral("2024"));
    t.rec().setNum(TEL::PERIODE, 5);
    t.rec().setText(TEL::KASSE_NR, QStringLiteral("7"));
    t.rec().setNum(TEL::FRA_DATO, DayDate::fromDate(QDate(2024, 5, 1)));
    t.rec().setNum(TEL::KR_1000, 1200);
    t.rec().setMoney(TEL::KR_1000_BELOP, Money::fromOre(120000000));
    t.rec().setNum(TEL::KR_05, 3);
    t.rec().setMoney(TEL::KR_05_BELOP, Money::fromOre(150));
    t.rec().setMoney(TEL::SUM_TELLELISTE, Money::fromOre(120000150));
    t.add();
    ASSERT_EQ(err(), 0);
    rec(TableId::Periode).setText(PER::TEKST, QStringLiteral("Mai"));

    ASSERT_EQ(Reports::Rapport07(), Result::Printed);
    const auto details = doc().rows(QStringLiteral("detail"));
    ASSERT_EQ(details.size(), 1u);
    const Report::BandRow &d = details[0];
    EXPECT_EQ(d["kasse_nr"], QStringLiteral("7 Nord"));
    EXPECT_EQ(d["1000 kr antall"], QStringLiteral("1.200"));
    EXPECT_EQ(d["1000 kr beløp"], QStringLiteral("1.200.000,00"));
    EXPECT_EQ(d["0,5 kr antall"], QStringLiteral("3"));
    EXPECT_EQ(d["0,5 kr beløp"], QStringLiteral("1,50"));
    EXPECT_EQ(d["500 kr antall"], QString()) << "zero counts and amounts are blank";
    EXPECT_EQ(d["500 kr beløp"], QString());
    EXPECT_EQ(d["sum"], QStringLiteral("1.200.001,50"));
    EXPECT_EQ(d["kasserer"], QStringLiteral("Ola Nordmann Åsli"));
    EXPECT_EQ(d["dato"], today);
    EXPECT_EQ(d["merknad"], QStringLiteral("Beløp \"Sum kassebeholdning\" overføres til skjema for kasseoppgjør - Sum telleliste for kontroll"));
    EXPECT_EQ(doc().count(QStringLiteral("empty")), 1) << "an empty band after each count list";
    const auto header = doc().rows(QStringLiteral("header"));
    EXPECT_EQ(header[0]["periode"], QStringLiteral("2024 - 5"));
    EXPECT_EQ(header[0]["fra"], QStringLiteral("01.05.24"));
    EXPECT_EQ(header[0]["til"], QString());
    EXPECT_EQ(header[0]["periodetekst"], QStringLiteral("Mai"));
    for (const char *label : {"Verdier", "Antall", "Beløp", "Uregistrerte bilag", "Utenlandsk valuta",
                              "Sum kassebeholdning", "Ansvarlig:", "Underskrift:"})
        EXPECT_TRUE(doc().texts().contains(QString::fromUtf8(label))) << label;

    // A user without a row: a blank cashier.
    glo().IDENT = QStringLiteral("SYSTEM");
    ASSERT_EQ(Reports::Rapport07(), Result::Printed);
    EXPECT_EQ(doc().rows(QStringLiteral("detail"))[0]["kasserer"], QString());
    EXPECT_TRUE(doc().author.isEmpty()) << "the count list names no author";
}

TEST_F(Summaries, ReceiptSumsCreditMinusDebitOnTheReceiptPrinter)
{
    fx.add({5, 8, "65000000", 10000, 0, 0, 0, "Kaffe"});
    fx.add({5, 8, "66000000", 5000, 0, 0, 0, "Melk og brød"});
    fx.add({5, 9, "30000000", 0, 99, 0, 0, "Annet bilag"});
    glo().BILAGSNR = 8;
    glo().FORHANDSVISNING = 0;
    Report::processPrinter() = {QStringLiteral("Kvittering"), 1};
    ASSERT_EQ(Reports::Rapport08(), Result::Printed);
    ASSERT_EQ(fx.screens.printed.size(), 1u);
    EXPECT_EQ(fx.screens.printers[0].device, QStringLiteral("Kvittering"));
    EXPECT_EQ(fx.screens.outputChoices, 0) << "no output choice";
    EXPECT_EQ(fx.screens.previews, 0);
    const auto rows = doc().rows(QStringLiteral("detail"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["tekst"], QStringLiteral("Kaffe"));
    EXPECT_EQ(rows[0]["belop"], QStringLiteral("-100,00"));
    EXPECT_EQ(rows[1]["belop"], QStringLiteral("-50,00"));
    EXPECT_EQ(doc().rows(QStringLiteral("total"))[0]["sum"], QStringLiteral("-150,00"));
    const auto header = doc().rows(QStringLiteral("header"))[0];
    EXPECT_EQ(header["region"], QStringLiteral("Vest"));
    EXPECT_EQ(header["datasett"], QStringLiteral("Nord"));
    EXPECT_EQ(header["dato"], today);
    EXPECT_TRUE(doc().author.isEmpty()) << "the receipt names no author";

    // With the preview on, it previews first; a voucher without postings
    // has no records.
    glo().FORHANDSVISNING = 1;
    fx.screens.previewAnswers = {true};
    ASSERT_EQ(Reports::Rapport08(), Result::Printed);
    EXPECT_EQ(fx.screens.previews, 1);
    // From the entry form's receipt button, through the dispatcher: on the
    // receipt printer, one copy; the process printer is put back after.
    Reports::installReports();
    Region::entry(QStringLiteral("RAPPORT08"), true);
    glo().FORHANDSVISNING = 0;
    Report::processPrinter() = {QStringLiteral("Kontor"), 3};
    EXPECT_TRUE(CashbookCalls::SkrivRapport(QStringLiteral("Kvittering"), 1));
    EXPECT_EQ(fx.screens.printers.back().device, QStringLiteral("Kvittering"));
    EXPECT_EQ(fx.screens.printers.back().copies, 1);
    EXPECT_EQ(Report::processPrinter().device, QStringLiteral("Kontor"));
    EXPECT_EQ(Report::processPrinter().copies, 3);

    glo().BILAGSNR = 77;
    fx.dialogs().expectMessage(QStringLiteral("There are no records available to process."), 1, QStringLiteral("No Records"));
    EXPECT_EQ(Reports::Rapport08(), Result::NoRecords);
}

// The receipt through the real printer output: the pages go to the
// receipt printer's queue as one job named after the catalogue entry; a
// queue that refuses it is said, and the receipt is not reported sent.
TEST_F(Summaries, ReceiptOnAQueueThatRefusesItIsNotSent)
{
    fx.add({5, 8, "65000000", 10000, 0, 0, 0, "Kaffe"});
    glo().BILAGSNR = 8;
    glo().FORHANDSVISNING = 0;
    Reports::installReports();
    Region::entry(QStringLiteral("RAPPORT08"), true);
    rec(TableId::Rapport).setText(RAP::RAPPORT, QStringLiteral("Kvittering for bilag"));
    Report::QtScreens real;
    Report::ScreensScope realOutput(real);
    TestSupport::PrintStandIn printing;

    EXPECT_TRUE(CashbookCalls::SkrivRapport(QStringLiteral("Kvittering"), 1));
    ASSERT_EQ(printing.jobs().size(), 1);
    EXPECT_TRUE(printing.jobs()[0].startsWith(QStringLiteral("queue=Kvittering copies=1 title=Kvittering for bilag bytes=")))
        << printing.jobs()[0].toStdString();

    printing.refuse("Destination \"Kvittering\" is not accepting jobs.");
    fx.dialogs().expectMessage(QStringLiteral("Skriveren Kvittering tok ikke imot utskriften.|lp: Destination "
                                              "\"Kvittering\" is not accepting jobs."),
                               1, QStringLiteral("Advarsel!"));
    EXPECT_FALSE(CashbookCalls::SkrivRapport(QStringLiteral("Kvittering"), 1)) << "refused: not sent";
    EXPECT_EQ(printing.jobs().size(), 1);
}

}
