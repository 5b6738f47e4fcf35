// The cash settlement and cash holdings over the datasett of one region,
// on SQLite and PostgreSQL: which datasett print, the count-list totals,
// the debits on the holding accounts, a datasett whose tables are missing,
// and the caller's Datasett record and table names untouched.
#include "platform/table/schema.h"
#include "reportfixture.h"

using namespace ReportTest;
using Report::Result;

namespace {

class Settlement : public RegionOnBothDatabases {
protected:
    void SetUp() override
    {
        RegionOnBothDatabases::SetUp();
        if (notSetUp())
            return;
        sharedTable(TableId::Innstillinger).rec().setText(INN::REGION_NR, QStringLiteral("7"));

        // T1 is the fixture's own datasett; T2 has empty tables; ZZ has none.
        SqlSession &s = ThreadContext::current().session();
        QSqlDatabase db = s.database();
        QString error;
        for (TableId id : {TableId::Kassebok, TableId::Telleliste})
            ASSERT_TRUE(Schema::createTable(db, s.dialect(), tableDef(id), TableNames::nameFor(id, QStringLiteral("T2")),
                                            &error))
                << error.toStdString();

        fx->region.open(TableId::Datasett);
        datasett("Alfa", "T1");
        datasett("Beta", "T2");
        datasett("Gamma", "ZZ");
        datasett("Gammel", "T2", QDate(2023, 6, 1));
        datasett("Stoppet", "T1", QDate(2024, 3, 1));
        // The windows' current datasett, as the frame left it.
        sharedTable(TableId::Datasett).rec().clear();
        sharedTable(TableId::Datasett).rec().setText(DAT::DATASETT, QStringLiteral("Nord"));
        sharedTable(TableId::Datasett).rec().setText(DAT::DATAFILE, QStringLiteral("T1"));

        Table &tel = tbl(TableId::Telleliste);
        tel.rec().clear();
        tel.rec().setText(TEL::AAR, QStringLiteral("2024"));
        tel.rec().setNum(TEL::PERIODE, 5);
        tel.rec().setMoney(TEL::SUM_TELLELISTE, Money::fromOre(100000));
        tel.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();

        // account, debit, credit, period: only the period's debits on 0855*/0856* count
        fx->add({5, 1, "08551000", 20000, 0, 0, 1, "a"});
        fx->add({5, 2, "08560000", 5000, 0, 0, 0, "b"});
        fx->add({5, 3, "08562000", 0, 7000, 0, 1, "c"});
        fx->add({5, 4, "08570000", 99900, 0, 0, 1, "d"});
        fx->add({5, 5, "08540000", 88800, 0, 0, 1, "e"});
        fx->add({4, 6, "08551000", 500, 0, 0, 1, "f"});
    }

    void datasett(const char *name, const char *prefix, QDate stopped = {})
    {
        Table &t = tbl(TableId::Datasett);
        t.rec().clear();
        t.rec().setText(DAT::DATASETT, QString::fromLatin1(name));
        t.rec().setText(DAT::DATAFILE, QString::fromLatin1(prefix));
        if (stopped.isValid()) {
            t.rec().setNum(DAT::IKKE_OPERATIVT, 1);
            t.rec().setNum(DAT::IKKE_OPERATIVT_DATO, DayDate::fromDate(stopped));
        }
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    QStringList lines()
    {
        QStringList out;
        for (const auto &row : fx->screens.documents.back().rows(QStringLiteral("detail")))
            out << row["datasett"] + u'=' + row["sum"];
        return out;
    }
};

TEST_P(Settlement, EachDatasettOfTheRegionOnItsOwnTables)
{
    const QString kasseboknavn = TableNames::sqlName(TableId::Kassebok);
    struct Case {
        const char *name;
        std::function<Result()> run;
        const char *aar;
        const char *failing;
        QStringList lines;
        const char *title;
    };
    const Case cases[] = {
        {"Rapport11", [] { return Reports::Rapport11(); }, "2024", "ZZ_Telleliste",
         {"Alfa=1.000,00", "Stoppet=1.000,00"}, "Kasseoppgjør for periode:"},
        {"Rapport13", [] { return Reports::Rapport13(); }, "2024", "ZZ_Kassebok",
         {"Alfa=1.250,00", "Beta=", "Stoppet=1.250,00"}, "Kassebeholdning for periode:"},
        // A datasett stopped in 2023 is still in the reports of that year.
        {"Rapport13", [] { return Reports::Rapport13(); }, "2023", "ZZ_Kassebok",
         {"Alfa=", "Beta=", "Gammel=", "Stoppet="}, "Kassebeholdning for periode:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.aar);
        glo().AAR = QString::fromLatin1(c.aar);
        fx->screens.documents.clear();
        fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: ") + QLatin1String(c.failing)
                                              + QStringLiteral(" Feil: "));
        ASSERT_EQ(c.run(), Result::Printed);
        EXPECT_EQ(lines(), c.lines);
        const Report::Document &d = fx->screens.documents.back();
        EXPECT_FALSE(d.landscape());
        EXPECT_EQ(d.producer, QLatin1String(c.name));
        EXPECT_TRUE(d.author.isEmpty());
        const auto header = d.rows(QStringLiteral("header"));
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0]["title"], QString::fromUtf8(c.title));
        EXPECT_EQ(header[0]["periode"], QLatin1String(c.aar) + QStringLiteral(" - 5"));
        EXPECT_EQ(header[0]["region"], QStringLiteral("7 Vest"));
        // The windows' datasett and table names are as they were.
        EXPECT_EQ(sharedTable(TableId::Datasett).rec().text(DAT::DATASETT), QStringLiteral("Nord"));
        EXPECT_EQ(TableNames::sqlName(TableId::Kassebok), kasseboknavn);
        EXPECT_TRUE(fx->dialogs().failures().isEmpty()) << fx->dialogs().failures().join("; ").toStdString();
    }
}

TEST_P(Settlement, ARegisterWithNothingInTheYearHasNoRecords)
{
    glo().AAR = QStringLiteral("2024");
    // Only a datasett that stopped before the year is left.
    Table &t = tbl(TableId::Datasett);
    for (const char *name : {"Alfa", "Beta", "Gamma", "Stoppet"}) {
        t.rec().clear();
        t.rec().setText(DAT::DATASETT, QString::fromLatin1(name));
        t.get(DAT::DATASETTKEY);
        ASSERT_EQ(err(), 0) << name;
        t.remove();
        ASSERT_EQ(err(), 0) << name;
    }
    fx->dialogs().expectMessage(QStringLiteral("There are no records available to process."), 1,
                                QStringLiteral("No Records"));
    EXPECT_EQ(Reports::Rapport11(), Result::NoRecords);
}

TEST_P(Settlement, TheDispatcherRunsBoth)
{
    Reports::installReports();
    for (const char *name : {"RAPPORT11", "RAPPORT13"}) {
        fx->screens.documents.clear();
        fx->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: "));
        Region::entry(QString::fromLatin1(name), true);
        EXPECT_TRUE(Reports::SkrivRapport()) << name;
        ASSERT_EQ(fx->screens.documents.size(), 1u) << name;
    }
}

}

PV_ON_BOTH_DATABASES(Settlement);
