// Reserved voucher numbers with several stations, each a process of its
// own, on period 1 of 2024 (postings 1..6): a number a running form holds
// is never taken away from it and its posting is saved; a form whose
// number was taken away all the same saves under a new one; a reservation
// left behind by a station that ended (also one made by "&Kopi", which
// holds the copied accounts) is known for what it is, kept out of the
// export and given back by its own station at its next start.
#include "cashbook/posting.h"
#include "cashbook/postingwrite.h"
#include "data/reservedpostings.h"
#include "exports/agresso.h"
#include "platform/table/reservations.h"
#include "platform/table/tableerror.h"
#include "stationperiod.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {
using StationPeriod::Aar;

QString markText(Reserved m)
{
    switch (m) {
    case Reserved::No: return QStringLiteral("no");
    case Reserved::Running: return QStringLiteral("running");
    case Reserved::Left: return QStringLiteral("left");
    }
    return {};
}

class ReservingStations : public StationPeriod::StationsTest {
protected:
    // A station doing `role`; `name` names the files it waits for and
    // writes.
    std::unique_ptr<QProcess> start(const QString &role, const QString &name, const TestSupport::Variables &more = {})
    {
        TestSupport::Variables vars{{QStringLiteral("PV_RES_ROLE"), role}, {QStringLiteral("PV_RES_NAME"), name}};
        return startStation(QStringLiteral("ReservationStation.Run"), QStringLiteral("PV_RES_"), vars + more);
    }
    // Starts a station that reserves a number (as "&Ny", or "&Kopi" on
    // posting 3) and waits; the number it reserved.
    int reserve(std::unique_ptr<QProcess> &station, const QString &name, bool copy = false)
    {
        station = start(QStringLiteral("reserve"), name,
                        {{QStringLiteral("PV_RES_COPY"), copy ? QStringLiteral("1") : QStringLiteral("0")}});
        const QString file = m_dir.filePath(name + QStringLiteral(".reserved"));
        if (const auto came = TestSupport::fileAppeared(file, QStringLiteral("the sign that station %1 reserved a number").arg(name),
                                                        station.get());
            !came) {
            ADD_FAILURE() << came.message();
            return 0;
        }
        QFile f(file);
        QThread::msleep(20);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }
    // Lets a reserving station save its typed posting; its output.
    QString save(QProcess &station, const QString &name)
    {
        QFile go(m_dir.filePath(name + QStringLiteral(".go")));
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
        go.close();
        EXPECT_TRUE(TestSupport::processEnded(station, QStringLiteral("station %1 saving its posting").arg(name)));
        const QString out = QString::fromUtf8(station.readAll());
        EXPECT_EQ(station.exitCode(), 0) << out.toStdString();
        return out;
    }
    // A station that looks at voucher `nr` (and deletes it when asked) and
    // ends; its output.
    QString look(int nr, bool andDelete)
    {
        std::unique_ptr<QProcess> p = start(QStringLiteral("look"), QStringLiteral("look"),
                                            {{QStringLiteral("PV_RES_NR"), QString::number(nr)},
                                             {QStringLiteral("PV_RES_DELETE"), andDelete ? QStringLiteral("1") : QStringLiteral("0")}});
        EXPECT_TRUE(TestSupport::processEnded(*p, QStringLiteral("the station looking at number %1").arg(nr)));
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        return out;
    }
    // Kills a station as a crash or a power cut would, and waits until the
    // database has ended its connection (the server notices a moment later).
    void crash(QProcess &station)
    {
        station.kill();
        EXPECT_TRUE(TestSupport::processEnded(station, QStringLiteral("the killed station"), 10000));
        ThreadContext::current().session().reset();
    }
    QStringList period(bool *balancesRight)
    {
        ThreadContext::current().session().reset();
        const QStringList now = StationPeriod::periodState(balancesRight);
        ThreadContext::current().session().reset();
        return now;
    }
};

