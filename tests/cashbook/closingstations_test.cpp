// A period closed by one station while another writes into it, each a
// process of its own. The closing station is held inside its report (the
// step that takes seconds on a long period) while the other station saves
// a new posting, changes one or deletes one, as the entry form would after
// it was opened on the still open period. The save must be refused with
// "Perioden er låst!", and the closed period must keep exactly the postings
// its closing balance and summary were made of, every one locked.
#include "cashbook/postingwrite.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "periods/closingfixture.h"
#include "periods/periodprocs.h"
#include "platform/dialogs.h"
#include "platform/table/tableerror.h"
#include "stationperiod.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace {
using StationPeriod::Aar;
const QString Prefix = QStringLiteral("PV_CLOSING2_");

void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.close();
}

// What a closed period holds, read back after the stations ended.
struct ClosedPeriod {
    bool locked = false;
    qint64 inng = 0, utg = 0, nextInng = -1;
    qint64 book = 0;   // incoming balance plus the postings' cash
    int postings = 0, open = 0;
};

ClosedPeriod readClosed(int periode)
{
    ClosedPeriod c;
    Table &per = tbl(TableId::Periode);
    per.rec().clear();
    per.rec().setText(PER::AAR, Aar);
    per.rec().setNum(PER::PERIODE, periode);
    per.get(PER::PERIODE_KEY);
    EXPECT_EQ(err(), 0);
    c.locked = per.rec().num(PER::LOCK) != 0;
    c.inng = per.rec().money(PER::INNG_SALDO).ore();
    c.utg = per.rec().money(PER::UTG_SALDO).ore();
    per.rec().clear();
    per.rec().setText(PER::AAR, Aar);
    per.rec().setNum(PER::PERIODE, periode + 1);
    per.get(PER::PERIODE_KEY);
    if (!err())
        c.nextInng = per.rec().money(PER::INNG_SALDO).ore();
    c.book = c.inng;
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, periode);
    t.set(K_B::KASSEBOK_KEY2);
    for (t.next(); !err() && t.rec().num(K_B::PERIODE) == periode; t.next()) {
        ++c.postings;
        c.open += t.rec().num(K_B::LOCK) != 1;
        c.book += t.rec().money(K_B::DEBET_KASSE).ore() - t.rec().money(K_B::KREDIT_KASSE).ore();
    }
    ThreadContext::current().clearError();
    return c;
}

class ClosingWhileAnotherStationWrites : public TestSupport::RegionTestWith<TableId::Kassebok, TableId::Periode> {
protected:
    std::unique_ptr<QProcess> start(const QString &role)
    {
        return TestSupport::startWorker(QStringLiteral("ClosingStation.Run"), region->database().settings(), Prefix,
                                        {{Prefix + QStringLiteral("ROLE"), role}, {Prefix + QStringLiteral("DIR"), m_dir.path()}},
                                        m_dir.path());
    }

    // Period 1 as StationPeriod fills it, with a count list that agrees
    // with the book (the closing asks nothing); the period's state, read
    // back, and the signs of an earlier run removed.
    QStringList prepare()
    {
        for (const char *f : {"report", "done"})
            QFile::remove(m_dir.filePath(QString::fromLatin1(f)));
        StationPeriod::fill(*region);
        if (HasFatalFailure())
            return {};
        EXPECT_EQ(fm(TableId::Telleliste).open(true), Level::Benign);
        Table &tel = tbl(TableId::Telleliste);
        tel.set(0, false);
        for (tel.next(); !err(); tel.next())
            tel.remove();
        tel.rec().clear();
        tel.rec().setText(TEL::AAR, Aar);
        tel.rec().setNum(TEL::PERIODE, 1);
        tel.rec().setMoney(TEL::SUM_TELLELISTE, Money::fromOre(StationPeriod::Incoming + 21000));
        tel.add();
        EXPECT_EQ(err(), 0);
        fm(TableId::Telleliste).close();
        ThreadContext::current().session().reset();
        bool balancesRight = false;
        const QStringList before = StationPeriod::periodState(&balancesRight);
        ThreadContext::current().session().reset();
        return before;
    }

