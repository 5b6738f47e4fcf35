// A voucher number left behind by a station that ended with its entry form
// open (a station process that reserved number 4 with "&Ny" and was
// killed), deleted from the cash-book list: the period's numbers are
// consecutive again, its running balances right, and the registration is
// gone with the row, in one transaction with the renumbering.
#include "cashbooklist.h"
#include "cashbook/postingwrite.h"
#include "data/reservedpostings.h"
#include "platform/table/reservations.h"
#include "platform/table/sqlsession.h"
#include <QSqlQuery>
#include "stationperiod.h"
#include <QProcess>
#include <QTest>
#include <QThread>

namespace {
using namespace CashbookListTest;

const QString Aar = QStringLiteral("2024");

// The list's boxes, answered by the script; when the delete's question is
// shown, `meanwhile` runs first (what another station does while the user
// reads it).
class WhileAsked : public Dialogs {
public:
    WhileAsked(Dialogs &script, std::function<void()> meanwhile) : m_script(script), m_meanwhile(std::move(meanwhile)) {}
    int message(const QString &text, const QString &caption, Icon icon, const QString &buttons, int defaultButton) override
    {
        if (!ran && text.endsWith(QStringLiteral("Skal bilaget slettes?"))) {
            ran = true;
            m_meanwhile();
        }
        return m_script.message(text, caption, icon, buttons, defaultButton);
    }
    QString openFile(const QString &c, const QString &d, const QString &f) override { return m_script.openFile(c, d, f); }
    QString saveFile(const QString &c, const QString &p, const QString &f) override { return m_script.saveFile(c, p, f); }
    QString chooseDirectory(const QString &c, const QString &d) override { return m_script.chooseDirectory(c, d); }
    QString choosePrinter(const QString &p, const QString &c) override { return m_script.choosePrinter(p, c); }
    bool ran = false;

private:
    Dialogs &m_script;
    std::function<void()> m_meanwhile;
};

// Period 1 of 2024 (incoming 1 000,00): postings 1 to 3, number 4 reserved
// by a station that was killed before its posting was saved, postings 5
// and 6 saved after it; every running balance as the saves left it.
class LeftReservationList : public CashbookList, public ::testing::WithParamInterface<std::string> {
protected:
    TestSupport::FreshDatabase::Kind databaseKind() const override { return TestSupport::kindOf(GetParam()); }

    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no server for " << GetParam();
        CashbookList::SetUp();
        if (HasFatalFailure())
            return;
        addPeriod(Aar, 1, 100000);
        for (int b = 1; b <= 3; ++b)
            addPosting({1, b, QStringLiteral("p%1").arg(b), 10000});
        ThreadContext::current().session().reset();

        std::unique_ptr<QProcess> station = start(QStringLiteral("reserve"));
        ASSERT_TRUE(TestSupport::fileAppeared(m_dir.filePath(QStringLiteral("reserved")),
                                              QStringLiteral("the station's sign that it reserved number 4"), station.get()));
        station->kill();
        ASSERT_TRUE(TestSupport::processEnded(*station, QStringLiteral("the killed station"), 10000));
        ThreadContext::current().session().reset();
        // (a server ends the killed station's connection a moment later)
        for (int i = 0; i < 100 && mark(4) != Reserved::Left; ++i)
            QThread::msleep(100);
        ASSERT_EQ(mark(4), Reserved::Left);

        addPosting({1, 5, QStringLiteral("p5"), 20000});
        addPosting({1, 6, QStringLiteral("p6"), 0, 5000});
        fm(TableId::Kassebok).open();
        ASSERT_TRUE(BeregnPeriodesaldo(Aar, 1, Money::fromOre(100000)));
        fm(TableId::Kassebok).close();
        ThreadContext::current().session().reset();
    }

    // A station process doing `role` on this region.
    std::unique_ptr<QProcess> start(const QString &role, const QString &crashAt = QString())
    {
        TestSupport::Variables vars{{QStringLiteral("PV_LEFT_ROLE"), role}, {QStringLiteral("PV_LEFT_DIR"), m_dir.path()}};
        if (!crashAt.isEmpty())
            vars.append({QStringLiteral("PV_CRASH_AT"), crashAt});
        return TestSupport::startWorker(QStringLiteral("LeftReservationStation.Run"), region->database().settings(),
                                        QStringLiteral("PV_LEFT_"), vars);
    }