const QStringList Before = {"1:p1:1000", "2:p2:2000", "3:p3:3000", "4:p4:4000", "5:p5:5000", "6:p6:6000"};

// Station 1 types a new posting; station 2 finds its row as one a running
// form holds (not as "(ikke lagret)"), and its delete is refused; station
// 1's OK then saves the posting under its number.
TEST_P(ReservingStations, ANumberARunningFormHoldsIsNeverTakenAway)
{
    std::unique_ptr<QProcess> station1;
    const int nr = reserve(station1, QStringLiteral("s1"));
    ASSERT_EQ(nr, 7);
    const QString seen = look(nr, true);
    EXPECT_TRUE(seen.contains(QStringLiteral("mark running"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("delete refused"))) << seen.toStdString();
    const QString out = save(*station1, QStringLiteral("s1"));
    EXPECT_TRUE(out.contains(QStringLiteral("saved 7 level 0"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("message:"))) << out.toStdString();
    bool balancesRight = false;
    EXPECT_EQ(period(&balancesRight), Before + (QStringList{"7:Tekst:0"}));
    EXPECT_TRUE(balancesRight);
}

// A number taken away all the same (a station of an earlier version, or
// by hand): the form's OK saves the typed posting under the next free
// number instead of failing for ever, and says which (the clerk may have
// written the shown number on the paper voucher).
TEST_P(ReservingStations, AnOkWhoseNumberWasTakenAwaySavesUnderANewOne)
{
    std::unique_ptr<QProcess> station1, station2;
    ASSERT_EQ(reserve(station1, QStringLiteral("s1")), 7);
    ASSERT_EQ(reserve(station2, QStringLiteral("s2")), 8);
    {
        QString error;
        ASSERT_TRUE(region->database().exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"BILAGSNR\" = 7")
                                                .arg(TableNames::sqlName(TableId::Kassebok)),
                                            &error))
            << error.toStdString();
        ThreadContext::current().session().reset();
    }
    const QString out = save(*station1, QStringLiteral("s1"));
    EXPECT_TRUE(out.contains(QStringLiteral("saved 9 level 0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("message: Advarsel!: Bilag nr. 7 ble slettet mens bilaget ble registrert.|Bilaget er "
                                            "lagret med nummer 9.\n")))
        << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("message:")), 1) << out.toStdString();
    const QString out2 = save(*station2, QStringLiteral("s2"));
    EXPECT_TRUE(out2.contains(QStringLiteral("saved 8 level 0"))) << out2.toStdString();
    bool balancesRight = false;
    EXPECT_EQ(period(&balancesRight), Before + (QStringList{"8:Tekst:0", "9:Tekst:0"}));
    EXPECT_TRUE(balancesRight);
}

