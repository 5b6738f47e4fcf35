// The running cash balance of a period, on SQLite and PostgreSQL.
#include "periods/periodbalance.h"
#include "support/regiondb.h"
#include "data/tablenames.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
using TestSupport::RegionContext;

class PeriodBalance : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    void add(int periode, int bilag, qint64 debetKasse, qint64 kreditKasse)
    {
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, QStringLiteral("2024"));
        t.rec().setNum(K_B::PERIODE, periode);
        t.rec().setNum(K_B::BILAGSNR, bilag);
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(debetKasse));
        t.rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(kreditKasse));
        t.rec().setText(K_B::TEKST, QStringLiteral("bilag %1").arg(bilag));
        t.add();
        ASSERT_EQ(err(), 0);
    }

    QList<qint64> balances(int periode)
    {
        Table &t = tbl(TableId::Kassebok);
        QList<qint64> out;
        t.set(K_B::KASSEBOK_KEY2, false);
        for (t.next(); !err(); t.next())
            if (t.rec().num(K_B::PERIODE) == periode)
                out << t.rec().money(K_B::SALDO).ore();
        return out;
    }

};

TEST_P(PeriodBalance, RunsExactlyInVoucherOrderAndKeepsTheCurrentRow)
{
    // Added out of voucher order; tenths of kroner that a float would blur.
    add(5, 3, 0, 20);      // -0,20
    add(5, 1, 10, 0);      // +0,10
    add(5, 2, 0, 990000);  // -9 900,00
    add(6, 1, 50000, 0);   // another period: untouched
    Table &t = tbl(TableId::Kassebok);
    t.set(K_B::KASSEBOK_KEY2, false);
    t.next();              // the list's highlighted posting: 5/1
    ASSERT_EQ(t.rec().num(K_B::BILAGSNR), 1);
    t.rec().setText(K_B::TEKST, QStringLiteral("ulagret i bufferet"));

    ASSERT_TRUE(BeregnPeriodesaldo(QStringLiteral("2024"), 5, Money::fromOre(1000000)));
    EXPECT_EQ(t.rec().num(K_B::BILAGSNR), 1) << "the kept posting is current again";
    EXPECT_EQ(t.rec().money(K_B::SALDO).ore(), 1000010) << "and read again with its new balance";
    EXPECT_EQ(balances(5), (QList<qint64>{1000010, 10010, 9990}));
    EXPECT_EQ(balances(6), (QList<qint64>{0}));
}

TEST_P(PeriodBalance, AFailureWritesNothing)
{
    add(5, 1, 100, 0);
    add(5, 2, 100, 0);
    QString error;
    ASSERT_TRUE(region->database().failWrites(TableNames::sqlName(TableId::Kassebok), QStringLiteral("UPDATE"),
                                              QStringLiteral("OLD.\"BILAGSNR\" = 2"), &error))
        << error.toStdString();
    region->dialogs().expectMessageContaining(QStringLiteral("Saldo for perioden ble ikke beregnet!"), 1);
    EXPECT_FALSE(BeregnPeriodesaldo(QStringLiteral("2024"), 5, Money()));
    EXPECT_EQ(balances(5), (QList<qint64>{0, 0}));
}

// After a change from a posting on, only that posting and the ones after it
// are written; the balance carried into them is the sum of those before.
TEST_P(PeriodBalance, WritesFromTheChangedPostingOn)
{
    for (int b = 1; b <= 5; ++b)
        add(5, b, 1000 * b, 0);
    ASSERT_TRUE(BeregnPeriodesaldo(QStringLiteral("2024"), 5, Money::fromOre(50)));
    EXPECT_EQ(balances(5), (QList<qint64>{1050, 3050, 6050, 10050, 15050}));
    Table &t = tbl(TableId::Kassebok);
    t.set(K_B::KASSEBOK_KEY2, false);
    for (int i = 0; i < 4; ++i)
        t.next();
    ASSERT_EQ(t.rec().num(K_B::BILAGSNR), 4);
    t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(0));
    t.rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(2000));
    t.put();
    ASSERT_EQ(err(), 0);
    QString error;
    ASSERT_TRUE(region->database().failWrites(TableNames::sqlName(TableId::Kassebok), QStringLiteral("UPDATE"),
                                              QStringLiteral("OLD.\"BILAGSNR\" < 4"), &error))
        << error.toStdString();
    ASSERT_TRUE(BeregnPeriodesaldo(QStringLiteral("2024"), 5, Money::fromOre(50), 4));
    EXPECT_EQ(balances(5), (QList<qint64>{1050, 3050, 6050, 4050, 9050}));
}

// A period of 5,000 postings takes one statement, not a write per posting.
TEST_P(PeriodBalance, ALargePeriodIsSummedQuickly)
{
    Table &t = tbl(TableId::Kassebok);
    const QString T = t.sqlDialect().quote(t.nameInUse());
    const bool sqlite = region->database().kind() == TestSupport::FreshDatabase::Kind::Sqlite;
    // 1,00 in and 0,30 out on alternate postings
    const QString insert = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO %1 (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"DEBET_KASSE\", \"KREDIT_KASSE\") "
        "SELECT '2024', 5, i, CASE WHEN i % 2 = 1 THEN %2 ELSE 0 END, CASE WHEN i % 2 = 0 THEN %3 ELSE 0 END FROM n")
                               .arg(T, sqlite ? QStringLiteral("100") : QStringLiteral("1.00"),
                                    sqlite ? QStringLiteral("30") : QStringLiteral("0.30"));
    QString error;
    ASSERT_TRUE(region->database().exec(insert, &error)) << error.toStdString();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(BeregnPeriodesaldo(QStringLiteral("2024"), 5, Money::fromOre(7)));
    const qint64 took = clock.elapsed();
    const QList<qint64> got = balances(5);
    ASSERT_EQ(got.size(), 5000);
    EXPECT_EQ(got[0], 107);
    EXPECT_EQ(got[1], 77);
    EXPECT_EQ(got.last(), 7 + 2500 * 70);
    EXPECT_LT(took, 10000) << "the balance of 5,000 postings took " << took << " ms";
}

PV_ON_BOTH_DATABASES(PeriodBalance);
} // namespace
