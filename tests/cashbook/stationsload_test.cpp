// Several stations at once on one year: four post into random periods
// while a fifth deletes postings (and so renumbers their periods), a sixth
// closes periods 1 to 3 one after the other, a seventh keeps posting
// into the period being closed and an eighth is killed every two seconds
// and started again (its start gives back the numbers it left), each a
// process of its own, as the program's stations would. Afterwards no
// voucher number is held twice in
// the year, no saved posting is lost, no deleted one is left, no
// reservation is left behind, no save failed but those refused with
// "Perioden er låst!", every running balance is the period's incoming
// balance plus the running sum, and every closed period holds only locked
// postings whose book is its closing balance, the next period's incoming
// one. PV_LOAD_SECONDS sets how long the stations run (default 12).
#include "cashbook/postingwrite.h"
#include "data/dictionary.h"
#include "data/tablesql.h"
#include "periods/closingfixture.h"
#include "periods/periodprocs.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/reservations.h"
#include "platform/table/tableerror.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace {
const QString Aar = QStringLiteral("2024");
constexpr int Periods = 4;
constexpr int Posters = 4;
constexpr int Closed = Periods - 1;   // the closer closes periods 1 to 3
const QString PeriodLocked = QStringLiteral("Perioden er låst!");

qint64 incomingOf(int periode) { return 100000 * periode; }

int loadSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("PV_LOAD_SECONDS", &ok);
    return ok && s > 0 ? s : 12;
}

class StationsUnderLoad : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    void addPeriods()
    {
        ASSERT_EQ(fm(TableId::Periode).open(true), Level::Benign);
        Table &per = tbl(TableId::Periode);
        for (int p = 1; p <= Periods; ++p) {
            per.rec().clear();
            per.rec().setText(PER::AAR, Aar);
            per.rec().setNum(PER::PERIODE, p);
            per.rec().setMoney(PER::INNG_SALDO, Money::fromOre(incomingOf(p)));
            per.add();
            ASSERT_EQ(err(), 0);
        }
        fm(TableId::Periode).close();
    }

    // (in the test's directory: the closer's report catalogue and archive)
    std::unique_ptr<QProcess> start(const QString &role, int number)
    {
        return TestSupport::startWorker(QStringLiteral("LoadStation.Run"), region->database().settings(),
                                        QStringLiteral("PV_LOAD_"),
                                        {{QStringLiteral("PV_LOAD_ROLE"), role},
                                         {QStringLiteral("PV_LOAD_NUMBER"), QString::number(number)},
                                         {QStringLiteral("PV_LOAD_SECONDS"), QString::number(loadSeconds())}},
                                        m_dir.path());
    }

    QTemporaryDir m_dir;
};