    // What the row of a voucher number is now (No also when it is missing).
    Reserved mark(int bilagsnr)
    {
        auto t = direct(TableId::Kassebok);
        t->rec().clear();
        t->rec().setText(K_B::AAR, Aar);
        t->rec().setNum(K_B::BILAGSNR, bilagsnr);
        t->get(K_B::KASSEBOK_KEY3);
        Reserved m = Reserved::No;
        if (!err()) {
            EXPECT_TRUE(reservationOf(*t, t->rowId(), t->rec(), &m)) << ThreadContext::current().errorText().toStdString();
        }
        ThreadContext::current().clearError();
        return m;
    }
    // How many registrations the cash-book table has.
    int registrations()
    {
        QHash<qint64, Reservations::State> all;
        EXPECT_TRUE(Reservations::states(ThreadContext::current().session(), TableNames::sqlName(TableId::Kassebok), &all))
            << ThreadContext::current().errorText().toStdString();
        return int(all.size());
    }
    QStringList numbers() { return period(Aar, 1); }

    // The user moves to number 4 with the arrow keys and presses Delete.
    static void deleteFour(BrowKassebok &w)
    {
        BrowseManager *list = w.postingList();
        BrowseModel &m = list->browseModel();
        ASSERT_EQ(m.rows(), 6);
        EXPECT_EQ(m.data(m.index(3, 9)).toString(), QStringLiteral("(ikke lagret)"));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(m.row(list->currentRow()).rec.num(K_B::BILAGSNR), 4);
        QTest::keyClick(list, Qt::Key_Delete);
    }

    // Deletes number 4 from the list as the user does, answering "&Ja";
    // while the question is open, `meanwhile` runs on another connection
    // (`other`) as another station would. `refusal`: the box the list
    // shows then. Afterwards the list shows the period as it was, on
    // number 4.
    void deleteWhileAsked(const std::function<void(SqlSession &other)> &meanwhile, const QString &refusal)
    {
        SqlSession other(QStringLiteral("other-station"), region->database().settings(), false);
        WhileAsked dialogs(region->dialogs(), [&] { meanwhile(other); });
        DialogsScope scope(dialogs);
        region->dialogs().expectMessage(m_question, QStringLiteral("&Ja"), QStringLiteral("Advarsel!"));
        region->dialogs().expectMessage(refusal, 1, QStringLiteral("Advarsel!"));
        Driver driver;
        driver.then(deleteFour).then([&](BrowKassebok &w) {
            QStringList shown;
            BrowseModel &m = w.postingList()->browseModel();
            for (int i = 0; i < m.rows(); ++i)
                shown << QStringLiteral("%1:%2").arg(m.row(i).rec.num(K_B::BILAGSNR)).arg(m.row(i).rec.text(K_B::TEKST));
            EXPECT_EQ(shown, numbers()) << "the list shows the period as it is now";
            EXPECT_EQ(m.row(w.postingList()->currentRow()).rec.num(K_B::BILAGSNR), 4);
        });
        EXPECT_EQ(run(), ThreadContext::RequestCompleted);
        EXPECT_EQ(driver.left(), 0);
        EXPECT_TRUE(dialogs.ran) << "the question was never asked";
        EXPECT_TRUE(region->dialogs().failures().isEmpty())
            << region->dialogs().failures().join(QLatin1Char('\n')).toStdString();
    }
    // The registration of number 4 on `other`: its identity (the lock's
    // key) and the reserved row.
    static std::pair<qint64, qint64> registrationOfFour(SqlSession &other)
    {
        const SqlDialect &d = other.sqlDialect();
        QSqlQuery *q = other.execute(QStringLiteral("SELECT %1, %2 FROM %3")
                                         .arg(d.quote(QStringLiteral("ID")), d.quote(QStringLiteral("RAD")),
                                              d.quote(Reservations::tableName())),
                                     {});
        std::pair<qint64, qint64> found{0, 0};
        if (q && q->next())
            found = {q->value(0).toLongLong(), q->value(1).toLongLong()};
        if (q)
            q->finish();
        EXPECT_NE(found.first, 0) << ThreadContext::current().errorText().toStdString();
        return found;
    }

