// The register of regions and datasett over three regions (one whose
// database does not exist), on SQLite and PostgreSQL: the shares of the
// year per datasett and per region, the counts, the archived PDF, and the
// user's connection, region and datasett untouched.
#include "regionsfixture.h"
#include "support/printstandin.h"
#include "support/recordingshell.h"
#include <QFile>

using namespace ReportTest;
using Report::Result;

namespace {

TEST(RegionRegister, ShareOfTheYear)
{
    struct Case {
        QDate created, stopped;   // stopped invalid: operative
        int year;
        std::optional<int> tenths;
        bool counted;
    };
    const Case cases[] = {
        {QDate(2019, 3, 1), {}, 2024, 10, true},                          // created earlier, operative
        {QDate(2024, 7, 1), {}, 2024, 5, true},                           // 183 / 366
        {QDate(2023, 7, 1), {}, 2023, 5, true},                           // 183 / 365
        {QDate(2024, 12, 31), {}, 2024, 0, true},
        {QDate(2020, 1, 1), QDate(2023, 3, 31), 2024, std::nullopt, false},   // stopped earlier: not listed
        {QDate(2020, 1, 1), QDate(2023, 3, 31), 2023, 2, false},         // 90 / 365, not in the region sum
        {QDate(2024, 2, 1), QDate(2024, 11, 30), 2024, 8, false},        // 303 / 366
        {QDate(2024, 6, 1), QDate(2024, 3, 1), 2024, -3, false},         // stopped before it was made
        {QDate(), {}, 2024, 10, true},                                    // no creation date: a full year
    };
    Record d(&tableDef(TableId::Datasett));
    for (const Case &c : cases) {
        d.clear();
        d.setNum(DAT::OPPRETTET_DATO, DayDate::fromDate(c.created));
        if (c.stopped.isValid()) {
            d.setNum(DAT::IKKE_OPERATIVT, 1);
            d.setNum(DAT::IKKE_OPERATIVT_DATO, DayDate::fromDate(c.stopped));
        }
        const std::optional<Reports::YearShare> share = Reports::yearShare(d, c.year);
        SCOPED_TRACE(c.created.toString(Qt::ISODate).toStdString() + " " + c.stopped.toString(Qt::ISODate).toStdString());
        ASSERT_EQ(share.has_value(), c.tenths.has_value());
        if (share) {
            EXPECT_EQ(share->tenths, *c.tenths);
            EXPECT_EQ(share->counted, c.counted);
        }
    }
}

class RegionRegister : public ThreeRegions {};

TEST_P(RegionRegister, EveryRegionWithItsDatasettAndShares)
{
    addOwn(TableId::Datasett, datasett("Alfa", "T1", QDate(2020, 1, 1)));
    addOwn(TableId::Datasett, datasett("Beta", "T2", QDate(2024, 7, 1)));
    addOwn(TableId::Datasett, datasett("Gamma", "T3", QDate(2021, 1, 1), QDate(2023, 12, 1)));
    addOwn(TableId::Datasett, datasett("Delta", "T4", QDate(2022, 5, 5), QDate(2024, 3, 31)));
    for (const char *name : {"N5", "N1", "N3", "N2", "N4"})
        addOther(TableId::Datasett, QString(), datasett(name, name, QDate(2010, 1, 1)));
    Record &dat = sharedTable(TableId::Datasett).rec();
    dat.clear();
    dat.setText(DAT::DATASETT, QStringLiteral("Nord"));
    dat.setText(DAT::DATAFILE, QStringLiteral("T1"));
    dat.setText(DAT::ARKIVKATALOG, dir.filePath(QStringLiteral("arkiv")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("arkiv"))));
    glo().FORHANDSVISNING = 0;
    glo().AAR = QStringLiteral("2024");
    const Seen before = seen();

    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    TestSupport::PrintStandIn printing;
    glo().PRINTERDEVICE = QStringLiteral("Rapportskriver");
    fx->screens.outputs = {Report::Output::Pdf};
    fx->screens.previewAnswers = {true};
    const qint32 today = DayDate::fromDate(QDate(2024, 9, 15));
    ASSERT_EQ(Reports::Rapport09(today), Result::Printed);
    EXPECT_EQ(seen(), before) << "the user's connection, region, datasett and table names";
    EXPECT_EQ(fx->screens.previews, 1) << "previewed whatever the setting says";

