// Several stations at once on one year: four post into random periods
// while a fifth deletes postings (and so renumbers their periods), each a
// process of its own, as the program's stations would. Afterwards no
// voucher number is held twice in the year, no saved posting is lost, no
// deleted one is left, no reservation is left behind, no save failed and
// every running balance is the period's incoming balance plus the running
// sum. PV_LOAD_SECONDS sets how long the stations run (default 12).
#include "cashbook/postingwrite.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/tableerror.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace {
const QString Aar = QStringLiteral("2024");
constexpr int Periods = 4;
constexpr int Posters = 4;

qint64 incomingOf(int periode) { return 100000 * periode; }

int loadSeconds()
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("PV_LOAD_SECONDS", &ok);
    return ok && s > 0 ? s : 12;
}

// Every message a station meets is written to its output (and answered
// with the first button); the test fails on any.
class LoggingDialogs : public Dialogs {
public:
    int message(const QString &text, const QString &caption, Icon, const QString &, int) override
    {
        std::cout << "message: " << caption.toStdString() << ": " << QString(text).replace(u'\n', u' ').toStdString()
                  << std::endl;
        return 1;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseDirectory(const QString &, const QString &) override { return {}; }
    QString choosePrinter(const QString &, const QString &) override { return {}; }
};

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

    std::unique_ptr<QProcess> start(const QString &role, int number)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PV_LOAD_ROLE"), role);
        env.insert(QStringLiteral("PV_LOAD_NUMBER"), QString::number(number));
        env.insert(QStringLiteral("PV_LOAD_SECONDS"), QString::number(loadSeconds()));
        TestSupport::addWorkerEnvironment(env, region->database().settings(), QStringLiteral("PV_LOAD_"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LoadStation.Run")});
        return p;
    }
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

    QSet<QString> saved, deleted;
    QStringList trouble;
    for (auto &s : stations) {
        ASSERT_TRUE(s->waitForFinished((loadSeconds() + 60) * 1000)) << "a station did not finish in time";
        const QByteArray out = s->readAll();
        EXPECT_EQ(s->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(s->exitCode(), 0) << out.toStdString();
        for (const QByteArray &raw : out.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("saved ")))
                saved.insert(line.mid(6));
            else if (line.startsWith(QLatin1String("deleted ")))
                deleted.insert(line.mid(8));
            else if (line.startsWith(QLatin1String("message: ")) || line.startsWith(QLatin1String("failed ")))
                trouble << line;
        }
    }
    std::cout << "[          ] " << saved.size() << " saved, " << deleted.size() << " deleted in " << loadSeconds()
              << " s\n";
    EXPECT_GT(saved.size(), Posters);
    EXPECT_GT(deleted.size(), 0);
    // A refused renumbering (a number held in another period, or an earlier
    // period holding higher numbers, as random periods make it) leaves a gap
    // and says so; that is no fault. Anything else is.
    QStringList faults;
    for (const QString &t : trouble)
        if (!t.contains(QLatin1String("Bilagene ble ikke omnummerert"))
            && !t.contains(QStringLiteral("Bilagsnummer i forrige periode er høyere enn i denne")))
            faults << t;
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();

    // The year as the stations left it.
    ThreadContext::current().session().reset();
    Table &t = tbl(TableId::Kassebok);
    std::map<qint64, int> numbers;
    QMap<QString, int> texts;
    QStringList reservations, balances;
    for (int p = 1; p <= Periods; ++p) {
        qint64 sum = incomingOf(p);
        t.rec().clear(Mark::Low);
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, p);
        t.set(K_B::KASSEBOK_KEY2);
        for (t.next(); !err() && t.rec().num(K_B::PERIODE) == p && Collation::equal(t.rec().text(K_B::AAR), Aar);
             t.next()) {
            const Record &r = t.rec();
            ++numbers[r.num(K_B::BILAGSNR)];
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
    }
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
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (it.value() > 1 || !saved.contains(it.key()))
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
    LoggingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_LOAD_"), dialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Periode).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    QRandomGenerator random(quint32(number * 7919 + 17));
    const QDeadlineTimer deadline(loadSeconds() * 1000);

    if (role == QLatin1String("post")) {
        for (int n = 1; !deadline.hasExpired(); ++n) {
            const QString tag = QStringLiteral("s%1-%2").arg(number).arg(n);
            t.rec().clear();
            t.rec().setText(K_B::AAR, Aar);
            t.rec().setNum(K_B::PERIODE, 1 + int(random.bounded(Periods)));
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
            if (rm(TableId::Kassebok).insert() == Level::Benign) {
                std::cout << "saved " << tag.toStdString() << std::endl;
            } else {
                std::cout << "failed save " << tag.toStdString() << std::endl;
                rm(TableId::Kassebok).cancelAutoInc();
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
        if (rm(TableId::Kassebok).deleteRecord(false) == Level::Benign)
            std::cout << "deleted " << tag.toStdString() << std::endl;
        else
            std::cout << "failed delete " << tag.toStdString() << std::endl;
        QThread::msleep(random.bounded(30));
    }
}
} // namespace