    // The station that reserved number 4 takes its lock back on `other`
    // (its connection came back) and keeps it; answers the lock.
    static qint64 takeBack(SqlSession &other)
    {
        const qint64 lease = registrationOfFour(other).first;
        EXPECT_TRUE(other.takeLock(lease)) << ThreadContext::current().errorText().toStdString();
        return lease;
    }
    // That station saves its posting on `other` ("p4" on account 6800): it
    // takes its lock back, writes the row, removes the registration and
    // gives the lock back.
    static void saveAsItsStation(SqlSession &other)
    {
        const auto [lease, row] = registrationOfFour(other);
        ASSERT_TRUE(other.takeLock(lease)) << ThreadContext::current().errorText().toStdString();
        const QString kassebok = other.sqlDialect().quote(TableNames::sqlName(TableId::Kassebok));
        const auto column = [&](int field) {
            return other.sqlDialect().quote(tableDef(TableId::Kassebok).fields[field].column);
        };
        ASSERT_TRUE(other.execute(QStringLiteral("UPDATE %1 SET %2 = 'p4', %3 = '6800' WHERE %4 = ?")
                                      .arg(kassebok, column(K_B::TEKST), column(K_B::HOVEDBOKKONTO),
                                           other.sqlDialect().quote(QStringLiteral("ID"))),
                                  {QVariant::fromValue(row)}));
        ASSERT_TRUE(other.execute(QStringLiteral("DELETE FROM ") + other.sqlDialect().quote(Reservations::tableName()), {}));
        other.giveLock(lease);
    }

    const QString m_inUse = QStringLiteral("Bilag nr. 4 registreres nå i et annet vindu eller på en annen stasjon!|Det "
                                           "kan ikke endres eller slettes før det er lagret.");
    const QString m_question = QStringLiteral("Bilag nr. 4 ble aldri lagret: stasjonen som reserverte nummeret, "
                                              "ble avsluttet.|Skal bilaget slettes?");
    QStringList balances() { return period(Aar, 1, K_B::SALDO); }

    const QStringList m_before{"1:p1", "2:p2", "3:p3", "4:", "5:p5", "6:p6"};
    const QStringList m_after{"1:p1", "2:p2", "3:p3", "4:p5", "5:p6"};
};

