// A closing killed part-way: a worker process closes the period and is
// killed (SIGKILL) right after one of its writes, one run for each write.
// Afterwards the period is either still open and exactly as it was, or
// closed with every sum right (killed after the closing's commit, perhaps
// before its report was stored in the period), and a new closing then gives
// the same result as one that was never interrupted.
#include "dirregion.h"
#include "closingfixture.h"
#include "periods/periodprocs.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {
const QString Aar = QStringLiteral("2016");
constexpr int Periode = 3;
const QString Prefix = QStringLiteral("PV_CLOSING_");

void removeAll(TableId id)
{
    Table &t = tbl(id);
    t.set(0, false);
    for (t.next(); !err(); t.next())
        t.remove();
    ThreadContext::current().clearError();
}

// What a closing leaves in the database.
struct Outcome {
    bool closed = false;
    bool nextExists = false;
    int postings = 0, locked = 0;
    qint64 utg = 0, beh = 0, nextInng = 0, telLock = 0;
    QByteArray pdf;
    QStringList groups;
    Money debet, kredit, samDebet, samKredit;
    bool operator==(const Outcome &) const = default;
};

Outcome outcome()
{
    Outcome o;
    Table &per = tbl(TableId::Periode);
    per.rec().clear();
    per.rec().setText(PER::AAR, Aar);
    per.rec().setNum(PER::PERIODE, Periode);
    per.get(PER::PERIODE_KEY);
    EXPECT_EQ(err(), 0);
    o.closed = per.rec().num(PER::LOCK) == 1;
    o.utg = per.rec().money(PER::UTG_SALDO).ore();
    o.beh = per.rec().money(PER::BEH_SALDO).ore();
    per.loadBlob(PER::PERIODERAPPORT);
    o.pdf = per.rec().blob(PER::PERIODERAPPORT);
    per.rec().clear();
    per.rec().setText(PER::AAR, Aar);
    per.rec().setNum(PER::PERIODE, Periode + 1);
    per.get(PER::PERIODE_KEY);
    o.nextExists = !err();
    o.nextInng = o.nextExists ? per.rec().money(PER::INNG_SALDO).ore() : 0;
    Table &k = tbl(TableId::Kassebok);
    k.set(K_B::KASSEBOK_KEY1, false);
    for (k.next(); !err(); k.next()) {
        ++o.postings;
        o.locked += k.rec().num(K_B::LOCK) == 1;
        o.debet += k.rec().money(K_B::DEBET);
        o.kredit += k.rec().money(K_B::KREDIT);
    }
    Table &s = tbl(TableId::Sammendrag);
    s.set(SAM::SAMMENDRAG_KEY1, false);
    for (s.next(); !err(); s.next()) {
        o.samDebet += s.rec().money(SAM::DEBET);
        o.samKredit += s.rec().money(SAM::KREDIT);
        o.groups << s.rec().text(SAM::HOVEDBOKKONTO) + u'/' + s.rec().text(SAM::KOSTSTED) + u' '
                + s.rec().money(SAM::DEBET).format(false) + u' ' + s.rec().money(SAM::KREDIT).format(false);
    }
    Table &tel = tbl(TableId::Telleliste);
    tel.rec().clear();
    tel.rec().setText(TEL::AAR, Aar);
    tel.rec().setNum(TEL::PERIODE, Periode);
    tel.get(TEL::TELLELISTE_KEY);
    o.telLock = tel.rec().num(TEL::LOCK);
    ThreadContext::current().clearError();
    return o;
}

class ClosingCrash : public ClosingRegionTest {
protected:

    // A period of twelve postings in three account groups (one written in
    // two cases), with its count list in agreement.
    void seed()
    {
        for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
            removeAll(id);
        Table &p = tbl(TableId::Periode);
        p.rec().clear();
        p.rec().setText(PER::AAR, Aar);
        p.rec().setNum(PER::PERIODE, Periode);
        p.rec().setText(PER::TEKST, QStringLiteral("Mars"));
        p.rec().setMoney(PER::INNG_SALDO, Money::fromOre(500000));
        p.add();
        ASSERT_EQ(err(), 0);
        Money saldo = Money::fromOre(500000);
        Table &k = tbl(TableId::Kassebok);
        const char *accounts[] = {"6500", "6500", "7000", "3000"};
        for (int nr = 1; nr <= 12; ++nr) {
            const bool income = nr % 4 == 0;
            const Money amount = Money::fromOre(1000 + 137 * nr);
            k.rec().clear();
            k.rec().setText(K_B::AAR, Aar);
            k.rec().setNum(K_B::PERIODE, Periode);
            k.rec().setNum(K_B::BILAGSNR, nr);
            k.rec().setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(accounts[nr % 4]));
            k.rec().setText(K_B::KOSTSTED, nr % 2 ? QStringLiteral("abc") : QStringLiteral("ABC"));
            k.rec().setMoney(income ? K_B::KREDIT : K_B::DEBET, amount);
            k.rec().setMoney(income ? K_B::DEBET_KASSE : K_B::KREDIT_KASSE, amount);
            k.add();
            ASSERT_EQ(err(), 0);
            saldo += income ? amount : -amount;
        }
        Table &t = tbl(TableId::Telleliste);
        t.rec().clear();
        t.rec().setText(TEL::AAR, Aar);
        t.rec().setNum(TEL::PERIODE, Periode);
        t.rec().setMoney(TEL::SUM_TELLELISTE, saldo);
        t.add();
        ASSERT_EQ(err(), 0);
        QFile::remove(periodesammendragPdf(dir.filePath(QStringLiteral("arkiv")), QStringLiteral("Testkasse"), Aar, Periode));
    }

    // Runs the closing in a worker, killed at the crash point after its
    // write killAt; 0 lets it finish. Answers the worker's output.
    QByteArray run(int killAt, bool *killed)
    {
        ThreadContext::current().session().reset();   // the worker needs the database
        TestSupport::Variables vars{{Prefix + QStringLiteral("ARCHIVE"), dir.filePath(QStringLiteral("arkiv"))}};
        if (killAt > 0)
            vars.append({QStringLiteral("PV_CRASH_AT"), QStringLiteral("closing.write#%1").arg(killAt)});
        std::unique_ptr<QProcess> started = TestSupport::startWorker(QStringLiteral("ClosingWorker.Run"),
                                                                     region->database().settings(), Prefix, vars, dir.path());
        QProcess &p = *started;
        EXPECT_TRUE(TestSupport::processEnded(p, QStringLiteral("the closing station (crash point closing.write#%1)").arg(killAt)));
        *killed = p.exitStatus() == QProcess::CrashExit;
        const QByteArray out = p.readAll();
        if (!*killed) {
            EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        }
        return out;
    }

};