    // The period after both stations ended: the postings it had, every one
    // locked, and its closing balance its book.
    void expectClosedAsBefore(const QStringList &before)
    {
        ThreadContext::current().session().reset();
        bool balancesRight = false;
        EXPECT_EQ(StationPeriod::periodState(&balancesRight), before) << "the closed period keeps its postings";
        const ClosedPeriod p = readClosed(1);
        EXPECT_TRUE(p.locked);
        EXPECT_EQ(p.open, 0) << "every posting of the closed period is locked";
        EXPECT_EQ(p.utg, p.book) << "the closing balance is the book of the closed period";
        EXPECT_EQ(p.nextInng, p.utg);
        ThreadContext::current().session().reset();
    }

    QTemporaryDir m_dir;
};

TEST_P(ClosingWhileAnotherStationWrites, TheWriteIsRefusedAndTheClosedPeriodKeepsItsBook)
{
    struct Case {
        const char *role;
        const char *what;
    };
    const Case cases[] = {
        {"insert", "a new posting saved from a form opened on the open period"},
        {"change", "a posting's cash amount changed"},
        {"delete", "a posting deleted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = prepare();
        if (HasFailure())
            return;

        std::unique_ptr<QProcess> closer = start(QStringLiteral("close"));
        std::unique_ptr<QProcess> writer = start(QString::fromLatin1(c.role));
        ASSERT_TRUE(TestSupport::processEnded(*writer, QStringLiteral("the writing station (%1)").arg(QString::fromLatin1(c.role))));
        ASSERT_TRUE(TestSupport::processEnded(*closer, QStringLiteral("the closing station")));
        const QByteArray writerOut = writer->readAll(), closerOut = closer->readAll();
        EXPECT_EQ(closer->exitCode(), 0) << closerOut.toStdString();
        EXPECT_EQ(writer->exitCode(), 0) << writerOut.toStdString();
        EXPECT_TRUE(closerOut.contains("closing answered 0")) << closerOut.toStdString();
        EXPECT_TRUE(writerOut.contains("message: Advarsel!: Perioden er låst!")) << writerOut.toStdString();
        EXPECT_TRUE(writerOut.contains("refused")) << writerOut.toStdString();
        expectClosedAsBefore(before);
    }
}

// On the server, two connections racing: the closing station's transaction
// has closed the period but not yet committed (held on the count list row,
// which this test keeps locked from a connection of its own) while the
// other station saves a new posting into it. The save must wait for the
// closing and then see the period closed: refused with "Perioden er låst!",
// nothing added to the closed period.
TEST_P(ClosingWhileAnotherStationWrites, ASaveRacingAnUncommittedClosingIsRefused)
{
    if (GetParam() != "postgres")
        GTEST_SKIP() << "one writer at a time on SQLite: the race needs the server";
    const QStringList before = prepare();
    if (HasFailure())
        return;

    // This test's connections: one holds the count list row, one looks at
    // who waits for a lock.
    const QString holdName = QStringLiteral("pv-test-hold"), lookName = QStringLiteral("pv-test-look");
    struct Connections {
        QStringList names;
        ~Connections()
        {
            for (const QString &n : names) {
                QSqlDatabase::database(n, false).close();
                QSqlDatabase::removeDatabase(n);
            }
        }
    } connections;
    for (const QString &name : {holdName, lookName}) {
        QString error;
        Dialect dialect;
        ASSERT_TRUE(SqlSession::openConnection(region->database().settings(), name, &error, &dialect))
            << error.toStdString();
        connections.names << name;
    }
    QSqlDatabase hold = QSqlDatabase::database(holdName, false);
    QSqlDatabase look = QSqlDatabase::database(lookName, false);
    ASSERT_TRUE(hold.transaction());
    {
        QSqlQuery q(hold);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT 1 FROM \"%1\" FOR UPDATE").arg(TableNames::sqlName(TableId::Telleliste))))
            << q.lastError().text().toStdString();
    }
    // The backends of this database that wait for a lock.
    const auto waiting = [&look] {
        QSqlQuery q(look);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND wait_event_type = 'Lock'"))
            || !q.next())
            return -1;
        return q.value(0).toInt();
    };
    // Waits until the condition holds or the process ends, at most ms;
    // true when the condition held.
    const auto waitUntil = [](const std::function<bool()> &condition, QProcess &process, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms || process.state() == QProcess::NotRunning)
                return false;
            process.waitForFinished(20);   // the process's state and output taken meanwhile
        }
        return true;
    };

    std::unique_ptr<QProcess> closer = start(QStringLiteral("close"));
    ASSERT_TRUE(waitUntil([&] { return waiting() >= 1; }, *closer, 20000))
        << "the closing did not come to wait on the count list row within 20 s: " << closer->readAll().toStdString();
    // The period is closed inside the closing's open transaction now. The
    // writer goes at once (its sign is given here, not by the report).
    touch(m_dir.filePath(QStringLiteral("report")));
    std::unique_ptr<QProcess> writer = start(QStringLiteral("insert"));
    // It waits for the closing (or, were nothing to make it wait, ends).
    const bool writerWaited = waitUntil([&] { return waiting() >= 2; }, *writer, 20000);
    const bool writerEnded = writer->state() == QProcess::NotRunning;
    hold.rollback();   // the closing goes on and commits
    EXPECT_TRUE(writerWaited || writerEnded) << "the writing station neither waited for the closing nor ended within 20 s";

    ASSERT_TRUE(TestSupport::processEnded(*writer, QStringLiteral("the writing station (insert)")));
    ASSERT_TRUE(TestSupport::processEnded(*closer, QStringLiteral("the closing station")));
    const QByteArray writerOut = writer->readAll(), closerOut = closer->readAll();
    EXPECT_TRUE(closerOut.contains("closing answered 0")) << closerOut.toStdString();
    EXPECT_TRUE(writerOut.contains("message: Advarsel!: Perioden er låst!")) << writerOut.toStdString();
    EXPECT_TRUE(writerOut.contains("refused")) << writerOut.toStdString();
    expectClosedAsBefore(before);
}

