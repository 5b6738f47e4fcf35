// The value formats of the spreadsheet exports, as one table.
#include "exports/spreadsheetexports.h"
#include "platform/daydate.h"
#include <gtest/gtest.h>

TEST(ValueFormats, AmountsAreRightAlignedInTheirWidth)
{
    using namespace Verdiformat;
    const struct {
        qint64 ore;
        const char *a, *b, *c, *d;
    } cases[] = {
        // øre          amount A        amount B        amount C       amount D
        {0,             "           ", "           ", "          ", "          "},
        {1,             "       0,01", "       0,01", "      0,01", "      0,01"},
        {-5,            "      -0,05", "      -0,05", "     -0,05", "     -0,05"},
        {123450,        "   1.234,50", "    1234,50", "   1234,50", "   1234,50"},
        {-123450,       "  -1.234,50", "   -1234,50", "  -1234,50", "  -1234,50"},
        {99999999,      " 999.999,99", "  999999,99", " 999999,99", " 999999,99"},
        {-99999999,     "-999.999,99", " -999999,99", "-999999,99", "-999999,99"},
        // seven digits before the comma: no room for the grouping
        {100000000,     " 1000000,00", " 1000000,00", "1000000,00", "1000000,00"},
        {-123456789,    "-1234567,89", "-1234567,89", "-1234567,89", "-1234567,89"},
        // too long for every width: shown in full, never cut
        {99999999999LL, "999999999,99", "999999999,99", "999999999,99", "999999999,99"},
    };
    for (const auto &c : cases) {
        const Money m = Money::fromOre(c.ore);
        EXPECT_EQ(belopA(m), QString::fromLatin1(c.a)) << c.ore;
        EXPECT_EQ(belopB(m), QString::fromLatin1(c.b)) << c.ore;
        EXPECT_EQ(belopC(m), QString::fromLatin1(c.c)) << c.ore;
        EXPECT_EQ(belopD(m), QString::fromLatin1(c.d)) << c.ore;
    }
}

TEST(ValueFormats, DatesVoucherNumbersAndPeriods)
{
    using namespace Verdiformat;
    EXPECT_EQ(dato(DayDate::fromDate(QDate(2016, 4, 6))), QStringLiteral(" 6.04.16"));
    EXPECT_EQ(dato(DayDate::fromDate(QDate(2009, 12, 31))), QStringLiteral("31.12.09"));
    EXPECT_EQ(dato(DayDate::fromDate(QDate(2000, 1, 1))), QStringLiteral(" 1.01.00"));
    EXPECT_EQ(dato(0), QStringLiteral("        "));
    EXPECT_EQ(bilagsnr(0), QStringLiteral("    "));
    EXPECT_EQ(bilagsnr(7), QStringLiteral("   7"));
    EXPECT_EQ(bilagsnr(1234), QStringLiteral("1234"));
    EXPECT_EQ(bilagsnr(32767), QStringLiteral("32767"));
    EXPECT_EQ(periode(3), QStringLiteral(" 3"));
    EXPECT_EQ(periode(12), QStringLiteral("12"));
    EXPECT_EQ(periode(0), QStringLiteral(" 0"));
    EXPECT_EQ(posteringerSkrevet(3), QStringLiteral("  3 Posteringer er skrevet"));
    EXPECT_EQ(posteringerSkrevet(1234), QStringLiteral("1234 Posteringer er skrevet"));
}