// "&Kopi" reserves a row that holds the copied accounts (6800 ...); its
// station ends before the posting is saved. Another station knows it as
// left behind, the export leaves the datasett out rather than write it as
// a posting of 0, and the row may be deleted.
TEST_P(ReservingStations, AReservationLeftByACopyIsKnownForWhatItIs)
{
    std::unique_ptr<QProcess> station1;
    ASSERT_EQ(reserve(station1, QStringLiteral("s1"), true), 7);
    crash(*station1);
    // (a server ends the connection of a killed station a moment later)
    QString seen;
    for (int i = 0; i < 100; ++i) {
        seen = look(7, false);
        if (!seen.contains(QStringLiteral("mark running")))
            break;
        QThread::msleep(100);
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("mark left"))) << seen.toStdString();

    // The export of the period (closed, so no question).
    {
        QString error;
        ASSERT_TRUE(region->database().exec(QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 1")
                                                .arg(TableNames::sqlName(TableId::Periode)),
                                            &error));
        ThreadContext::current().session().reset();
        AgressoInput in;
        in.regionNr = QStringLiteral("7");
        in.bilagsart = QStringLiteral("KA");
        in.aar = Aar;
        in.periode = 1;
        in.fil = m_dir.filePath(QStringLiteral("07REG01.d"));
        AgressoDatasett d;
        d.datasett = QStringLiteral("Kasse");
        d.datafile = QStringLiteral("T1");
        d.kasseHovedbokkonto = QStringLiteral("1900");
        in.datasett.push_back(d);
        region->dialogs().expectMessage(QStringLiteral("Datasett: Kasse|Periode 2024- 1 har et bilag som ikke er lagret "
                                                       "(bilagsnummer 7)!|Datasettet er ikke eksportert."));
        const AgressoResult r = EksporterAgresso(in);
        EXPECT_EQ(r.datasettWritten, 0);
        EXPECT_EQ(r.vouchersWritten, 0);
        ASSERT_TRUE(region->database().exec(QStringLiteral("UPDATE \"%1\" SET \"LOCK\" = 0")
                                                .arg(TableNames::sqlName(TableId::Periode)),
                                            &error));
        ThreadContext::current().session().reset();
    }

    const QString deleted = look(7, true);
    EXPECT_TRUE(deleted.contains(QStringLiteral("deleted"))) << deleted.toStdString();
    bool balancesRight = false;
    EXPECT_EQ(period(&balancesRight), Before);
}

// A station that ended with a form open leaves its number; at its next
// start it gives it back, but not a number another station's running form
// holds, nor one another machine left (that one waits for a question).
TEST_P(ReservingStations, AStationGivesBackTheNumbersItLeftAtItsNextStart)
{
    std::unique_ptr<QProcess> station1, station2;
    ASSERT_EQ(reserve(station1, QStringLiteral("s1")), 7);
    crash(*station1);
    ASSERT_EQ(reserve(station2, QStringLiteral("s2")), 8);
    // a number another machine reserved and left
    {
        QString error;
        ASSERT_TRUE(region->database().exec(
            QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\") VALUES ('2024', 1, 9)")
                .arg(TableNames::sqlName(TableId::Kassebok)),
            &error))
            << error.toStdString();
        ASSERT_TRUE(region->database().exec(
            QStringLiteral("INSERT INTO \"Reservasjoner\" (\"TABELL\", \"RAD\", \"STASJON\") SELECT '%1', \"ID\", "
                           "'en-annen-maskin' FROM \"%1\" WHERE \"BILAGSNR\" = 9")
                .arg(TableNames::sqlName(TableId::Kassebok)),
            &error))
            << error.toStdString();
        ThreadContext::current().session().reset();
    }
    // station 1 starts again (a killed server connection ends a moment later)
    QString restarted;
    bool balancesRight = false;
    for (int i = 0; i < 100; ++i) {
        std::unique_ptr<QProcess> again = start(QStringLiteral("start"), QStringLiteral("s1"));
        ASSERT_TRUE(TestSupport::processEnded(*again, QStringLiteral("station 1 starting again")));
        restarted = QString::fromUtf8(again->readAll());
        if (!restarted.contains(QStringLiteral("removed 0")))
            break;
        QThread::msleep(100);
    }
    EXPECT_TRUE(restarted.contains(QStringLiteral("removed 1"))) << restarted.toStdString();
    EXPECT_EQ(period(&balancesRight), Before + (QStringList{"8::0", "9::0"}));
    EXPECT_TRUE(look(9, false).contains(QStringLiteral("mark left")));
    const QString out = save(*station2, QStringLiteral("s2"));
    EXPECT_TRUE(out.contains(QStringLiteral("saved 8 level 0"))) << out.toStdString();
    EXPECT_EQ(period(&balancesRight), Before + (QStringList{"8:Tekst:0", "9::0"}));
}

PV_ON_BOTH_DATABASES(ReservingStations);

