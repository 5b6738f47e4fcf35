#pragma once
// Period 1 of 2024 as the tests with station processes fill it, and its
// state as they compare it.
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "periods/periodbalance.h"
#include "support/regiondb.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace StationPeriod {
inline const QString Aar = QStringLiteral("2024");
inline constexpr qint64 Incoming = 100000;   // 1 000,00

// Empties the region's Kassebok and Periode and fills period 1: its
// incoming balance and postings 1..6 ("p<n>", cash debit 1000·n; the fifth
// with an attachment named after its number) with their running balances.
// The context's connection is let go afterwards, for the stations.
inline void fill(TestSupport::RegionContext &region)
{
    QString error;
    ASSERT_TRUE(region.database().exec(QStringLiteral("DELETE FROM \"%1\"").arg(TableNames::sqlName(TableId::Kassebok)), &error));
    ASSERT_TRUE(region.database().exec(QStringLiteral("DELETE FROM \"%1\"").arg(TableNames::sqlName(TableId::Periode)), &error));
    ThreadContext::current().session().reset();
    Table &p = tbl(TableId::Periode);
    ASSERT_EQ(fm(TableId::Periode).open(true), Level::Benign);
    p.rec().clear();
    p.rec().setText(PER::AAR, Aar);
    p.rec().setNum(PER::PERIODE, 1);
    p.rec().setMoney(PER::INNG_SALDO, Money::fromOre(Incoming));
    p.add();
    ASSERT_EQ(err(), 0);
    fm(TableId::Periode).close();
    Table &t = tbl(TableId::Kassebok);
    for (int b = 1; b <= 6; ++b) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, 1);
        t.rec().setNum(K_B::BILAGSNR, b);
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        t.rec().setText(K_B::TEKST, QStringLiteral("p%1").arg(b));
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(1000 * b));
        if (b == 5) {
            t.rec().setText(K_B::FILNAVN_DOKUMENT, QStringLiteral("Vedlegg 2024-1-5.pdf"));
            t.rec().setBlob(K_B::VEDLEGG, QByteArray("%PDF-1.4"));
        }
        t.add();
        ASSERT_EQ(err(), 0);
    }
    ASSERT_TRUE(BeregnPeriodesaldo(Aar, 1, Money::fromOre(Incoming)));
    ThreadContext::current().session().reset();
}

// "number:text:cash debit" of the period in voucher order, and whether
// every posting's balance is the incoming balance plus the running sum.
inline QStringList periodState(bool *balancesRight)
{
    Table &t = tbl(TableId::Kassebok);
    QStringList out;
    qint64 sum = Incoming;
    *balancesRight = true;
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, 1);
    t.set(K_B::KASSEBOK_KEY2);
    for (t.next(); !err() && t.rec().num(K_B::PERIODE) == 1; t.next()) {
        const Record &r = t.rec();
        sum += r.money(K_B::DEBET_KASSE).ore() - r.money(K_B::KREDIT_KASSE).ore();
        // a reservation left behind (blank account, no amounts) is no posting yet
        const bool reservation = r.text(K_B::HOVEDBOKKONTO).isEmpty() && r.money(K_B::DEBET_KASSE).ore() == 0;
        if (!reservation && r.money(K_B::SALDO).ore() != sum)
            *balancesRight = false;
        out << QStringLiteral("%1:%2:%3").arg(r.num(K_B::BILAGSNR)).arg(r.text(K_B::TEKST)).arg(r.money(K_B::DEBET_KASSE).ore());
    }
    ThreadContext::current().clearError();
    return out;
}
// A test whose station processes work on period 1 as fill() left it, and
// a folder the test and its stations leave their signs in.
class StationsTest : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    void SetUp() override
    {
        RegionTestWith::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        fill(*region);
    }

    // Starts the station test `workerTest` on this test's region, the
    // folder in its environment as <prefix>DIR, with the variables given.
    std::unique_ptr<QProcess> startStation(const QString &workerTest, const QString &prefix,
                                           const TestSupport::Variables &variables) const
    {
        return TestSupport::startWorker(workerTest, region->database().settings(), prefix,
                                        TestSupport::Variables{{prefix + QStringLiteral("DIR"), m_dir.path()}} + variables);
    }

    QTemporaryDir m_dir;
};
} // namespace StationPeriod