TEST_P(StationsUnderLoad, NumbersStayUniqueAndNothingIsLost)
{
    addPeriods();
    if (HasFatalFailure())
        return;
    ThreadContext::current().session().reset();

    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 1; i <= Posters; ++i)
        stations.push_back(start(QStringLiteral("post"), i));
    stations.push_back(start(QStringLiteral("delete"), 0));
    stations.push_back(start(QStringLiteral("close"), 0));
    stations.push_back(start(QStringLiteral("previous"), Posters + 1));

    QSet<QString> saved, deleted, closedPeriods, saving;
    int refused = 0, removedAtStart = 0, restarts = 0;
    QStringList trouble, closingAttempts;
    const auto take = [&](const QByteArray &out) {
        for (const QByteArray &raw : out.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("saved ")))
                saved.insert(line.mid(6));
            else if (line.startsWith(QLatin1String("saving ")))
                saving.insert(line.mid(7));
            else if (line.startsWith(QLatin1String("removed ")))
                removedAtStart += line.mid(8).toInt();
            else if (line.startsWith(QLatin1String("attempts ")))
                closingAttempts << line.mid(9);
            else if (line.startsWith(QLatin1String("deleted ")))
                deleted.insert(line.mid(8));
            else if (line.startsWith(QLatin1String("closed ")))
                closedPeriods.insert(line.mid(7));
            else if (line.startsWith(QLatin1String("refused ")))
                ++refused;
            else if (line.startsWith(QLatin1String("message: ")) || line.startsWith(QLatin1String("failed ")))
                trouble << line;
        }
    };
    // The restarting station: killed as a crash would, wherever it is (in
    // a save, a reservation or its start's clean-up), and started again.
    const QDeadlineTimer load(loadSeconds() * 1000);
    for (int n = 1; !load.hasExpired(); ++n) {
        std::unique_ptr<QProcess> restarting = start(QStringLiteral("restart"), 100 + n);
        QThread::msleep(quint64(std::min<qint64>(2000, std::max<qint64>(load.remainingTime(), 0))));
        restarting->kill();
        ASSERT_TRUE(TestSupport::processEnded(*restarting, QStringLiteral("a killed restarting station"), 10000));
        take(restarting->readAll());
        ++restarts;
    }
    // What the last killed station left is given back meanwhile, as its
    // next start would (it would hold the closing back), and once more when
    // every station has ended (a server ends a killed station's connection
    // a moment later).
    int removedAtEnd = 0;
    const auto giveBack = [&] {
        const int r = Reservations::removeLeftBehind(ThreadContext::current().session());
        EXPECT_GE(r, 0) << ThreadContext::current().errorText().toStdString();
        removedAtEnd += std::max(r, 0);
    };
    const QDeadlineTimer late((loadSeconds() + 60) * 1000);
    for (auto &s : stations) {
        while (!s->waitForFinished(100)) {
            if (late.hasExpired()) {
                ASSERT_TRUE(TestSupport::processEnded(*s, QStringLiteral("a station of the load (its time and 60 s)"), 0));
            }
            giveBack();
        }
        const QByteArray out = s->readAll();
        EXPECT_EQ(s->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(s->exitCode(), 0) << out.toStdString();
        take(out);
    }
    ThreadContext::current().session().reset();
    for (int i = 0; i < 50; ++i) {
        giveBack();
        bool ran = false;
        const QVariant left = TableSql::value(tbl(TableId::Kassebok),
                                              QStringLiteral("SELECT COUNT(*) FROM \"") + Reservations::tableName()
                                                  + QStringLiteral("\""),
                                              {}, &ran);
        ASSERT_TRUE(ran);
        if (left.toLongLong() == 0)
            break;
        QThread::msleep(100);
    }
    std::cout << "[          ] " << saved.size() << " saved, " << deleted.size() << " deleted, " << refused
              << " refused in a closed period, periods closed: " << QStringList(closedPeriods.values()).join(u',').toStdString()
              << " (closing attempts " << closingAttempts.join(QStringLiteral(", ")).toStdString() << ") in "
              << loadSeconds() << " s; " << restarts << " restarts gave back " << removedAtStart
              << " reservations, " << removedAtEnd << " given back at the end\n";
    EXPECT_GT(saved.size(), Posters);
    EXPECT_GT(deleted.size(), 0);
    EXPECT_EQ(closedPeriods.size(), Closed) << "the closer closed every period it was to close";
    // A refused renumbering (a number held in another period, or an earlier
    // period holding higher numbers, as random periods make it) leaves a gap
    // and says so; that is no fault. Anything else is.
    QStringList faults;
    for (const QString &t : trouble)
        if (!t.contains(QLatin1String("Bilagene ble ikke omnummerert"))
            && !t.contains(QStringLiteral("Bilagsnummer i forrige periode er høyere enn i denne"))
            && !t.contains(PeriodLocked))
            faults << t;
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

    // The year as the stations left it.
    ThreadContext::current().session().reset();
    Table &t = tbl(TableId::Kassebok);
    std::map<qint64, int> numbers;
    QMap<QString, int> texts;
    QStringList reservations, balances, inClosed;
    std::map<int, qint64> incoming, closing;
    {
        Table &per = tbl(TableId::Periode);
        ASSERT_EQ(fm(TableId::Periode).open(true), Level::Benign);
        for (int p = 1; p <= Periods; ++p) {
            per.rec().clear();
            per.rec().setText(PER::AAR, Aar);
            per.rec().setNum(PER::PERIODE, p);
            per.get(PER::PERIODE_KEY);
            ASSERT_EQ(err(), 0);
            incoming[p] = per.rec().money(PER::INNG_SALDO).ore();
            if (per.rec().num(PER::LOCK))
                closing[p] = per.rec().money(PER::UTG_SALDO).ore();
        }
        fm(TableId::Periode).close();
    }
    for (int p = 1; p <= Periods; ++p) {
        qint64 sum = incoming[p];
        t.rec().clear(Mark::Low);
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, p);
        t.set(K_B::KASSEBOK_KEY2);
        for (t.next(); !err() && t.rec().num(K_B::PERIODE) == p && Collation::equal(t.rec().text(K_B::AAR), Aar);
             t.next()) {
            const Record &r = t.rec();
            ++numbers[r.num(K_B::BILAGSNR)];
            if (closing.count(p) && r.num(K_B::LOCK) != 1)
                inClosed << QStringLiteral("%1/%2 %3").arg(p).arg(r.num(K_B::BILAGSNR)).arg(r.text(K_B::TEKST));
            if (r.text(K_B::HOVEDBOKKONTO).isEmpty()) {
                reservations << QString::number(r.num(K_B::BILAGSNR));
                continue;
            }
            ++texts[r.text(K_B::TEKST)];
            sum += r.money(K_B::DEBET_KASSE).ore() - r.money(K_B::KREDIT_KASSE).ore();
            if (r.money(K_B::SALDO).ore() != sum)
                balances << QStringLiteral("%1/%2: %3 <> %4").arg(p).arg(r.num(K_B::BILAGSNR)).arg(r.money(K_B::SALDO).ore()).arg(sum);
        }
        ASSERT_TRUE(!err() || err() == TableError::RecordNotAvailable) << ThreadContext::current().errorText().toStdString();
        ThreadContext::current().clearError();
        if (closing.count(p)) {
            if (closing[p] != sum)
                balances << QStringLiteral("period %1 closed at %2, its book %3").arg(p).arg(closing[p]).arg(sum);
            if (incoming[p + 1] != closing[p])
                balances << QStringLiteral("period %1 comes in at %2, period %3 closed at %4")
                                .arg(p + 1).arg(incoming[p + 1]).arg(p).arg(closing[p]);
        }
    }
    EXPECT_TRUE(inClosed.isEmpty()) << inClosed.size() << " postings written into a closed period, the first: "
                                    << inClosed.mid(0, 10).join(u',').toStdString();
    QStringList twice;
    for (const auto &[n, count] : numbers)
        if (count > 1)
            twice << QString::number(n);
    EXPECT_TRUE(twice.isEmpty()) << "numbers held twice: " << twice.join(u',').toStdString();
    EXPECT_TRUE(reservations.isEmpty()) << "reservations left: " << reservations.join(u',').toStdString();
    EXPECT_TRUE(balances.isEmpty()) << balances.join(u'\n').toStdString();

    QStringList lost, left, doubled;
    for (const QString &s : saved)
        if (!deleted.contains(s) && !texts.contains(s))
            lost << s;
    for (const QString &d : deleted)
        if (texts.contains(d))
            left << d;
    // (a killed station may have saved the posting it was saving)
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (it.value() > 1 || (!saved.contains(it.key()) && !saving.contains(it.key())))
            doubled << it.key();
    EXPECT_TRUE(lost.isEmpty()) << "lost: " << lost.join(u',').toStdString();
    EXPECT_TRUE(left.isEmpty()) << "deleted but there: " << left.join(u',').toStdString();
    EXPECT_TRUE(doubled.isEmpty()) << "twice or never saved: " << doubled.join(u',').toStdString();
}