    const Report::Document &d = fx->screens.documents.back();
    QStringList regions;
    for (const auto &r : d.rows(QStringLiteral("region")))
        regions << r["region"] + u' ' + r["beskrivelse"];
    EXPECT_EQ(regions, (QStringList{"2 Region Vest", "1 Region Nord", QString::fromUtf8("3 Sør-Øst")}))
        << "the regions in the order they were stored";
    QStringList lines;
    for (const auto &r : d.rows(QStringLiteral("datasett")))
        lines << r["datasett"] + u' ' + r["opprettet"] + u' ' + r["deaktivert"] + u' ' + r["andel"];
    EXPECT_EQ(lines, (QStringList{"Alfa 01.01.20  1.0", "Beta 01.07.24  0.5", "Delta 05.05.22 31.3.24 0.2",
                                  "N1 01.01.10  1.0", "N2 01.01.10  1.0", "N3 01.01.10  1.0", "N4 01.01.10  1.0",
                                  "N5 01.01.10  1.0"}));
    QStringList sums;
    for (const auto &r : d.rows(QStringLiteral("regionsum")))
        sums << r["tekst"] + u'=' + r["andel"];
    EXPECT_EQ(sums, (QStringList{"Antall datasett Region Vest:   3=1.5", "Antall datasett Region Nord:   5=5.0",
                                 QString::fromUtf8("Antall datasett Sør-Øst:   0=0.0")}))
        << "a stopped datasett's share is left out of its region's sum";
    const auto failure = d.rows(QStringLiteral("failure"));
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_TRUE(failure[0]["melding"].contains(QStringLiteral("finnes-ikke"))) << failure[0]["melding"].toStdString();
    const auto total = d.rows(QStringLiteral("total"));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0]["antall"], QStringLiteral("  8"));
    EXPECT_EQ(total[0]["andel"], QStringLiteral("6.7")) << "every printed share, the stopped one included";
    EXPECT_EQ(total[0]["utskrevet"], QStringLiteral("15.09.24"));
    EXPECT_EQ(d.rows(QStringLiteral("header"))[0]["side"], QStringLiteral("  1"));
    EXPECT_EQ(d.title, QStringLiteral("Regioner og datasett"));
    EXPECT_EQ(d.producer, QStringLiteral("Rapport09"));
    EXPECT_TRUE(d.author.isEmpty());

    const QString archived = dir.filePath(QStringLiteral("arkiv/Rapport brukersteder 15-09-24.pdf"));
    EXPECT_TRUE(QFile::exists(archived));
    // PV_REPORT_KEEP=<directory> keeps a copy to look at (pdftoppm).
    if (const QString keep = qEnvironmentVariable("PV_REPORT_KEEP"); !keep.isEmpty())
        QFile::copy(archived, keep + QStringLiteral("/Rapport brukersteder.pdf"));
    EXPECT_EQ(glo().BRUKERSTEDER_PDF, archived);
    EXPECT_TRUE(shell.started.isEmpty() && shell.executed.isEmpty() && shell.opened.isEmpty());
    ASSERT_EQ(printing.jobs().size(), 1) << "printed once";
    EXPECT_TRUE(printing.jobs()[0].startsWith(QStringLiteral("queue=Rapportskriver copies=1 title=Rapport brukersteder 15-09-24 ")))
        << "on the report printer: " << printing.jobs()[0].toStdString();

    // Printed on paper: nothing archived, nothing handed to the desktop.
    QFile::remove(archived);
    shell.started.clear();
    shell.executed.clear();
    shell.opened.clear();
    fx->screens.outputs = {Report::Output::Printer};
    fx->screens.previewAnswers = {true};
    ASSERT_EQ(Reports::Rapport09(today), Result::Printed);
    EXPECT_FALSE(QFile::exists(archived));
    EXPECT_TRUE(glo().BRUKERSTEDER_PDF.isEmpty());
    EXPECT_TRUE(shell.started.isEmpty() && shell.executed.isEmpty() && shell.opened.isEmpty());
    EXPECT_EQ(printing.jobs().size(), 1) << "the pages went to the printer, not the PDF as well";
    EXPECT_EQ(seen(), before);
}

PV_ON_BOTH_DATABASES(RegionRegister);

}
