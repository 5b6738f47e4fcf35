// The running cash balance of a period, on SQLite and PostgreSQL.
#include "periods/periodbalance.h"
#include "support/regiondb.h"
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

PV_ON_BOTH_DATABASES(PeriodBalance);
} // namespace
