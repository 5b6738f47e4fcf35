// The cells of the three spreadsheet exports, read from a region on SQLite
// and PostgreSQL.
#include "exportregion.h"
#include "exports/spreadsheetexports.h"
#include <QRegularExpression>

namespace {
using namespace ExportFixture;

class SpreadsheetExports : public TestSupport::RegionTest {
protected:
    void SetUp() override
    {
        RegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        resetGlobals();
        fill(QStringLiteral("/dok"));
    }
    void TearDown() override
    {
        WindowDatasett::reset();
        RegionTest::TearDown();
    }
    RegionHode hode() const { return RegionHode{QStringLiteral("QX"), QStringLiteral("Region Test"), QStringLiteral("2016"), 3, day(2016, 4, 6)}; }
};

TEST_P(SpreadsheetExports, CountListWorkbookHasTheDatasettWithACountList)
{
    const auto data = lesDatasettTall(QStringLiteral("2016"), 3, false);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(lines(tellelisteGrid(hode(), *data)), (QStringList{
                  R"(R1C1 "QX Region Test")",
                  R"(R1C2 "Utskrevet:  6.04.16")",
                  R"(R2C1 "Telleliste for periode: 2016-3")",
                  R"(R4C1 "Datasett")",
                  R"(R4C2 "Sum kassebeholdning")",
                  R"(R6C1 "Hovedkasse")",
                  R"(R6C2 "   1.234,50")",
              }));
}

TEST_P(SpreadsheetExports, CashHoldingWorkbookHasEveryDatasettShownForTheYear)
{
    const auto data = lesDatasettTall(QStringLiteral("2016"), 3, true);
    ASSERT_TRUE(data.has_value());
    // Hovedkasse: 100,00 on 0855 and 50,00 on 08569999 before the stop at
    // 0857, plus the count list; Filial (taken out this year) has neither.
    EXPECT_EQ(lines(kassebeholdningGrid(hode(), *data)), (QStringList{
                  R"(R1C1 "QX Region Test")",
                  R"(R1C2 "Utskrevet:  6.04.16")",
                  R"(R2C1 "Kassebeholdning for periode: 2016-3")",
                  R"(R4C1 "Datasett")",
                  R"(R4C2 "Sum kassebeholdning")",
                  R"(R6C1 "Filial")",
                  R"(R7C1 "Hovedkasse")",
                  R"(R7C2 "   1.384,50")",
              }));
}

TEST_P(SpreadsheetExports, TheWalkLeavesTheCurrentDatasettInPlace)
{
    const Record before = rec(TableId::Datasett);
    ASSERT_TRUE(lesDatasettTall(QStringLiteral("2016"), 3, true).has_value());
    EXPECT_TRUE(rec(TableId::Datasett).sameValues(before));
    for (TableId id : {TableId::Kassebok, TableId::Telleliste, TableId::Periode})
        EXPECT_EQ(TableNames::sqlName(id), TableNames::nameFor(id, QStringLiteral("HK")));
}

TEST_P(SpreadsheetExports, ADatasettWhoseTablesCannotBeOpenedIsLeftOutWithAMessage)
{
    addDatasett(datasettRow("Mangler", "MA", 0, QString()));          // no tables
    addDatasett(datasettRow("Ugyldig", "ab cd", 0, QString()));       // a prefix that may not name a table
    region->dialogs()
        .expectMessageContaining(QStringLiteral("Kan ikke åpne: MA_Kassebok Feil: "))
        .expectMessageContaining(QStringLiteral("Kan ikke åpne: ab cd_Kassebok Feil: "));
    const auto data = lesDatasettTall(QStringLiteral("2016"), 3, true);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(region->dialogs().shown().at(0).caption, QString()) << "a plain message";
    const QStringList rows = lines(kassebeholdningGrid(hode(), *data)).filter(QRegularExpression("^R[6-9]C1 "));
    EXPECT_EQ(rows, (QStringList{R"(R6C1 "Filial")", R"(R7C1 "Hovedkasse")"}));

    region->dialogs()
        .expectMessageContaining(QStringLiteral("Kan ikke åpne: MA_Telleliste Feil: "))
        .expectMessageContaining(QStringLiteral("Kan ikke åpne: ab cd_Telleliste Feil: "));
    const auto counts = lesDatasettTall(QStringLiteral("2016"), 3, false);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(lines(tellelisteGrid(hode(), *counts)).filter(QRegularExpression("^R[6-9]C1 ")),
              (QStringList{R"(R6C1 "Hovedkasse")"}));
}

TEST_P(SpreadsheetExports, PreliminaryCashBookListsThePeriodByVoucherNumber)
{
    const auto bok = lesForelopigKassebok(WindowDatasett::current(), QStringLiteral("2016"), 3);
    ASSERT_TRUE(bok.has_value());
    EXPECT_EQ(bok->posteringer.size(), 5u);
    EXPECT_EQ(lines(forelopigKassebokGrid(*bok)), (QStringList{
                  R"(R1C1 "Foreløpig kassadagbok sortert på løpenummer")",
                  R"(R3C1 "År:")", R"(R3C2 "2016")", R"(R3C3 "Kasse:")", R"(R3C4 "100")",
                  R"(R4C1 "Periode:")", R"(R4C2 " 3")", R"(R4C3 "Mars")",
                  R"(R5C1 "Løpenr")", R"(R5C2 "Konto")", R"(R5C3 "Koststed")", R"(R5C4 "Prosjekt")",
                  R"(R5C5 "Formål")", R"(R5C6 "Dato")", R"(R5C7 "Tekst")", R"(R5C8 "Debet")",
                  R"(R5C9 "Kredit")", R"(R5C10 "Saldo")",
                  R"(R6C2 "0855    ")", R"(R6C3 "100     ")", R"(R6C7 "Inngående saldo")", R"(R6C10 "    1000,00")",
                  R"(R7C1 "   1")", R"(R7C2 "0857    ")", R"(R7C6 " 1.03.16")", R"(R7C7 "Forbi kassekontoene")",
                  R"(R7C8 "    999,00")", R"(R7C10 "    2099,00")",
                  R"(R8C1 "   2")", R"(R8C2 "0855    ")", R"(R8C3 "100    ")", R"(R8C6 " 6.03.16")",
                  R"(R8C7 "Innskudd")", R"(R8C8 "    100,00")", R"(R8C10 "    1100,00")",
                  R"(R9C1 "   3")", R"(R9C2 "0850    ")", R"(R9C6 " 2.03.16")", R"(R9C7 "Før kassekontoene")",
                  R"(R9C8 "      7,00")",
                  R"(R10C1 "   4")", R"(R10C2 "08569999")", R"(R10C6 "12.03.16")", R"(R10C7 "Veksel")",
                  R"(R10C8 "     50,00")", R"(R10C10 "    1150,00")",
                  // a negative debit keeps its sign
                  R"(R11C1 "   5")", R"(R11C2 "1920    ")", R"(R11C3 "200    ")", R"(R11C4 "7    ")",
                  R"(R11C5 "12 ")", R"(R11C6 "31.03.16")", R"(R11C7 "Kontorrekvisita")", R"(R11C8 "    -20,00")",
                  R"(R11C9 "    250,50")", R"(R11C10 "     909,50")",
                  R"(R12C2 "0855    ")", R"(R12C3 "100     ")", R"(R12C7 "Utgående saldo")", R"(R12C10 "     909,50")",
                  // the debits under "Debet", the credits under "Kredit"
                  R"(R13C7 "Sum i perioden")", R"(R13C8 "   1136,00")", R"(R13C9 "    250,50")",
              }));
}

TEST_P(SpreadsheetExports, APeriodWithoutPostingsGivesTheHeadingAndTheBalanceRows)
{
    const auto bok = lesForelopigKassebok(WindowDatasett::current(), QStringLiteral("2016"), 5);
    ASSERT_TRUE(bok.has_value());
    EXPECT_TRUE(bok->posteringer.empty());
    const QStringList cells = lines(forelopigKassebokGrid(*bok));
    // No period row: period 0, no text, zero balances.
    EXPECT_TRUE(cells.contains(R"(R4C2 " 0")"));
    EXPECT_EQ(cells.filter(QRegularExpression("^R([6-9]|1[0-9])C")), (QStringList{
                  R"(R6C2 "0855    ")", R"(R6C3 "100     ")", R"(R6C7 "Inngående saldo")",
                  R"(R7C2 "0855    ")", R"(R7C3 "100     ")", R"(R7C7 "Utgående saldo")",
                  R"(R8C7 "Sum i perioden")",
              }));
}

// Only trailing spaces are cut where a value is written "with trailing
// spaces cut": leading blanks and tabs of a text stay as typed.
TEST(PreliminaryCashBookCells, OnlyTrailingSpacesAreCut)
{
    ForelopigKassebok bok;
    bok.aar = QStringLiteral("2016");
    bok.periode = Record(&tableDef(TableId::Periode));
    bok.periode.setNum(PER::PERIODE, 3);
    bok.periode.setText(PER::TEKST, QStringLiteral(" Mars  "));
    bok.kasseHovedbokkonto = QStringLiteral("0855");
    bok.kasseKoststed = QStringLiteral(" 10   ");
    Record p(&tableDef(TableId::Kassebok));
    p.setNum(K_B::BILAGSNR, 1);
    p.setText(K_B::TEKST, QStringLiteral("\t  Innrykk\tmed tabulator  "));
    bok.posteringer.push_back(p);
    const Grid g = forelopigKassebokGrid(bok);
    EXPECT_EQ(g.text(CelleRC(3, 4)), QStringLiteral(" 10"));
    EXPECT_EQ(g.text(CelleRC(4, 3)), QStringLiteral(" Mars"));
    EXPECT_EQ(g.text(CelleRC(7, 7)), QStringLiteral("\t  Innrykk\tmed tabulator"));
}

INSTANTIATE_TEST_SUITE_P(Databases, SpreadsheetExports, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });

// The grids from records made in the test: the choice of datasett and the
// cash-holding rule on their own.
Record datasett(const char *name, qint32 ut)
{
    return datasettRow(name, "", ut, QString());
}

Record posting(const char *konto, qint64 debet)
{
    Record r(&tableDef(TableId::Kassebok));
    r.setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(konto));
    r.setMoney(K_B::DEBET, Money::fromOre(debet));
    return r;
}

TEST(SpreadsheetExportGrids, DatasettTakenOutBeforeTheYearAreLeftOut)
{
    const struct {
        qint32 ut;
        bool shown;
    } cases[] = {
        {0, true},                        // operative
        {day(2016, 1, 1), true},          // taken out during the year
        {day(2017, 5, 1), true},          // taken out later
        {day(2015, 12, 31), false},       // taken out the year before
    };
    for (const auto &c : cases)
        EXPECT_EQ(visesForAar(datasett("D", c.ut), QStringLiteral("2016")), c.shown) << c.ut;
    Record noDate = datasett("D", 0);
    noDate.setNum(DAT::IKKE_OPERATIVT, 1);
    EXPECT_FALSE(visesForAar(noDate, QStringLiteral("2016"))) << "taken out without a date";
}

TEST(SpreadsheetExportGrids, CashHoldingCountsDebitsUntilTheFirstOtherAccount)
{
    DatasettTall d{datasett("D", 0), true, Money::fromOre(1000), {}};
    d.kasseposteringer = {posting("0855", 100), posting("08550001", 20), posting("0856", 3), posting("08569999", 4),
                          posting("0857", 50000), posting("0856", 70000)};
    EXPECT_EQ(kassebeholdning(d), Money::fromOre(1127));
    d.telleliste.reset();
    EXPECT_EQ(kassebeholdning(d), Money::fromOre(127));
    d.kasseposteringer = {posting("085", 5)};
    EXPECT_EQ(kassebeholdning(d), Money());
}

TEST(SpreadsheetExportGrids, LargeAndNegativeHoldingsKeepTheirFormat)
{
    const RegionHode hode{QStringLiteral("QX"), QStringLiteral("Region"), QStringLiteral("2016"), 0, day(2016, 1, 2)};
    std::vector<DatasettTall> data = {
        {datasett("Stor", 0), true, Money::fromOre(123456789), {}},
        {datasett("Minus", 0), true, Money::fromOre(-500), {}},
        {datasett("Ulest", 0), false, Money::fromOre(100), {}},
    };
    EXPECT_EQ(lines(kassebeholdningGrid(hode, data)).mid(2), (QStringList{
                  R"(R2C1 "Kassebeholdning for periode: 2016-")",
                  R"(R4C1 "Datasett")",
                  R"(R4C2 "Sum kassebeholdning")",
                  R"(R6C1 "Stor")",
                  R"(R6C2 " 1234567,89")",
                  R"(R7C1 "Minus")",
                  R"(R7C2 "      -5,00")",
              }));
}
} // namespace
