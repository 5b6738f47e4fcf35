#include "cashbook/posting.h"
#include "data/tablenames.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

namespace {
using TestSupport::RegionContext;

class PostingLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        region = std::make_unique<RegionContext>(TestSupport::FreshDatabase::Kind::Sqlite);
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
        for (auto [table, field, code] : {std::tuple{TableId::Konto_Hovedbokkonto, int(K_H::HOVEDBOKKONTO), "6800"},
                                          std::tuple{TableId::Konto_Koststed, int(K_K::KOSTSTED), "100"},
                                          std::tuple{TableId::Konto_Formaal, int(K_F::FORMAAL), "01"}}) {
            rec(table).clear();
            rec(table).setText(field, QString::fromLatin1(code));
            ASSERT_EQ(rm(table).insert(), Level::Benign);
        }
        datasett = Record(&tableDef(TableId::Datasett));
        datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        datasett.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
    }
    void TearDown() override { region.reset(); }

    qint64 rows()
    {
        Table &t = tbl(TableId::Kassebok);
        const Record saved = t.rec();
        const qint64 n = t.count();
        t.rec() = saved;
        return n;
    }

    std::unique_ptr<RegionContext> region;
    Record datasett;
};

TEST_F(PostingLogic, TheChecksOfASaveInTheirOrder)
{
    struct Case { const char *konto; const char *koststed; const char *formaal; qint64 debet; qint64 kredit; int failed; int field; };
    const Case cases[] = {
        {"", "100", "01", 100, 0, 1, K_B::HOVEDBOKKONTO},
        {"9999", "", "", 0, 0, 2, K_B::HOVEDBOKKONTO},
        {"6800", "", "01", 100, 0, 3, K_B::KOSTSTED},
        {"6800", "999", "01", 100, 0, 4, K_B::KOSTSTED},
        {"6800", "100", "", 100, 0, 5, K_B::FORMAAL},
        {"6800", "100", "99", 100, 0, 6, K_B::FORMAAL},
        {"6800", "100", "01", 0, 0, 7, K_B::DEBET},
        {"6800", "100", "01", 0, 5000, 0, -1},
        {"6800", "100", "01", 100, 0, 0, -1},
    };
    for (const Case &c : cases) {
        Record k(&tableDef(TableId::Kassebok));
        k.setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(c.konto));
        k.setText(K_B::KOSTSTED, QString::fromLatin1(c.koststed));
        k.setText(K_B::FORMAAL, QString::fromLatin1(c.formaal));
        k.setMoney(K_B::DEBET, Money::fromOre(c.debet));
        k.setMoney(K_B::KREDIT, Money::fromOre(c.kredit));
        const KontoCheck check = KontrollerKonti(k);
        EXPECT_EQ(check.failed, c.failed) << c.konto << "/" << c.koststed << "/" << c.formaal;
        EXPECT_EQ(check.field, c.field) << c.failed;
    }
    Record k(&tableDef(TableId::Kassebok));
    k.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
    k.setText(K_B::KOSTSTED, QStringLiteral("100"));
    EXPECT_EQ(KontrollerKonti(k).message, QStringLiteral("Formål må fylles ut!"));
}

// A code whose master table cannot be read is not reported as missing:
// the check says the table could not be read (before, a broken connection
// showed "Koststed finnes ikke!").
TEST_F(PostingLogic, ACodeThatCannotBeReadIsNotCalledMissing)
{
    ASSERT_TRUE(region->database().exec(QStringLiteral("DROP TABLE \"%1\"").arg(TableNames::sqlName(TableId::Konto_Koststed))));
    Record k(&tableDef(TableId::Kassebok));
    k.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
    k.setText(K_B::KOSTSTED, QStringLiteral("100"));
    k.setText(K_B::FORMAAL, QStringLiteral("01"));
    k.setMoney(K_B::DEBET, Money::fromOre(100));
    const KontoCheck check = KontrollerKonti(k);
    EXPECT_EQ(check.failed, 4);
    EXPECT_EQ(check.field, int(K_B::KOSTSTED));
    EXPECT_TRUE(check.message.startsWith(QStringLiteral("Koststedet kunne ikke kontrolleres"))) << check.message.toStdString();
}

TEST_F(PostingLogic, NewCopiedDroppedAndRefusedPostings)
{
    // New: a cleared buffer with year, period and a reserved number.
    rec(TableId::Kassebok).setText(K_B::TEKST, QStringLiteral("rester"));
    ASSERT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, false, datasett));
    EXPECT_EQ(rec(TableId::Kassebok).num(K_B::BILAGSNR), 1);
    EXPECT_EQ(rec(TableId::Kassebok).text(K_B::TEKST), QString());
    EXPECT_TRUE(fm(TableId::Kassebok).reserved());
    rec(TableId::Kassebok).setText(K_B::TEKST, QStringLiteral("Taxi"));
    rec(TableId::Kassebok).setMoney(K_B::DEBET, Money::fromOre(15000));
    rec(TableId::Kassebok).setText(K_B::FILNAVN_DOKUMENT, QStringLiteral("Vedlegg 2024-3-1.pdf"));
    ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign);

    // Copy: the values stay, a new number, no attachment, the flag cleared.
    cashbookState().kopi = true;
    ASSERT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, false, datasett));
    EXPECT_FALSE(cashbookState().kopi);
    EXPECT_EQ(rec(TableId::Kassebok).num(K_B::BILAGSNR), 2);
    EXPECT_EQ(rec(TableId::Kassebok).text(K_B::TEKST), QStringLiteral("Taxi"));
    EXPECT_EQ(rec(TableId::Kassebok).money(K_B::DEBET).ore(), 15000);
    EXPECT_EQ(rec(TableId::Kassebok).text(K_B::FILNAVN_DOKUMENT), QString());
    ASSERT_EQ(rm(TableId::Kassebok).cancelAutoInc(), Level::Benign);
    EXPECT_EQ(rows(), 1);

    // Drop: the dropped file's name waits for the form.
    cashbookState().draSlipp = true;
    cashbookState().droppedFile = QStringLiteral("/home/ola/Bilag/Taxi.kvittering.pdf");
    ASSERT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, false, datasett));
    EXPECT_EQ(rec(TableId::Kassebok).text(K_B::FILNAVN_DOKUMENT), QStringLiteral("/home/ola/Bilag/Taxi.kvittering.pdf"));
    ASSERT_EQ(rm(TableId::Kassebok).cancelAutoInc(), Level::Benign);
    cashbookState().draSlipp = false;

    // A locked period, or a datasett without cash account: no number is
    // reserved and no row added (the form then refuses or only shows).
    cashbookState().kopi = true;
    ASSERT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, true, datasett));
    EXPECT_FALSE(cashbookState().kopi);
    EXPECT_FALSE(fm(TableId::Kassebok).reserved());
    Record noCash(&tableDef(TableId::Datasett));
    ASSERT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, false, noCash));
    EXPECT_FALSE(fm(TableId::Kassebok).reserved());
    EXPECT_EQ(rows(), 1);
}

TEST(PostingAmounts, TheCashSideMirrorsTheAmounts)
{
    Record k(&tableDef(TableId::Kassebok));
    k.setMoney(K_B::DEBET, Money::fromOre(10000));
    k.setMoney(K_B::KREDIT, Money::fromOre(5000));
    k.setMoney(K_B::DEBET_KASSE, Money::fromOre(1));
    syncCashAmounts(k);
    EXPECT_EQ(k.money(K_B::KREDIT_KASSE).ore(), 10000);
    EXPECT_EQ(k.money(K_B::DEBET_KASSE).ore(), 5000);
}
} // namespace