// What the load test found, on its own: another station deletes the
// period's only saved posting while this one holds a reservation, and the
// renumbering moves the reserved row from 2 to 1. The save over it takes
// the number the row holds and balances from there (before, it balanced
// from 2 and the posting kept the incoming balance as its SALDO).
TEST_P(StationsUnderLoad, ASaveOverAMovedReservationBalancesFromWhereItStands)
{
    addPeriods();
    if (HasFatalFailure())
        return;
    installPostingWriter();
    const QString T = TableNames::sqlName(TableId::Kassebok);
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, 1);
    t.rec().setNum(K_B::BILAGSNR, 1);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
    t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(500));
    t.add();
    ASSERT_EQ(err(), 0);

    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, 1);
    ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
    ASSERT_EQ(t.rec().num(K_B::BILAGSNR), 2);
    const qint64 reserved = fm(TableId::Kassebok).reservedId();

    // the other station: posting 1 deleted, the reservation renumbered to 1
    // and the period balanced (the reservation holds no amount)
    ASSERT_TRUE(region->database().exec(QStringLiteral("DELETE FROM \"%1\" WHERE \"BILAGSNR\" = 1").arg(T)));
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("UPDATE \"%1\" SET \"BILAGSNR\" = 1, \"SALDO\" = %2 WHERE \"ID\" = %3")
            .arg(T, GetParam() == "sqlite" ? QString::number(incomingOf(1)) : QString::number(incomingOf(1) / 100))
            .arg(reserved)));

    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
    t.rec().setText(K_B::TEKST, QStringLiteral("lagret"));
    t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(700));
    ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign);
    EXPECT_EQ(t.rec().num(K_B::BILAGSNR), 1) << "the form shows the number the posting holds";
    auto row = TestSupport::direct(TableId::Kassebok);
    row->getById(reserved);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(row->rec().num(K_B::BILAGSNR), 1);
    EXPECT_EQ(row->rec().text(K_B::TEKST), QStringLiteral("lagret"));
    EXPECT_EQ(row->rec().money(K_B::SALDO).ore(), incomingOf(1) + 700);
}

