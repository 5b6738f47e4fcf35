// The monthly and yearly statistics across three regions, on SQLite and
// PostgreSQL: the region columns, the datasett balances, the messages for
// what cannot be opened (a region whose database does not exist, a
// datasett without tables), more regions than one block holds, and the
// user's connection, region and datasett untouched, also after a cancel.
#include "platform/report/render.h"
#include "regionsfixture.h"
#include <QApplication>
#include <QTimer>
#include <QWidget>

using namespace ReportTest;
using Report::Result;

namespace {

TEST(Statistics, RegionTitlesAndTheMonth)
{
    const std::pair<const char *, const char *> titles[] = {
        {"Region Nord", "Nord"}, {"Sør-Vest", "Sør"}, {"region midt", "Midt"}, {"Østlandet", "Øst"},
        {"Vestfold og Nordland", "Nord"}, {"Hovedkontoret", ""}, {"", ""}};
    for (const auto &[beskrivelse, title] : titles)
        EXPECT_EQ(Reports::regionTitle(QString::fromUtf8(beskrivelse)), QString::fromUtf8(title)) << beskrivelse;
    EXPECT_EQ(Reports::statisticsMonth(3), 3);
    EXPECT_EQ(Reports::statisticsMonth(12), 12);
    EXPECT_EQ(Reports::statisticsMonth(0), QDate::currentDate().month()) << "0 is the current month";
    EXPECT_EQ(Reports::statisticsMonth(13), QDate::currentDate().month());
}

class Statistics : public ThreeRegions {
protected:
    void SetUp() override
    {
        ThreeRegions::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Region Vest (the user's): Alfa on T1, Beta without tables, Gammel stopped in 2022.
        addOwn(TableId::Datasett, datasett("Alfa", "T1", QDate(2020, 1, 1)));
        addOwn(TableId::Datasett, datasett("Beta", "ZZ", QDate(2020, 1, 1)));
        addOwn(TableId::Datasett, datasett("Gammel", "T1", QDate(2019, 1, 1), QDate(2022, 6, 1)));
        for (const char *ident : {"SYSTEM", "KARI"})
            addOwn(TableId::Saksbehandler, [ident](Record &r) { r.setText(SBH::IDENT, QString::fromLatin1(ident)); });
        addOwn(TableId::Periode, period("2024", 1, 100000));
        addOwn(TableId::Kassebok, posting("2023", 12, 90, QDate(2023, 12, 20), 0, 100000, 100000));
        addOwn(TableId::Kassebok, posting("2024", 2, 1, QDate(2024, 2, 10), 0, 50000, 150000));
        addOwn(TableId::Kassebok, posting("2024", 3, 2, QDate(2024, 3, 5), 20000, 0, 130000));
        addOwn(TableId::Kassebok, posting("2024", 3, 3, QDate(2024, 3, 28), 0, 10000, 140000));
        addOwn(TableId::Kassebok, posting("2024", 4, 4, QDate(2024, 4, 2), 5000, 0, 135000));
        // Region Nord: N1 with one posting in March and a period of 2023 only.
        addOther(TableId::Datasett, QString(), datasett("N1", "N1", QDate(2015, 1, 1)));
        for (const char *ident : {"SYSTEM", "PER"})
            addOther(TableId::Saksbehandler, QString(),
                     [ident](Record &r) { r.setText(SBH::IDENT, QString::fromLatin1(ident)); });
        addOther(TableId::Periode, QStringLiteral("N1_Periode"), period("2023", 1, 0));
        addOther(TableId::Kassebok, QStringLiteral("N1_Kassebok"),
                 posting("2024", 3, 1, QDate(2024, 3, 15), 0, 30000, 30000));
        Record &dat = sharedTable(TableId::Datasett).rec();
        dat.clear();
        dat.setText(DAT::DATASETT, QStringLiteral("Nord"));
        dat.setText(DAT::DATAFILE, QStringLiteral("T1"));
        glo().AAR = QStringLiteral("2024");
        glo().FORHANDSVISNING = 0;
    }

    static std::function<void(Record &)> period(const char *aar, int periode, qint64 inng)
    {
        return [=](Record &r) {
            r.setText(PER::AAR, QString::fromLatin1(aar));
            r.setNum(PER::PERIODE, periode);
            r.setMoney(PER::INNG_SALDO, Money::fromOre(inng));
        };
    }
    static std::function<void(Record &)> posting(const char *aar, int periode, int nr, QDate dato, qint64 debet,
                                                 qint64 kredit, qint64 saldo)
    {
        return [=](Record &r) {
            r.setText(K_B::AAR, QString::fromLatin1(aar));
            r.setNum(K_B::PERIODE, periode);
            r.setNum(K_B::BILAGSNR, nr);
            r.setNum(K_B::DATO, DayDate::fromDate(dato));
            r.setMoney(K_B::DEBET, Money::fromOre(debet));
            r.setMoney(K_B::KREDIT, Money::fromOre(kredit));
            r.setMoney(K_B::SALDO, Money::fromOre(saldo));
        };
    }

    // Column n of every block as "title|inng|ut|inn|utg|bilag|brukere".
    static QStringList columns(const Report::Document &d)
    {
        QStringList out;
        for (const auto &block : d.rows(QStringLiteral("regioner")))
            for (int n = 1; n <= 5; ++n) {
                const QString k = QString::number(n);
                if (!block.fields.count(QStringLiteral("region") + k))
                    break;
                QStringList parts;
                for (const char *f : {"region", "inng", "ut", "inn", "utg", "bilag", "brukere"})
                    parts << block[QLatin1String(f) + k];
                out << parts.join(u'|');
            }
        return out;
    }
    static QStringList balances(const Report::Document &d)
    {
        QStringList out;
        for (const auto &r : d.rows(QStringLiteral("detail")))
            out << r["datasett"] + u'=' + r["saldo"];
        return out;
    }
};

TEST_P(Statistics, MonthlyAcrossTheRegionsOneOfThemUnreachable)
{
    const Seen before = seen();
    glo().MND = 3;
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Kassebok Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: Datasett region nr: 3 Feil: "));
    ASSERT_EQ(Reports::Rapport16(), Result::Printed);
    EXPECT_EQ(seen(), before) << "the user's connection, region, datasett and table names";
    const Report::Document &d = fx->screens.documents.back();
    EXPECT_EQ(columns(d), (QStringList{"Nord|||300,00|300,00|1|1", "Vest|1.500,00|200,00|100,00|1.400,00|2|2",
                                       QString::fromUtf8("Sør||||||")}))
        << "regions by number; the unreachable one with zero (blank) figures";
    EXPECT_EQ(balances(d), (QStringList{"N1=300,00", "Alfa=1.400,00", "Beta=Kan ikke åpnes"}))
        << "a datasett stopped before the year is left out";
    const auto blocks = d.rows(QStringLiteral("regioner"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0]["melding"].startsWith(QStringLiteral("Region 3: "))) << blocks[0]["melding"].toStdString();
    const auto header = d.rows(QStringLiteral("header"));
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[0]["tittel"], QStringLiteral("Månedsstatistikk"));
    EXPECT_EQ(header[0]["maaned"], QStringLiteral(" 3"));
    EXPECT_EQ(d.producer, QStringLiteral("Rapport16"));
    EXPECT_TRUE(d.author.isEmpty());
    EXPECT_EQ(fx->screens.progressTexts.back(), QStringLiteral("Lager raport månedstatistikk"));
    // PV_REPORT_KEEP=<directory> keeps the first page as the preview shows it.
    if (const QString keep = qEnvironmentVariable("PV_REPORT_KEEP"); !keep.isEmpty())
        Report::pageImage(d, 0, 110).save(keep + QStringLiteral("/maanedsstatistikk.png"));