// A server fault ends a station's connection while its form is open: the
// lock goes with it, so meanwhile another station sees the number as left
// behind. When the connection comes back, the station takes its lock
// again, gives back a number it left earlier, and saves its posting.
class ReservingStationsOnAServer : public ReservingStations {};

TEST_P(ReservingStationsOnAServer, AStationGivesBackWhatItLeftWhenItsConnectionComesBack)
{
    std::unique_ptr<QProcess> station1;
    ASSERT_EQ(reserve(station1, QStringLiteral("s1"), false), 7);
    QString error;
    // a number a station of this machine of an earlier version left (its
    // registration names the host alone)
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("INSERT INTO \"%1\" (\"AAR\", \"PERIODE\", \"BILAGSNR\") VALUES ('2024', 1, 8)")
            .arg(TableNames::sqlName(TableId::Kassebok)),
        &error))
        << error.toStdString();
    ASSERT_TRUE(region->database().exec(QStringLiteral("INSERT INTO \"Reservasjoner\" (\"TABELL\", \"RAD\", \"STASJON\") "
                                                       "SELECT '%1', \"ID\", '%2' FROM \"%1\" WHERE \"BILAGSNR\" = 8")
                                            .arg(TableNames::sqlName(TableId::Kassebok), QSysInfo::machineHostName()),
                                        &error))
        << error.toStdString();
    // the server ends every other connection (as a restart would)
    ASSERT_TRUE(region->database().exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                       "datname = current_database() AND pid <> pg_backend_pid()"),
                                        &error))
        << error.toStdString();
    ThreadContext::current().session().reset();
    QString seen;
    for (int i = 0; i < 100; ++i) {
        seen = look(7, false);
        if (seen.contains(QStringLiteral("mark left")))
            break;
        QThread::msleep(100);
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("mark left"))) << seen.toStdString();

    const QString out = save(*station1, QStringLiteral("s1"));
    EXPECT_TRUE(out.contains(QStringLiteral("marks 7:running"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("saved 7 level 0"))) << out.toStdString();
    bool balancesRight = false;
    EXPECT_EQ(period(&balancesRight), Before + (QStringList{"7:Tekst:0"}));
    EXPECT_TRUE(balancesRight);
}

// Two instances of the program on one machine (two windows on a terminal
// server) hold a form open each when the server restarts. Neither the
// start of a third instance nor the second one's connection coming back
// takes the first one's number away: its process still runs. Each form
// saves under the number it shows, without a word.
TEST_P(ReservingStationsOnAServer, AServerRestartTakesNoNumberFromAnotherInstanceOnTheMachine)
{
    std::unique_ptr<QProcess> station1, station2;
    ASSERT_EQ(reserve(station1, QStringLiteral("s1")), 7);
    ASSERT_EQ(reserve(station2, QStringLiteral("s2")), 8);
    QString error;
    ASSERT_TRUE(region->database().exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                       "datname = current_database() AND pid <> pg_backend_pid()"),
                                        &error))
        << error.toStdString();
    ThreadContext::current().session().reset();

    std::unique_ptr<QProcess> third = start(QStringLiteral("start"), QStringLiteral("s3"));
    ASSERT_TRUE(TestSupport::processEnded(*third, QStringLiteral("a third station starting")));
    const QString started = QString::fromUtf8(third->readAll());
    EXPECT_TRUE(started.contains(QStringLiteral("removed 0"))) << started.toStdString();

    const QString out2 = save(*station2, QStringLiteral("s2"));
    EXPECT_TRUE(out2.contains(QStringLiteral("saved 8 level 0"))) << out2.toStdString();
    EXPECT_FALSE(out2.contains(QStringLiteral("message:"))) << out2.toStdString();
    const QString out1 = save(*station1, QStringLiteral("s1"));
    EXPECT_TRUE(out1.contains(QStringLiteral("marks 7:running"))) << out1.toStdString();
    EXPECT_TRUE(out1.contains(QStringLiteral("saved 7 level 0"))) << out1.toStdString();
    EXPECT_FALSE(out1.contains(QStringLiteral("message:"))) << out1.toStdString();
    bool balancesRight = false;
    EXPECT_EQ(period(&balancesRight), Before + (QStringList{"7:Tekst:0", "8:Tekst:0"}));
    EXPECT_TRUE(balancesRight);
}