// Also found by the load test: postings numbered 5, 6 and 9 (the numbers
// between taken by other periods' postings, since deleted); deleting 6
// renumbers 5 and 9 to 1 and 2, and the balance must be written from the
// posting now numbered 2, not from 6 (before, 2 kept the deleted amount in
// its SALDO).
TEST_P(StationsUnderLoad, ADeleteThatMovesNumbersDownBalancesFromTheirNewPlace)
{
    addPeriods();
    if (HasFatalFailure())
        return;
    installPostingWriter();
    Table &t = tbl(TableId::Kassebok);
    for (auto [nr, ore] : {std::pair{5, 100}, {6, 200}, {9, 400}}) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, 1);
        t.rec().setNum(K_B::BILAGSNR, nr);
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(ore));
        t.rec().setMoney(K_B::SALDO, Money::fromOre(incomingOf(1) + (nr >= 5 ? 100 : 0) + (nr >= 6 ? 200 : 0) + (nr >= 9 ? 400 : 0)));
        t.add();
        ASSERT_EQ(err(), 0);
    }
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::BILAGSNR, 6);
    t.get(K_B::KASSEBOK_KEY3);
    ASSERT_EQ(err(), 0);
    ASSERT_EQ(rm(TableId::Kassebok).deleteRecord(false), Level::Benign);
    QStringList rows;
    auto d = TestSupport::direct(TableId::Kassebok);
    d->rec().clear(Mark::Low);
    d->set(K_B::KASSEBOK_KEY2);
    for (d->next(); !err(); d->next())
        rows << QStringLiteral("%1:%2").arg(d->rec().num(K_B::BILAGSNR)).arg(d->rec().money(K_B::SALDO).ore() - incomingOf(1));
    EXPECT_EQ(rows, (QStringList{"1:100", "2:500"}));
}

PV_ON_BOTH_DATABASES(StationsUnderLoad);

// The first period of the year still open: the one the closer closes next.
int firstOpenPeriod()
{
    Table &per = tbl(TableId::Periode);
    for (int p = 1; p < Periods; ++p) {
        per.rec().clear();
        per.rec().setText(PER::AAR, Aar);
        per.rec().setNum(PER::PERIODE, p);
        per.get(PER::PERIODE_KEY);
        if (!err() && per.rec().num(PER::LOCK) == 0)
            return p;
    }
    ThreadContext::current().clearError();
    return Periods;
}