    // January: the incoming balance is the last posting of an earlier year,
    // and with no posting in the month it is also the outgoing one.
    glo().MND = 1;
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Kassebok Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: Datasett region nr: 3 Feil: "));
    ASSERT_EQ(Reports::Rapport16(), Result::Printed);
    EXPECT_EQ(columns(fx->screens.documents.back())[1], QStringLiteral("Vest|1.000,00|||1.000,00||2"));
    EXPECT_EQ(fx->screens.documents.back().rows(QStringLiteral("header"))[0]["maaned"], QStringLiteral(" 1"));
    EXPECT_EQ(seen(), before);
}

TEST_P(Statistics, YearlyFromTheFirstPeriodOfTheYear)
{
    const Seen before = seen();
    fx->dialogs().expectMessage(QStringLiteral("Ingen perioder registrert i 2024 for datasett: N1"));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Periode Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Kassebok Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: Datasett region nr: 3 Feil: "));
    ASSERT_EQ(Reports::Rapport17(), Result::Printed);
    EXPECT_EQ(seen(), before);
    const Report::Document &d = fx->screens.documents.back();
    EXPECT_EQ(columns(d), (QStringList{"Nord|||300,00|300,00|1|1", "Vest|1.000,00|250,00|600,00|1.350,00|4|2",
                                       QString::fromUtf8("Sør||||||")}))
        << "a datasett without a period of the year starts from 0 and still counts its postings";
    EXPECT_EQ(balances(d), (QStringList{"N1=300,00", "Alfa=1.350,00", "Beta=Kan ikke åpnes"}));
    EXPECT_EQ(d.rows(QStringLiteral("header"))[0]["tittel"], QString::fromUtf8("Årssstatistikk"));
    EXPECT_TRUE(d.rows(QStringLiteral("header"))[0]["maaned"].isEmpty());
}

TEST_P(Statistics, CancelAtTheOutputChoiceVisitsNothingAndChangesNothing)
{
    const Seen before = seen();
    glo().MND = 3;
    for (auto run : {&Reports::Rapport16, &Reports::Rapport17}) {
        fx->screens.outputs = {Report::Output::None};
        EXPECT_EQ(run(), Result::Cancelled);
        EXPECT_EQ(seen(), before);
    }
    EXPECT_TRUE(fx->dialogs().messageTexts().isEmpty()) << "no region was visited";
    // The shared tables stay usable: the user's datasett is read again.
    Table &t = tbl(TableId::Datasett);
    t.rec().setText(DAT::DATASETT, QStringLiteral("Alfa"));
    t.get(DAT::DATASETTKEY);
    EXPECT_EQ(err(), 0);
}

TEST_P(Statistics, MoreRegionsThanOneBlockGoOnInTheNext)
{
    {
        Table settings(tableDef(TableId::Innstillinger));
        settings.open();
        const ConnectionSettings cs = other->settings();
        for (auto [nr, navn] : {std::pair{"4", "Midtre"}, {"5", "Østre"}, {"6", "Hovedkontor"}, {"7", "Vestre"}}) {
            settings.rec().clear();
            settings.rec().setText(INN::REGION_NR, QString::fromLatin1(nr));
            settings.rec().setText(INN::BESKRIVELSE, QString::fromUtf8(navn));
            settings.rec().setText(INN::SERVERNAVN, cs.server);
            settings.rec().setText(INN::DATABASENAVN,
                                   cs.kind() == ConnectionSettings::Kind::Sqlite ? cs.sqliteFile() : cs.database);
            settings.rec().setText(INN::BRUKERNAVN, cs.user);
            settings.rec().setText(INN::PASSORD, cs.password);
            settings.add();
            ASSERT_EQ(err(), 0);
        }
    }
    glo().MND = 3;
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Kassebok Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: Datasett region nr: 3 Feil: "));
    ASSERT_EQ(Reports::Rapport16(), Result::Printed);
    const Report::Document &d = fx->screens.documents.back();
    EXPECT_EQ(d.rows(QStringLiteral("regioner")).size(), 2u);
    const QStringList cols = columns(d);
    ASSERT_EQ(cols.size(), 7);
    EXPECT_EQ(cols[5], QStringLiteral("|||300,00|300,00|1|1")) << "Hovedkontor: no title";
    EXPECT_EQ(cols[6], QStringLiteral("Vest|||300,00|300,00|1|1"));
    EXPECT_EQ(balances(d).size(), 7) << "every visited datasett, N1 once per region that holds it";
}

// A list longer than a page: every page begins with the title, the region
// columns with their final figures and the list's headings, so the list
// never continues without its titles.
TEST_P(Statistics, EveryPageBeginsWithTheHeadingsAndTheRegionColumns)
{
    for (int n = 1; n <= 80; ++n)
        addOwn(TableId::Datasett, datasett(qPrintable(QStringLiteral("Kasse %1").arg(n, 3, 10, QLatin1Char('0'))), "T1",
                                           QDate(2020, 1, 1)));
    glo().MND = 3;
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Kassebok Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: Datasett region nr: 3 Feil: "));
    ASSERT_EQ(Reports::Rapport16(), Result::Printed);
    const Report::Document &d = fx->screens.documents.back();
    ASSERT_GE(d.pages.size(), 2u);
    for (size_t p = 0; p < d.pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        QStringList bands;
        for (const Report::Item &item : d.pages[p].items)
            if (bands.isEmpty() || bands.last() != item.band)
                bands << item.band;
        ASSERT_GE(bands.size(), 4);
        EXPECT_EQ(bands.mid(0, 4), (QStringList{"header", "regioner", "listehode", "detail"}));
    }
    const auto blocks = d.rows(QStringLiteral("regioner"));
    ASSERT_EQ(blocks.size(), d.pages.size());
    EXPECT_EQ(blocks.front().fields, blocks.back().fields) << "the same final figures on every page";
    EXPECT_EQ(d.rows(QStringLiteral("detail")).size(), 83u) << "N1, Alfa, Beta and the 80 new ones";
    // PV_REPORT_KEEP=<directory> keeps the first two pages as the preview
    // shows them, at 96 dpi.
    if (const QString keep = qEnvironmentVariable("PV_REPORT_KEEP"); !keep.isEmpty() && GetParam() == "sqlite")
        for (int p = 0; p < 2; ++p)
            Report::pageImage(d, p, 96).save(keep + QStringLiteral("/statistikk-side%1.png").arg(p + 1));
}

// PV_SCREENSHOT_DIR names a directory (under Xvfb, or offscreen): the
// monthly statistics in the program's preview window, as
// statistikk-forhandsvisning.png.
TEST_P(Statistics, PreviewScreenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty() || GetParam() != "sqlite")
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    glo().MND = 3;
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ZZ_Kassebok Feil: "));
    fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: Datasett region nr: 3 Feil: "));
    ASSERT_EQ(Reports::Rapport16(), Result::Printed);
    Report::QtScreens screens;
    QTimer::singleShot(500, [&] {
        QWidget *preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        preview->resize(900, 760);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(preview->grab().save(out + QStringLiteral("/statistikk-forhandsvisning.png")));
        preview->close();
    });
    EXPECT_FALSE(screens.preview(fx->screens.documents.back(), QStringLiteral("Rapport16")));
}

PV_ON_BOTH_DATABASES(Statistics);

}