PV_ON_BOTH_DATABASES(ClosingWhileAnotherStationWrites);

// A station of ClosingWhileAnotherStationWrites; does nothing unless started
// so. The closer closes period 1 and waits in its report until the writer
// is done; the writer waits until the closer is in its report, then writes
// as the entry form does.
TEST(ClosingStation, Run)
{
    const QString role = qEnvironmentVariable(qPrintable(Prefix + QStringLiteral("ROLE")));
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const QDir dir(qEnvironmentVariable(qPrintable(Prefix + QStringLiteral("DIR"))));
    TestSupport::PrintingDialogs dialogs;
    TestSupport::WorkerRegion region(Prefix, dialogs);
    installPostingWriter();

    if (role == QLatin1String("close")) {
        for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
            ASSERT_EQ(fm(id).open(true), Level::Benign);
        ClosingFixture::setUpRegion(dir.filePath(QStringLiteral("arkiv")), true);
        ClosingCalls::setReportRun([&dir](const QString &pdf) {
            touch(dir.filePath(QStringLiteral("report")));
            EXPECT_TRUE(TestSupport::fileAppeared(dir.filePath(QStringLiteral("done")),
                                                 QStringLiteral("the writing station's sign that it is done")));
            return ClosingFixture::writeSummaryPdf(pdf);
        });
        Table &per = tbl(TableId::Periode);
        per.rec().clear();
        per.rec().setText(PER::AAR, Aar);
        per.rec().setNum(PER::PERIODE, 1);
        per.get(PER::PERIODE_KEY);
        ASSERT_EQ(err(), 0);
        const int answer = AvsluttPeriode(Aar, 1);
        std::cout << "closing answered " << answer << std::endl;
        ClosingCalls::resetToDefaults();
        touch(dir.filePath(QStringLiteral("report")));   // the writer never waits in vain
        return;
    }

    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    const auto fetch = [&t](int nr) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::BILAGSNR, nr);
        ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
    };
    EXPECT_TRUE(TestSupport::fileAppeared(dir.filePath(QStringLiteral("report")),
                                         QStringLiteral("the closing station's sign that it is in its report")));
    int result = Level::Benign;
    if (role == QLatin1String("insert")) {
        // "&Ny" on the period the list still shows open, then OK
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, 1);
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        t.rec().setText(K_B::TEKST, QStringLiteral("ny"));
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(7000));
        result = rm(TableId::Kassebok).insert();
        if (result != Level::Benign) {
            EXPECT_EQ(rm(TableId::Kassebok).cancelAutoInc(), Level::Benign) << "Avbryt gives the number back";
        }
    } else if (role == QLatin1String("change")) {
        fetch(3);
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(7000));
        result = rm(TableId::Kassebok).update(true);
    } else {
        fetch(2);
        result = rm(TableId::Kassebok).deleteRecord(false);
    }
    std::cout << (result == Level::Benign ? "written" : "refused") << std::endl;
    touch(dir.filePath(QStringLiteral("done")));
}
} // namespace