// The closing station: closes periods 1 to 3, one every quarter of the
// run, as "Avslutt periode" does. Its count list is counted to the book as
// it stands when the count-list form opens; a posting saved between that
// and the comparison makes the difference question come, answered "&Nei",
// and the closing is tried again, as a user would.
class CloserDialogs : public TestSupport::PrintingDialogs {
public:
    int message(const QString &text, const QString &caption, Icon icon, const QString &buttons, int def) override
    {
        if (text.startsWith(QLatin1String("Tellelisten stemmer ikke")))
            return 2;
        // the question and the report's notice of every closing, and a
        // posting another station is typing (reserved, not yet saved) that
        // holds the closing back a moment
        if (text.startsWith(QLatin1String("Skal periode ")) || text == QLatin1String("Rapport for periodeavslutning er lagret!")
            || text.startsWith(QLatin1String("Bilag nr. ")))
            return 1;
        return TestSupport::PrintingDialogs::message(text, caption, icon, buttons, def);
    }
};

void closePeriods(const QDeadlineTimer &deadline)
{
    for (TableId id : {TableId::Telleliste, TableId::Sammendrag})
        ASSERT_EQ(fm(id).open(true), Level::Benign);
    ClosingFixture::setUpRegion(QDir::current().filePath(QStringLiteral("arkiv")), true);
    ClosingCalls::setReportRun([](const QString &pdf) { return ClosingFixture::writeSummaryPdf(pdf); });
    ClosingCalls::setCountListForm([] {
        ThreadContext &ctx = ThreadContext::current();
        const bool insert = ctx.request == 1;
        ctx.request = 0;
        Table &k = tbl(TableId::Kassebok);
        Table &tel = tbl(TableId::Telleliste);
        const QString where = QStringLiteral(" WHERE ") + TableSql::col(k, K_B::AAR) + QStringLiteral(" = ? AND ")
            + TableSql::col(k, K_B::PERIODE) + QStringLiteral(" = ?");
        bool ran = false;
        const QVariant sum = TableSql::value(k, QStringLiteral("SELECT SUM(") + TableSql::col(k, K_B::DEBET_KASSE)
                                                    + QStringLiteral(" - ") + TableSql::col(k, K_B::KREDIT_KASSE)
                                                    + QStringLiteral(") FROM ") + TableSql::name(k) + where,
                                             {Aar, tel.rec().num(TEL::PERIODE)}, &ran);
        const int periode = int(tel.rec().num(TEL::PERIODE));
        auto per = TestSupport::direct(TableId::Periode);
        per->rec().setText(PER::AAR, Aar);
        per->rec().setNum(PER::PERIODE, periode);
        per->get(PER::PERIODE_KEY);
        tel.rec().setMoney(TEL::SUM_TELLELISTE,
                           per->rec().money(PER::INNG_SALDO) + Money::fromOre(k.numberValue(K_B::DEBET_KASSE, sum)));
        insert ? tel.add() : tel.put();
        return int(ran && !err() ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled);
    });
    Table &per = tbl(TableId::Periode);
    for (int p = 1; p <= Closed; ++p) {
        const qint64 at = (deadline.remainingTime() * 1) / (Closed + 2 - p);
        QThread::msleep(quint64(std::max<qint64>(at, 0)));
        // A posting station typing into the period holds its closing back
        // ("registreres nå"), as does one saved between the count and the
        // comparison; the closer tries again until it closes, at the latest
        // once the posting stations have stopped.
        bool closed = false;
        int attempts = 0;
        const QDeadlineTimer giveUp(deadline.remainingTime() + 60000);
        while (!closed && !giveUp.hasExpired()) {
            ++attempts;
            per.rec().clear();
            per.rec().setText(PER::AAR, Aar);
            per.rec().setNum(PER::PERIODE, p);
            per.get(PER::PERIODE_KEY);
            if (err())
                break;
            AvsluttPeriode(Aar, p);
            per.rec().clear();
            per.rec().setText(PER::AAR, Aar);
            per.rec().setNum(PER::PERIODE, p);
            per.get(PER::PERIODE_KEY);
            closed = !err() && per.rec().num(PER::LOCK) == 1;
            if (!closed)
                QThread::msleep(5);
        }
        std::cout << (closed ? "closed " : "failed closing ") << p << std::endl;
        std::cout << "attempts " << attempts << std::endl;
    }
    ClosingCalls::resetToDefaults();
}

