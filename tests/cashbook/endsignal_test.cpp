// The desktop ends the program (logout, shutdown: SIGTERM, or SIGHUP from a
// closed terminal) while the cash-book list is open and a new posting is
// being typed into its entry form. The program must end as after the menu's
// exit: the form cancelled and its reserved number given back, every window
// and connection closed (SQLite's write-ahead log checkpointed and removed),
// the posting saved before kept in the database file itself.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/programstart.h"
#include "app/windowdatasett.h"
#include "cashbook/cashbookprocs.h"
#include "cashbook/posting.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/window/windowcontroller.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {
const QString Aar = QStringLiteral("2024");

class EndSignal : public TestSupport::RegionTestWith<TableId::Kassebok, TableId::Periode> {
protected:
    void SetUp() override
    {
        m_outer = ThreadContext::currentOrNull();
        RegionTestWith::SetUp();
    }
    // This process lets go of the database, so that the station's own
    // connection is the last one and its close-down is what empties the
    // write-ahead log.
    void letGo()
    {
        region->context().session().reset();
        if (m_outer)
            m_outer->session().reset();
    }
    // The postings of the period, by text ("" for a reservation).
    QStringList postings()
    {
        auto t = TestSupport::direct(TableId::Kassebok);
        QStringList out;
        t->set(K_B::KASSEBOK_KEY3, false);
        while (t->next(), !ThreadContext::current().hasError())
            out << t->rec().text(K_B::TEKST).trimmed();
        ThreadContext::current().clearError();
        return out;
    }
    QTemporaryDir m_dir;
    ThreadContext *m_outer = nullptr;
};

TEST_P(EndSignal, EndsLikeTheMenusExitWithTheFormOpen)
{
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        QString error;
        ASSERT_TRUE(region->database().exec(QStringLiteral("DELETE FROM \"%1\"").arg(TableNames::sqlName(TableId::Kassebok)), &error));
        ASSERT_TRUE(region->database().exec(QStringLiteral("DELETE FROM \"%1\"").arg(TableNames::sqlName(TableId::Periode)), &error));
        for (const char *name : {"ready", "ended"})
            QFile::remove(m_dir.filePath(QLatin1String(name)));
        {
            auto p = TestSupport::direct(TableId::Periode);
            p->rec().clear();
            p->rec().setText(PER::AAR, Aar);
            p->rec().setNum(PER::PERIODE, 1);
            p->add();
            ASSERT_EQ(err(), 0);
        }
        letGo();

        std::unique_ptr<QProcess> started = TestSupport::startWorker(
            QStringLiteral("EndSignalWorker.Run"), region->database().settings(), QStringLiteral("PV_END_"),
            {{QStringLiteral("PV_END_DIR"), m_dir.path()}});
        QProcess &worker = *started;
        ASSERT_TRUE(TestSupport::fileAppeared(m_dir.filePath(QStringLiteral("ready")),
                                              QStringLiteral("the station's sign that its form is open"), &worker));
        EXPECT_EQ(postings(), (QStringList{QStringLiteral("lagret"), QString()}))
            << "the saved posting and the open form's reservation";
        letGo();

        ::kill(pid_t(worker.processId()), signal);
        ASSERT_TRUE(TestSupport::processEnded(worker, QStringLiteral("the station told to end by the signal")));
        const QByteArray output = worker.readAll();
        EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit) << "killed by the signal\n" << output.toStdString();
        EXPECT_EQ(worker.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("ended")))) << "the windows did not end";
        const bool sqlite = region->database().kind() == TestSupport::FreshDatabase::Kind::Sqlite;
        const QString file = sqlite ? region->database().settings().sqliteFile() : QString();
        if (!file.isEmpty()) {
            EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal"))) << "the write-ahead log was left behind";
        }

        EXPECT_EQ(postings(), QStringList{QStringLiteral("lagret")}) << "the reservation was given back";
        letGo();
        if (!file.isEmpty()) {
            const QString copy = m_dir.filePath(QStringLiteral("alone.db"));
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(file, copy));
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("endSignalCopy"));
                db.setDatabaseName(copy);
                ASSERT_TRUE(db.open());
                QSqlQuery q(db);
                ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE \"TEKST\" LIKE 'lagret'")
                                       .arg(TableNames::sqlName(TableId::Kassebok))))
                    << q.lastError().text().toStdString();
                ASSERT_TRUE(q.next());
                EXPECT_EQ(q.value(0).toInt(), 1) << "the saved posting is in the database file";
            }
            QSqlDatabase::removeDatabase(QStringLiteral("endSignalCopy"));
        }
    }
}

PV_ON_BOTH_DATABASES(EndSignal);

// The station: the real cash-book list on a context of its own, a posting
// saved through it, then "&Ny" pressed and the form left open with its
// number reserved, in the program's own event loop until the signal ends
// it.
TEST(EndSignalWorker, Run)
{
    const QString dirPath = qEnvironmentVariable("PV_END_DIR");
    if (dirPath.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const QDir dir(dirPath);
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_END_"), dialogs);
    Record d(&tableDef(TableId::Datasett));
    d.setText(DAT::DATASETT, QStringLiteral("Testkasse"));
    d.setText(DAT::DATAFILE, QStringLiteral("T1"));
    d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
    WindowDatasett::setCurrent(d);
    rec(TableId::Innstillinger).clear();
    rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, QStringLiteral("12"));
    glo().IDENT = QStringLiteral("SYSTEM");
    glo().AAR = Aar;
    glo().PERIODE = 1;
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    Procedures::resetToDefaults();
    installCashbookProcedures();
    ProgramStart::installEndSignals();

    QPointer<WindowController> list = Procedures::start(Procedure::BrowKassebok);
    ASSERT_NE(list.data(), nullptr);
    {
        ContextScope scope(*list->context());
        Record &r = rec(TableId::Kassebok);
        r.clear();
        r.setText(K_B::AAR, Aar);
        r.setNum(K_B::PERIODE, 1);
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
        r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        r.setText(K_B::TEKST, QStringLiteral("lagret"));
        r.setMoney(K_B::DEBET, Money::fromOre(4200));
        syncCashAmounts(r);
        ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign);
    }

    // "&Ny" on the list; once the form runs with its number reserved the
    // test is told, and the signal may come.
    bool told = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (told)
            return;
        for (WindowController *w : WindowController::running()) {
            if (w->procedureName() != QLatin1String("FormKasseBok"))
                continue;
            ContextScope scope(*w->context());
            if (!fm(TableId::Kassebok).reserved())
                continue;
            QFile ready(dir.filePath(QStringLiteral("ready")));
            told = ready.open(QIODevice::WriteOnly);
        }
    });
    watch.start(20);
    QTimer::singleShot(0, [&] { list->post(WindowEvent::Accepted, list->control<QPushButton>(QStringLiteral("ny"))); });

    QElapsedTimer clock;
    clock.start();
    while (!WindowController::running().empty() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    watch.stop();
    ASSERT_TRUE(WindowController::running().empty()) << "the windows did not end";
    EXPECT_TRUE(told);
    WindowController::closeDownAll();
    ProgramStart::setDictionaryHooks({}, {});
    Procedures::resetToDefaults();
    WindowDatasett::reset();
    QFile ended(dir.filePath(QStringLiteral("ended")));
    EXPECT_TRUE(ended.open(QIODevice::WriteOnly));
}

}
