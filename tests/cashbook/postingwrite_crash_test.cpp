// A station killed (SIGKILL) right after one of the writes of a save,
// delete or reservation: afterwards the period holds what it held before
// or what the operation makes of it, never a mixture, every running
// balance is the incoming balance plus the running sum, and an SQLite file
// passes its integrity check. The station is a process of its own that the
// crash hook (PV_CRASH_AT) kills at the named point.
#include "cashbook/postingwrite.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "periods/periodbalance.h"
#include "platform/dialogs.h"
#include "stationperiod.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
using StationPeriod::Aar;
using StationPeriod::periodState;

struct Point {
    const char *op;
    const char *at;
};
const Point Points[] = {
    {"insert", "reserve.added"},   {"insert", "reserve.committed"}, {"insert", "posting.inserted"},
    {"insert", "balance.written"}, {"insert", "posting.committed"}, {"change", "posting.changed"},
    {"change", "balance.written"}, {"change", "posting.committed"}, {"delete", "posting.deleted"},
    {"delete", "renumber.shifted"}, {"delete", "renumber.flipped"}, {"delete", "renumber.named"},
    {"delete", "balance.written"}, {"delete", "posting.committed"},
};

class CrashedStation : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    void fill() { StationPeriod::fill(*region); }
};

TEST_P(CrashedStation, LeavesThePeriodAsBeforeOrAsAfter)
{
    const QStringList before{"1:p1:1000", "2:p2:2000", "3:p3:3000", "4:p4:4000", "5:p5:5000", "6:p6:6000"};
    const QMap<QString, QList<QStringList>> after{
        {QStringLiteral("insert"), {before + QStringList{"7::0"}, before + QStringList{"7:ny:700"}}},
        {QStringLiteral("change"), {{"1:p1:1000", "2:p2:2000", "3:p3:300", "4:p4:4000", "5:p5:5000", "6:p6:6000"}}},
        {QStringLiteral("delete"), {{"1:p1:1000", "2:p2:2000", "3:p4:4000", "4:p5:5000", "5:p6:6000"}}},
    };
    for (const Point &point : Points) {
        SCOPED_TRACE(std::string(point.op) + " killed at " + point.at);
        fill();
        if (HasFatalFailure())
            return;
        std::unique_ptr<QProcess> started = TestSupport::startWorker(
            QStringLiteral("CrashStation.Run"), region->database().settings(), QStringLiteral("PV_CRASH_"),
            {{QStringLiteral("PV_CRASH_AT"), QString::fromLatin1(point.at)},
             {QStringLiteral("PV_CRASH_OP"), QString::fromLatin1(point.op)}});
        QProcess &station = *started;
        ASSERT_TRUE(TestSupport::processEnded(station, QStringLiteral("the station killed at its crash point")));
        EXPECT_EQ(station.exitStatus(), QProcess::CrashExit) << "the point was never reached: " << station.readAll().toStdString();

        ThreadContext::current().session().reset();
        bool balancesRight = false;
        const QStringList now = periodState(&balancesRight);
        EXPECT_TRUE(balancesRight) << now.join(u' ').toStdString();
        const bool asBefore = now == before;
        const bool asAfter = after[QString::fromLatin1(point.op)].contains(now);
        EXPECT_TRUE(asBefore || asAfter) << now.join(u' ').toStdString();
        if (region->database().kind() == TestSupport::FreshDatabase::Kind::Sqlite) {
            QSqlQuery q(ThreadContext::current().session().database());
            ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("ok"));
        }
    }
}

PV_ON_BOTH_DATABASES(CrashedStation);

// The station of CrashedStation; does nothing unless started so.
TEST(CrashStation, Run)
{
    const QString op = qEnvironmentVariable("PV_CRASH_OP");
    if (op.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_CRASH_"), dialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Periode).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    if (op == QLatin1String("insert")) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, 1);
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6900"));
        t.rec().setText(K_B::TEKST, QStringLiteral("ny"));
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(700));
        ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign);
        return;
    }
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, 1);
    t.rec().setNum(K_B::BILAGSNR, 3);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
    t.get(K_B::KASSEBOK_KEY2);
    ASSERT_EQ(err(), 0);
    if (op == QLatin1String("change")) {
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(300));
        ASSERT_EQ(rm(TableId::Kassebok).update(true), Level::Benign);
    } else {
        ASSERT_EQ(rm(TableId::Kassebok).deleteRecord(false), Level::Benign);
    }
}
} // namespace