TEST_P(ClosingCrash, KilledAfterAnyWriteClosesOrStaysClosable)
{
    seed();
    ASSERT_FALSE(HasFatalFailure());
    bool killed = false;
    run(0, &killed);
    ASSERT_FALSE(killed);
    const Outcome reference = outcome();
    ASSERT_TRUE(reference.closed);
    ASSERT_EQ(reference.locked, 12);
    ASSERT_EQ(reference.samDebet, reference.debet);
    ASSERT_EQ(reference.samKredit, reference.kredit);
    ASSERT_EQ(reference.groups.size(), 3) << "abc and ABC are one cost centre";
    ASSERT_TRUE(reference.nextExists);
    ASSERT_EQ(reference.nextInng, reference.utg);
    ASSERT_FALSE(reference.pdf.isEmpty());

    // Killed after write 1, 2, ... until a closing runs past its last write.
    int writes = 0;
    int closedAfterKill = 0;
    for (int killAt = 1; killAt <= 200; ++killAt) {
        SCOPED_TRACE(killAt);
        seed();
        ASSERT_FALSE(HasFatalFailure());
        const Outcome seeded = outcome();
        run(killAt, &killed);
        if (!killed) {
            writes = killAt - 1;
            EXPECT_EQ(outcome(), reference) << "a closing with fewer writes than asked for ran to its end";
            break;
        }
        const Outcome left = outcome();
        if (left.closed) {
            ++closedAfterKill;
            if (!left.pdf.isEmpty()) {
                EXPECT_EQ(left, reference);
                continue;
            }
            // Closed, the report not yet stored in the period: every sum is
            // right; closing it again stores the report.
            Outcome withoutReport = reference;
            withoutReport.pdf.clear();
            EXPECT_EQ(left, withoutReport);
        } else {
            // Still open: nothing of the closing was written.
            EXPECT_EQ(left, seeded);
        }
        run(0, &killed);
        EXPECT_FALSE(killed);
        EXPECT_EQ(outcome(), reference) << "closed again to the same result";
    }
    std::cout << "[          ] killed after each of " << writes << " writes; " << closedAfterKill
              << " left the period closed, the others open\n";
    EXPECT_GE(writes, 10);
    EXPECT_GE(closedAfterKill, 1);
    EXPECT_LT(closedAfterKill, writes);
}

INSTANTIATE_TEST_SUITE_P(Databases, ClosingCrash, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });

// The closing station of ClosingCrash, started as a process of its own; it
// does nothing unless started so.
TEST(ClosingWorker, Run)
{
    if (qEnvironmentVariable(qPrintable(Prefix + QStringLiteral("ARCHIVE"))).isEmpty())
        GTEST_SKIP() << "runs only as a worker process";
    TestSupport::CountingDialogs dialogs;   // every question answered with its first button
    TestSupport::WorkerRegion region(Prefix, dialogs);
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        ASSERT_EQ(fm(id).open(true), Level::Benign);
    ClosingFixture::setUpRegion(qEnvironmentVariable(qPrintable(Prefix + QStringLiteral("ARCHIVE"))), false);
    ClosingCalls::setReportRun([](const QString &pdf) { return ClosingFixture::writeSummaryPdf(pdf); });
    Table &per = tbl(TableId::Periode);
    per.rec().clear();
    per.rec().setText(PER::AAR, Aar);
    per.rec().setNum(PER::PERIODE, Periode);
    per.get(PER::PERIODE_KEY);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(AvsluttPeriode(Aar, Periode), 0);
    ClosingCalls::resetToDefaults();
}
} // namespace
