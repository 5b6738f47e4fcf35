// A period with a reserved number is not closed: station 2 (a process of
// its own) reserves a number with "&Kopi", so the reserved row holds the
// copied accounts; while its form runs, the closing says the number is
// being registered; once the station has ended, that it was never saved.
// Neither locks the period or a posting.
#include "closingfixture.h"
#include "data/reservedpostings.h"
#include "dirregion.h"
#include "periods/periodclosing.h"
#include "periods/periodprocs.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {
const QString Aar = QStringLiteral("2016");
const QString Bekreft = QStringLiteral("Skal periode 2016-Mars avsluttes?|- Saldo testes mot telleliste|- Rapport for "
                                       "periodesammendrag lagres i arkiv|- Rapport vises/skrives ut");

class ClosingWithReservations : public ClosingRegionTest {
protected:
    void SetUp() override
    {
        ClosingRegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Table &p = tbl(TableId::Periode);
        p.rec().clear();
        p.rec().setText(PER::AAR, Aar);
        p.rec().setNum(PER::PERIODE, 3);
        p.rec().setText(PER::TEKST, QStringLiteral("Mars"));
        p.rec().setMoney(PER::INNG_SALDO, Money::fromOre(100000));
        p.add();
        ASSERT_EQ(err(), 0);
        Table &t = tbl(TableId::Kassebok);
        for (int b = 1; b <= 2; ++b) {
            t.rec().clear();
            t.rec().setText(K_B::AAR, Aar);
            t.rec().setNum(K_B::PERIODE, 3);
            t.rec().setNum(K_B::BILAGSNR, b);
            t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
            t.rec().setText(K_B::KOSTSTED, QStringLiteral("1000"));
            t.rec().setText(K_B::FORMAAL, QStringLiteral("100"));
            t.rec().setMoney(K_B::DEBET, Money::fromOre(1000 * b));
            t.rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(1000 * b));
            t.add();
            ASSERT_EQ(err(), 0);
        }
        ClosingCalls::resetToDefaults();
        ClosingCalls::setCountListForm([] { return int(ThreadContext::RequestCancelled); });
        ThreadContext::current().session().reset();
    }
    void TearDown() override
    {
        ClosingCalls::resetToDefaults();
        DirRegionTest::TearDown();
    }

    // The closing of 2016-3 as the cash-book list starts it; answers
    // whether the period was closed.
    bool close(const QString &refusal)
    {
        region->dialogs().expectMessage(Bekreft, 1, QStringLiteral("Advarsel!"));
        region->dialogs().expectMessage(refusal);
        Table &p = tbl(TableId::Periode);
        p.rec().clear();
        p.rec().setText(PER::AAR, Aar);
        p.rec().setNum(PER::PERIODE, 3);
        p.get(PER::PERIODE_KEY);
        EXPECT_EQ(err(), 0);
        AvsluttPeriode(Aar, 3);
        p.rec().clear();
        p.rec().setText(PER::AAR, Aar);
        p.rec().setNum(PER::PERIODE, 3);
        p.get(PER::PERIODE_KEY);
        ThreadContext::current().session().reset();
        return p.rec().num(PER::LOCK) != 0;
    }
    Reserved markOf(int nr)
    {
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::BILAGSNR, nr);
        Reserved mark = Reserved::No;
        if (fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3) != Level::Benign
            || !reservationOf(t, t.rowId(), t.rec(), &mark))
            ADD_FAILURE() << "voucher " << nr << " not read";
        ThreadContext::current().session().reset();
        return mark;
    }
};

TEST_P(ClosingWithReservations, AReservedNumberKeepsThePeriodOpen)
{
    std::unique_ptr<QProcess> station = TestSupport::startWorker(
        QStringLiteral("CopyingStation.Run"), region->database().settings(), QStringLiteral("PV_CLR_"),
        {{QStringLiteral("PV_CLR_DIR"), dir.path()}});
    ASSERT_TRUE(TestSupport::fileAppeared(dir.filePath(QStringLiteral("reserved")),
                                          QStringLiteral("the station's sign that its copy reserved number 3"),
                                          station.get(), 30000));

    EXPECT_FALSE(close(QStringLiteral("Bilag nr. 3 i perioden registreres nå i et annet vindu eller på en annen "
                                      "stasjon!|Lagre eller avbryt bilaget før perioden avsluttes.")));

    station->kill();
    ASSERT_TRUE(TestSupport::processEnded(*station, QStringLiteral("the killed station"), 10000));
    // (a server ends the killed station's connection a moment later)
    for (int i = 0; i < 100 && markOf(3) == Reserved::Running; ++i)
        QThread::msleep(100);
    EXPECT_EQ(markOf(3), Reserved::Left);
    EXPECT_FALSE(close(QStringLiteral("Bilag nr. 3 i perioden er ikke lagret ferdig!|Fyll ut bilaget eller slett det "
                                      "før perioden avsluttes.")));
}

PV_ON_BOTH_DATABASES(ClosingWithReservations);

// The station of ClosingWithReservations: "&Kopi" on posting 1 reserves a
// number whose row holds the copied accounts; then the form stays open
// until the station is killed.
TEST(CopyingStation, Run)
{
    const QString dirPath = qEnvironmentVariable("PV_CLR_DIR");
    if (dirPath.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_CLR_"), dialogs);
    FileManager &f = fm(TableId::Kassebok);
    ASSERT_EQ(f.open(true), Level::Benign);
    Table &t = f.table();
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::BILAGSNR, 1);
    ASSERT_EQ(f.tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
    t.rec().setNum(K_B::BILAGSNR, 0);
    ASSERT_EQ(f.primeRecord(true), Level::Benign);
    ASSERT_EQ(t.rec().num(K_B::BILAGSNR), 3);
    QFile done(QDir(dirPath).filePath(QStringLiteral("reserved")));
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    QThread::sleep(120);
}
} // namespace
