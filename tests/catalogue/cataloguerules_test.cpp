// The report list's rules without its window: which entries are listed for
// whom and from where, the period chooser's bound, and the period check.
#include "app/globals.h"
#include "catalogue/cataloguerules.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

namespace {

TEST(CatalogueRules, WhichEntriesAreListed)
{
    struct Case {
        const char *kategori, *navn, *ident;
        int level;
        const char *caller;
        bool visible;
    };
    const Case cases[] = {
        {"", "RAPPORT02", "OLA", 1, "", true},
        {"x", "RAPPORT02", "ADMIN", 9, "", false},      // hidden from everybody
        {"x  ", "RAPPORT02", "ADMIN", 9, "", false},    // trailing blanks ignored
        {"X", "RAPPORT02", "OLA", 1, "", true},         // only a small x hides
        {"s", "RAPPORT02", "OLA", 3, "", false},
        {"S", "RAPPORT02", "OLA", 4, "", true},
        {"s", "RAPPORT02", "ADMIN", 1, "", true},
        {"S", "RAPPORT02", "SYSTEM", 1, "", true},
        {"", "RAPPORT09", "OLA", 1, "BrowKassebok", false},
        {"", "rapport11", "OLA", 1, "BrowKassebok", false},
        {"", "RAPPORT12", "OLA", 1, "BrowKassebok", false},
        {"", "RAPPORT13", "OLA", 1, "BrowKassebok", false},
        {"", "RAPPORT14", "OLA", 1, "BrowKassebok", false},
        {"", "RAPPORT16", "OLA", 1, "BrowKassebok", false},
        {"", "RAPPORT17", "OLA", 1, "BrowKassebok", false},
        {"", "RAPPORT15", "OLA", 1, "BrowKassebok", true},
        {"", "RAPPORT09", "OLA", 1, "", true},          // from the toolbar
    };
    Record r(&tableDef(TableId::Rapport));
    for (const Case &c : cases) {
        r.clear();
        r.setText(RAP::RAPPKAT, QString::fromLatin1(c.kategori));
        r.setText(RAP::RAPPORTNAVN, QString::fromLatin1(c.navn));
        EXPECT_EQ(Catalogue::entryVisible(r, QString::fromLatin1(c.ident), c.level, QString::fromLatin1(c.caller)),
                  c.visible)
            << c.kategori << " " << c.navn << " " << c.ident << " " << c.level << " " << c.caller;
    }
}

TEST(CatalogueRules, PeriodBoundFallsBackTo52)
{
    const std::pair<const char *, int> cases[] = {{"12", 12}, {" 13 ", 13}, {"1", 1},  {"52", 52},
                                                  {"0", 52},  {"53", 52},   {"", 52},  {"tolv", 52}, {"-4", 52}};
    for (const auto &[text, bound] : cases)
        EXPECT_EQ(Catalogue::periodUpperBound(QString::fromLatin1(text)), bound) << text;
}

class PeriodCheck : public TestSupport::RegionTest {};

TEST_P(PeriodCheck, KeepsARegisteredPeriodElseTakesTheLastOrSaysThereIsNone)
{
    region->open(TableId::Periode);
    Table &t = tbl(TableId::Periode);
    resetGlobals();
    glo().AAR = QStringLiteral("2024");
    glo().PERIODE = 3;
    region->dialogs().expectMessage(
        QStringLiteral("Ingen perioder er registrert!|Registrer den 1. perioden i Tabell perioder."));
    EXPECT_FALSE(Catalogue::checkPeriod(t));

    for (auto [aar, periode] : {std::pair{"2023", 12}, {"2024", 2}, {"2024", 3}}) {
        t.rec().clear();
        t.rec().setText(PER::AAR, QString::fromLatin1(aar));
        t.rec().setNum(PER::PERIODE, periode);
        t.add();
        ASSERT_EQ(err(), 0);
    }
    glo().PERIODE = 2;
    EXPECT_TRUE(Catalogue::checkPeriod(t));
    EXPECT_EQ(glo().PERIODE, 2);
    glo().AAR = QStringLiteral("2025");
    glo().PERIODE = 1;
    EXPECT_TRUE(Catalogue::checkPeriod(t));
    EXPECT_EQ(glo().AAR, QStringLiteral("2024"));
    EXPECT_EQ(glo().PERIODE, 3);
}

INSTANTIATE_TEST_SUITE_P(Databases, PeriodCheck, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });

}