INSTANTIATE_TEST_SUITE_P(Server, ReservingStationsOnAServer, ::testing::Values(std::string("postgres")),
                         [](const auto &info) { return info.param; });

// A station of ReservingStations; does nothing unless started so.
TEST(ReservationStation, Run)
{
    const QString role = qEnvironmentVariable("PV_RES_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const QDir dir(qEnvironmentVariable("PV_RES_DIR"));
    const QString name = qEnvironmentVariable("PV_RES_NAME");
    // questions are answered "No", so a refused write is not tried again
    TestSupport::PrintingDialogs dialogs(TestSupport::PrintingDialogs::LastButton);
    TestSupport::WorkerRegion region(QStringLiteral("PV_RES_"), dialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);

    if (role == QLatin1String("start")) {
        std::cout << "removed " << Reservations::removeLeftBehind(ThreadContext::current().session()) << std::endl;
    } else if (role == QLatin1String("look")) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::BILAGSNR, qEnvironmentVariableIntValue("PV_RES_NR"));
        ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
        Reserved mark = Reserved::No;
        ASSERT_TRUE(reservationOf(t, t.rowId(), t.rec(), &mark));
        std::cout << "mark " << markText(mark).toStdString() << std::endl;
        if (qEnvironmentVariableIntValue("PV_RES_DELETE")) {
            if (rm(TableId::Kassebok).deleteRecord(false) == Level::Benign)
                std::cout << "deleted" << std::endl;
            else
                std::cout << "delete refused " << err() << std::endl;
        }
    } else {
        // As "&Ny" (or "&Kopi" on posting 3) primes the form's row.
        if (qEnvironmentVariableIntValue("PV_RES_COPY")) {
            t.rec().clear();
            t.rec().setText(K_B::AAR, Aar);
            t.rec().setNum(K_B::BILAGSNR, 3);
            ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
            cashbookState().kopi = true;
        }
        Record datasett(&tableDef(TableId::Datasett));
        datasett.clear();
        datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        ASSERT_TRUE(PrimeNewPosting(Aar, 1, false, datasett));
        {
            QFile f(dir.filePath(name + QStringLiteral(".reserved")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(t.rec().num(K_B::BILAGSNR)));
        }
        ASSERT_TRUE(TestSupport::fileAppeared(dir.filePath(name + QStringLiteral(".go")), QStringLiteral("the test's sign to save"),
                                              nullptr, 30000));
        // the list refreshed: what this station's connection sees now
        {
            ReservationMarks marks;
            ASSERT_TRUE(marks.read(t)) << ThreadContext::current().errorText().toStdString();
            std::cout << "marks";
            for (qint64 id : marks.rows())
                std::cout << " " << (id == fm(TableId::Kassebok).reservedId() ? 7 : 0) << ":"
                          << markText(marks.of(id, Record(&t.def()))).toStdString();
            std::cout << std::endl;
        }
        // typed: 7790/1000//100, Tekst, Debet 5
        Record &r = t.rec();
        r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("7790"));
        r.setText(K_B::KOSTSTED, QStringLiteral("1000"));
        r.setText(K_B::FORMAAL, QStringLiteral("100"));
        r.setText(K_B::TEKST, QStringLiteral("Tekst"));
        r.setMoney(K_B::DEBET, Money::fromOre(500));
        syncCashAmounts(r);
        const int level = rm(TableId::Kassebok).insert();
        std::cout << "saved " << r.num(K_B::BILAGSNR) << " level " << level << std::endl;
    }
}
} // namespace