// One station of StationsUnderLoad; does nothing unless started so. A
// poster saves new postings as the entry form does (the number reserved
// first, then the posting written over it); the deleter deletes a random
// posting of a random period as the list does.
TEST(LoadStation, Run)
{
    const QString role = qEnvironmentVariable("PV_LOAD_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const int number = qEnvironmentVariableIntValue("PV_LOAD_NUMBER");
    TestSupport::PrintingDialogs posterDialogs;
    CloserDialogs closerDialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_LOAD_"),
                                     role == QLatin1String("close") ? static_cast<Dialogs &>(closerDialogs) : posterDialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Periode).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Periode).useFile(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    QRandomGenerator random(quint32(number * 7919 + 17));
    const QDeadlineTimer deadline(loadSeconds() * 1000);

    if (role == QLatin1String("close")) {
        closePeriods(deadline);
        return;
    }

    const bool restarting = role == QLatin1String("restart");
    if (restarting)   // as the program's start does
        std::cout << "removed " << Reservations::removeLeftBehind(ThreadContext::current().session()) << std::endl;
    if (role == QLatin1String("post") || role == QLatin1String("previous") || restarting) {
        for (int n = 1; !deadline.hasExpired(); ++n) {
            const QString tag = QStringLiteral("s%1-%2").arg(number).arg(n);
            t.rec().clear();
            t.rec().setText(K_B::AAR, Aar);
            t.rec().setNum(K_B::PERIODE, role == QLatin1String("previous") ? firstOpenPeriod()
                                                                            : 1 + int(random.bounded(Periods)));
            if (fm(TableId::Kassebok).primeRecord(true) != Level::Benign) {
                std::cout << "failed reservation " << tag.toStdString() << std::endl;
                continue;
            }
            t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
            t.rec().setText(K_B::TEKST, tag);
            if (random.bounded(2))
                t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(100 + random.bounded(100000)));
            else
                t.rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(100 + random.bounded(100000)));
            QThread::usleep(random.bounded(2000));   // a user between keystrokes, so the deleter gets its turns
            if (restarting)
                std::cout << "saving " << tag.toStdString() << std::endl;
            if (rm(TableId::Kassebok).insert() == Level::Benign) {
                std::cout << "saved " << tag.toStdString() << std::endl;
            } else {
                const bool locked = ThreadContext::current().errorText() == PeriodLocked;
                std::cout << (locked ? "refused save " : "failed save ") << tag.toStdString() << std::endl;
                if (rm(TableId::Kassebok).cancelAutoInc() != Level::Benign)
                    std::cout << "failed release " << tag.toStdString() << std::endl;
            }
        }
        return;
    }

    while (!deadline.hasExpired()) {
        const int p = 1 + int(random.bounded(Periods));
        std::vector<qint64> ids;
        t.rec().clear(Mark::Low);
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, p);
        t.set(K_B::KASSEBOK_KEY2);
        for (t.next(); !err() && t.rec().num(K_B::PERIODE) == p && Collation::equal(t.rec().text(K_B::AAR), Aar); t.next())
            if (!t.rec().text(K_B::HOVEDBOKKONTO).isEmpty())
                ids.push_back(t.rowId());
        ThreadContext::current().clearError();
        if (ids.empty()) {
            QThread::msleep(20);
            continue;
        }
        t.getById(ids[random.bounded(quint32(ids.size()))]);
        if (err()) {   // only this station deletes: the row must be there
            std::cout << "failed read " << ThreadContext::current().errorText().toStdString() << std::endl;
            continue;
        }
        const QString tag = t.rec().text(K_B::TEKST);
        const int r = rm(TableId::Kassebok).deleteRecord(false);
        if (r == Level::Benign)
            std::cout << "deleted " << tag.toStdString() << std::endl;
        else if (ThreadContext::current().errorText() == PeriodLocked)
            std::cout << "refused delete " << tag.toStdString() << std::endl;
        else
            std::cout << "failed delete " << tag.toStdString() << std::endl;
        QThread::msleep(random.bounded(30));
    }
}
} // namespace
