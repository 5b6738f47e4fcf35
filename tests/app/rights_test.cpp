// Rights levels: the vocabulary, the lookup order of HentRettighet on both
// databases, and a window's own level on its caller's context.
#include "app/globals.h"
#include "app/rights.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

namespace {
using TestSupport::RegionContext;

class RightsLookup : public TestSupport::RegionTest {
protected:
    void SetUp() override
    {
        RegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        region->open(TableId::Rettigheter);
        add("OLA", "Alle", 3);
        add("OLA", "Kassebok", 1);
        add("KARI", "Periode", 0);
        add("KARI", "Alle", 4);
        add("ADMIN", "Alle", 1);
        add("SYSTEM", "Kassebok", 0);
        fm(TableId::Rettigheter).close();
    }

    void add(const QString &ident, const QString &tabell, int level)
    {
        Table &t = tbl(TableId::Rettigheter);
        t.rec().clear();
        t.rec().setText(RET::IDENT, ident);
        t.rec().setText(RET::TABELL, tabell);
        t.rec().setNum(RET::KLASSE, level);
        t.add();
        ASSERT_FALSE(ThreadContext::current().hasError()) << ThreadContext::current().errorText().toStdString();
    }

};

} // namespace

TEST_P(RightsLookup, OrderOfTheLookup)
{
    struct Case {
        const char *user;
        const char *table;
        int level;
    };
    const Case cases[] = {
        {"OLA", "Kassebok", 1},      // the table's own row wins over "Alle"
        {"OLA", "Periode", 3},       // no row for the table: "Alle"
        {"OLA", "Hovedmeny", 3},     // the frame's level is the "Alle" level
        {"ola", "kassebok", 1},      // ident and table name without regard to case
        {"KARI", "Periode", 0},      // a row of level 0 wins over "Alle" = 4
        {"KARI", "Kassebok", 4},
        {"PER", "Alle", 0},          // no rows at all
        {"PER", "Hovedmeny", 0},
        {"ADMIN", "Kassebok", 5},    // the two special idents, whatever the table holds
        {"ADMIN   ", "Hovedmeny", 5},
        {"SYSTEM", "Kassebok", 4},
        {"SYSTEM", "Hovedmeny", 4},
        {"admin", "Alle", 1},        // exact letters: "admin" is an ordinary user, found by the key as ADMIN's row
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HentRettighet(QString::fromUtf8(c.user), QString::fromUtf8(c.table)), c.level)
            << c.user << " / " << c.table;
        EXPECT_EQ(fm(TableId::Rettigheter).openCount(), 0) << "closed again after " << c.user << " / " << c.table;
    }
}

TEST_P(RightsLookup, WindowOnItsCallersContextGivesTheLevelBack)
{
    ThreadContext &ctx = ThreadContext::current();
    glo().IDENT = QStringLiteral("OLA");
    ctx.rights = 3;   // the calling list's level
    {
        OwnRights own(QStringLiteral("Kassebok"));
        EXPECT_EQ(own.level(), 1);
        EXPECT_EQ(ctx.rights, 1);
        {
            OwnRights inner(ctx, 4);
            EXPECT_EQ(ctx.rights, 4);
        }
        EXPECT_EQ(ctx.rights, 1);
    }
    EXPECT_EQ(ctx.rights, 3);
    glo().IDENT.clear();
}

PV_ON_BOTH_DATABASES(RightsLookup);

TEST(RightsVocabulary, LevelsAndTableNames)
{
    glo().R_Q = {{9, QStringLiteral("old")}};
    glo().RightsTableNames = {QStringLiteral("old")};
    buildRightsVocabulary();
    ASSERT_EQ(glo().R_Q.size(), 4u);
    const QStringList words = {"Lese", "Skrive", "Slette", "System"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(glo().R_Q[i].KLASSE, i + 1);
        EXPECT_EQ(glo().R_Q[i].RETTIGHET_TEKST, words[i]);
    }
    const std::vector<QString> expected = {
        "Alle",     "Datasett", "Formål",   "Hovedbokkonto", "Innstillinger", "Kappost",
        "Kassebok", "Koststed", "Om programmet", "Periode",   "Prosjekt",      "Rapport",
        "Rettigheter", "Saksbehandler", "Sammendrag", "Standardposteringer", "Systeminnstillinger", "Telleliste",
    };
    EXPECT_EQ(glo().RightsTableNames, expected);
    resetGlobals();
}