// The user moves to number 4 with the arrow keys, presses Delete and
// answers "&Ja": the list shows 1 to 5, on the posting that followed.
TEST_P(LeftReservationList, DeletingItFromTheListRenumbersThePeriod)
{
    region->dialogs().expectMessage(m_question, QStringLiteral("&Ja"), QStringLiteral("Advarsel!"));
    Driver driver;
    driver.then(deleteFour)
        .then([&](BrowKassebok &w) {
            BrowseModel &m = w.postingList()->browseModel();
            QStringList shown;
            for (int i = 0; i < m.rows(); ++i)
                shown << QStringLiteral("%1:%2").arg(m.row(i).rec.num(K_B::BILAGSNR)).arg(m.row(i).rec.text(K_B::TEKST));
            EXPECT_EQ(shown, m_after);
            EXPECT_EQ(m.row(w.postingList()->currentRow()).rec.text(K_B::TEKST), QStringLiteral("p5"))
                << "on the posting that followed the deleted one";
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_TRUE(form.calls.empty()) << "no form for a number that holds no posting";
    EXPECT_EQ(region->dialogs().shown().size(), 1u);
    EXPECT_EQ(numbers(), m_after);
    EXPECT_EQ(balances(), (QStringList{"1:900,00", "2:800,00", "3:700,00", "4:500,00", "5:550,00"}));
    EXPECT_EQ(registrations(), 0);
}

// While the question is open, the station that reserved number 4 takes its
// lock back (its connection came back): the delete is refused as for any
// running form, and number 4 stays reserved.
TEST_P(LeftReservationList, ANumberWhoseLockWasTakenBackMeanwhileStays)
{
    qint64 lease = 0;
    deleteWhileAsked(
        [&](SqlSession &other) { lease = takeBack(other); }, m_inUse);
    EXPECT_EQ(numbers(), m_before);
    EXPECT_EQ(registrations(), 1);
}

// While the question is open, that station saves its posting (it took its
// lock back, saved, and gave the lock back): the saved posting is never
// deleted; the list says so and shows it.
TEST_P(LeftReservationList, APostingSavedMeanwhileIsNotDeleted)
{
    deleteWhileAsked(
        saveAsItsStation,
        QStringLiteral("Bilag nr. 4 ble lagret i mellomtiden og er ikke slettet.|Listen er oppdatert."));
    QStringList saved = m_before;
    saved[3] = QStringLiteral("4:p4");
    EXPECT_EQ(numbers(), saved);
    EXPECT_EQ(registrations(), 0);
}

// "&Endre" on number 4: the entry form opened on it and its save typed a
// posting over it (the form's write of a change). Before that save, the
// station that reserved the number takes its lock back, or saves its own
// posting: the change is refused with the list's box for that case, and
// the reservation or the saved posting stays as its station left it.
TEST_P(LeftReservationList, AChangeTakesItOverUnderItsLockOrIsRefused)
{
    struct Case {
        const char *name;
        std::function<void(SqlSession &)> meanwhile;
        QString refusal;
        QString shown;       // the text the form's buffer holds afterwards
        QString four;        // number 4 afterwards, "4:<text>"
        int registrations;   // left afterwards
    };
    const Case cases[] = {
        {"lock taken back", [](SqlSession &other) { takeBack(other); }, m_inUse, QStringLiteral("mine"),
         QStringLiteral("4:"), 1},
        {"saved by its station", saveAsItsStation,
         QStringLiteral("Bilag nr. 4 ble lagret i mellomtiden og er ikke endret.|Bilaget vises slik det ble lagret."),
         QStringLiteral("p4"), QStringLiteral("4:p4"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // (a server ends the lock of the case before with its connection a moment later)
        for (int i = 0; i < 100 && mark(4) != Reserved::Left; ++i)
            QThread::msleep(100);
        ASSERT_EQ(mark(4), Reserved::Left) << "each case starts from the left reservation";
        SqlSession other(QStringLiteral("other-station"), region->database().settings(), false);
        ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
        ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::BILAGSNR, 4);
        ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
        t.rec().setText(K_B::TEKST, QStringLiteral("mine"));
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6900"));
        t.rec().setMoney(K_B::DEBET, Money::fromOre(12300));
        c.meanwhile(other);
        region->dialogs().expectMessage(c.refusal, 1, QStringLiteral("Advarsel!"));
        EXPECT_EQ(writePosting(RelationManager::Write::Update, true), Level::Failed);
        EXPECT_EQ(t.rec().text(K_B::TEKST), c.shown) << "the typed values stay, or the saved posting is shown";
        rm(TableId::Kassebok).close();
        ThreadContext::current().clearError();
        ThreadContext::current().session().reset();
        EXPECT_TRUE(region->dialogs().failures().isEmpty())
            << region->dialogs().failures().join(QLatin1Char('\n')).toStdString();
        QStringList expected = m_before;
        expected[3] = c.four;
        EXPECT_EQ(numbers(), expected);
        EXPECT_EQ(registrations(), c.registrations);
    }
}

// A station killed during that delete (the same write as the list's)
// leaves the period, the row and its registration as before, or the
// period renumbered without them: never the row gone with a gap, nor a
// registration without its row.
TEST_P(LeftReservationList, TheDeleteTheRegistrationAndTheRenumberingGoTogether)
{
    const char *points[] = {"posting.deleted", "renumber.shifted", "renumber.flipped", "balance.written",
                            "posting.committed"};
    for (const char *at : points) {
        SCOPED_TRACE(at);
        std::unique_ptr<QProcess> station = start(QStringLiteral("delete"), QString::fromLatin1(at));
        ASSERT_TRUE(TestSupport::processEnded(*station, QStringLiteral("the station killed at its crash point"), 30000));
        EXPECT_EQ(station->exitStatus(), QProcess::CrashExit)
            << "the point was never reached: " << station->readAll().toStdString();
        ThreadContext::current().session().reset();
        if (QByteArray(at) == "posting.committed") {
            EXPECT_EQ(numbers(), m_after);
            EXPECT_EQ(balances(), (QStringList{"1:900,00", "2:800,00", "3:700,00", "4:500,00", "5:550,00"}));
            EXPECT_EQ(registrations(), 0);
        } else {
            EXPECT_EQ(numbers(), m_before);
            for (int i = 0; i < 100 && mark(4) != Reserved::Left; ++i)
                QThread::msleep(100);
            EXPECT_EQ(mark(4), Reserved::Left);
            EXPECT_EQ(registrations(), 1);
        }
        ThreadContext::current().session().reset();
    }
}

PV_ON_BOTH_DATABASES(LeftReservationList);

// A station of LeftReservationList; does nothing unless started so.
// "reserve": primes a new posting of period 1 as "&Ny" does, says so and
// waits to be killed. "delete": deletes number 4 as the list's "&Slette"
// does (killed at its crash point).
TEST(LeftReservationStation, Run)
{
    const QString role = qEnvironmentVariable("PV_LEFT_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const QDir dir(qEnvironmentVariable("PV_LEFT_DIR"));
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_LEFT_"), dialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    if (role == QLatin1String("reserve")) {
        Record datasett(&tableDef(TableId::Datasett));
        datasett.clear();
        datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        ASSERT_TRUE(PrimeNewPosting(Aar, 1, false, datasett));
        ASSERT_EQ(t.rec().num(K_B::BILAGSNR), 4);
        QFile f(dir.filePath(QStringLiteral("reserved")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // killed here; ends by itself should the test be gone
        (void)TestSupport::fileAppeared(dir.filePath(QStringLiteral("never")), QStringLiteral("the end of the test"), nullptr, 30000);
        return;
    }
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::BILAGSNR, 4);
    ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
    deleteLeftReservation();
}
} // namespace
