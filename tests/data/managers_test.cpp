// The table managers over a real region database, on SQLite and on the
// PostgreSQL server: automatic voucher numbers, cascades in one
// transaction, the change check and the error paths.
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "support/scripteddialogs.h"
#include "platform/errormanager.h"
#include "platform/table/schema.h"
#include "platform/table/tableerror.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString errText() { return ThreadContext::current().errorText(); }

class Managers : public TestSupport::RegionTest {
protected:
    // A posting added directly, as batch code would.
    void addPosting(const QString &aar, int periode, int bilag, const QString &konto = QStringLiteral("4000"))
    {
        Table &t = tbl(TableId::Kassebok);
        ensureOpen(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, aar);
        t.rec().setNum(K_B::PERIODE, periode);
        t.rec().setNum(K_B::BILAGSNR, bilag);
        t.rec().setText(K_B::HOVEDBOKKONTO, konto);
        t.add();
        ASSERT_EQ(err(), 0) << errText().toStdString();
    }

    // Batch code's direct operations need the table opened for real; the
    // window (here the test) has counted it open through its managers.
    void ensureOpen(TableId id)
    {
        if (!fm(id).openedForReal()) {
            ASSERT_EQ(fm(id).useFile(), Level::Benign) << errText().toStdString();
        }
    }

    qint64 countWhere(TableId id, const std::function<bool(const Record &)> &pred)
    {
        ensureOpen(id);
        Table &t = tbl(id);
        const Record saved = t.rec();
        qint64 n = 0;
        t.set(0, false);
        for (t.next(); !err(); t.next())
            if (pred(t.rec()))
                ++n;
        t.rec() = saved;
        return n;
    }

    // Reserves the next voucher number of a year, as "Ny" does.
    int reserve(const QString &aar, int periode)
    {
        Record &r = rec(TableId::Kassebok);
        r.clear();
        r.setText(K_B::AAR, aar);
        r.setNum(K_B::PERIODE, periode);
        EXPECT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign) << errText().toStdString();
        return int(r.num(K_B::BILAGSNR));
    }

    ScriptedDialogs &script() { return region->dialogs(); }
};

TEST_P(Managers, VoucherNumbersRunPerYearAcrossPeriods)
{
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    EXPECT_EQ(reserve(QStringLiteral("2024"), 1), 1) << "the first posting of a year gets 1";
    fm(TableId::Kassebok).forgetReservation();
    for (int b = 2; b <= 7; ++b)
        addPosting(QStringLiteral("2024"), b % 3 + 1, b);
    EXPECT_EQ(reserve(QStringLiteral("2024"), 12), 8) << "whatever their periods";
    fm(TableId::Kassebok).forgetReservation();
    EXPECT_EQ(reserve(QStringLiteral("2025"), 1), 1) << "the next year starts again at 1";
    fm(TableId::Kassebok).forgetReservation();
    EXPECT_EQ(reserve(QStringLiteral("2023"), 12), 1) << "the year before has none";
}

TEST_P(Managers, AReservationHoldsTheKeysUntilTheInsertCompletesIt)
{
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    Record &r = rec(TableId::Kassebok);
    r.clear();
    r.setText(K_B::AAR, QStringLiteral("2024"));
    r.setNum(K_B::PERIODE, 4);
    r.setText(K_B::TEKST, QStringLiteral("Kopiert tekst"));
    r.setMoney(K_B::DEBET, Money::fromOre(12345));
    ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign);
    EXPECT_EQ(r.num(K_B::BILAGSNR), 1);
    EXPECT_EQ(r.text(K_B::TEKST), QStringLiteral("Kopiert tekst")) << "the buffer keeps what the caller put in it";

    // The reserving row in the database holds the key fields and zero amounts.
    {
        ThreadContext other(6);
        ContextScope scope(other);
        Table t(tableDef(TableId::Kassebok));
        t.setNameSource(&TableNames::sqlName(TableId::Kassebok));
        t.open();
        t.set(0, false);
        t.next();
        ASSERT_EQ(err(), 0);
        EXPECT_EQ(t.rec().num(K_B::BILAGSNR), 1);
        EXPECT_EQ(t.rec().text(K_B::TEKST), QString());
        EXPECT_EQ(t.rec().money(K_B::DEBET).ore(), 0);
        t.close();
    }

    ASSERT_EQ(rm(TableId::Kassebok).insert(), Level::Benign) << errText().toStdString();
    EXPECT_EQ(countWhere(TableId::Kassebok, [](const Record &) { return true; }), 1) << "written over the reserved row";
    EXPECT_EQ(countWhere(TableId::Kassebok, [](const Record &x) { return x.money(K_B::DEBET).ore() == 12345; }), 1);
}

TEST_P(Managers, LeavingANewPostingUnsavedFreesItsNumber)
{
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    addPosting(QStringLiteral("2024"), 1, 1);
    EXPECT_EQ(reserve(QStringLiteral("2024"), 1), 2);
    ASSERT_EQ(rm(TableId::Kassebok).cancelAutoInc(), Level::Benign);
    EXPECT_FALSE(fm(TableId::Kassebok).reserved());
    EXPECT_EQ(countWhere(TableId::Kassebok, [](const Record &) { return true; }), 1);
    EXPECT_EQ(reserve(QStringLiteral("2024"), 1), 2) << "the number is given out again";
}

TEST_P(Managers, AVoucherNumberBeyondTheFieldIsRefusedNotWrapped)
{
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    addPosting(QStringLiteral("2024"), 1, 32767);
    script().expectMessageContaining(QStringLiteral("Value Out Of Range"), 1, QStringLiteral("Record Insert Error"));
    Record &r = rec(TableId::Kassebok);
    r.clear();
    r.setText(K_B::AAR, QStringLiteral("2024"));
    r.setNum(K_B::PERIODE, 1);
    EXPECT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Failed);
    EXPECT_FALSE(fm(TableId::Kassebok).reserved());
    EXPECT_EQ(countWhere(TableId::Kassebok, [](const Record &) { return true; }), 1);
}


class PeriodCascade : public Managers {
protected:
    void SetUp() override
    {
        Managers::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(rm(TableId::Periode).open(), Level::Benign);
        for (int p : {3, 4}) {
            Record &per = rec(TableId::Periode);
            per.clear();
            per.setText(PER::AAR, QStringLiteral("2024"));
            per.setNum(PER::PERIODE, p);
            ASSERT_EQ(rm(TableId::Periode).insert(), Level::Benign) << errText().toStdString();
            Record &tel = rec(TableId::Telleliste);
            tel.clear();
            tel.setText(TEL::AAR, QStringLiteral("2024"));
            tel.setNum(TEL::PERIODE, p);
            ensureOpen(TableId::Telleliste);
            tbl(TableId::Telleliste).add();
            ASSERT_EQ(err(), 0);
            for (int b = 1; b <= 3; ++b)
                addPosting(QStringLiteral("2024"), p, p * 10 + b);
            for (const char *konto : {"4000", "5000"}) {
                Record &sam = rec(TableId::Sammendrag);
                sam.clear();
                sam.setText(SAM::AAR, QStringLiteral("2024"));
                sam.setNum(SAM::PERIODE, p);
                sam.setText(SAM::HOVEDBOKKONTO, QString::fromLatin1(konto));
                ensureOpen(TableId::Sammendrag);
                tbl(TableId::Sammendrag).add();
                ASSERT_EQ(err(), 0);
            }
        }
    }

    qint64 rowsOf(TableId id, int periode, const QString &aar = QStringLiteral("2024"))
    {
        const int aarField = 0, perField = 1;   // every child table starts with year and period
        return countWhere(id, [&](const Record &r) { return r.text(aarField) == aar && r.num(perField) == periode; });
    }

    bool positionPeriod(int p)
    {
        Record &per = rec(TableId::Periode);
        per.clear();
        per.setText(PER::AAR, QStringLiteral("2024"));
        per.setNum(PER::PERIODE, p);
        return fm(TableId::Periode).tryFetch(PER::PERIODE_KEY) == Level::Benign;
    }
};

TEST_P(PeriodCascade, DeletingAPeriodRemovesItsRows)
{
    ASSERT_TRUE(positionPeriod(3));
    ASSERT_EQ(rm(TableId::Periode).deleteRecord(false), Level::Benign) << errText().toStdString();
    for (TableId child : {TableId::Telleliste, TableId::Kassebok, TableId::Sammendrag}) {
        EXPECT_EQ(rowsOf(child, 3), 0) << tableLabel(child).toStdString();
        EXPECT_GT(rowsOf(child, 4), 0) << "the next period keeps its rows: " << tableLabel(child).toStdString();
    }
    EXPECT_FALSE(positionPeriod(3));
    EXPECT_TRUE(positionPeriod(4));
}

TEST_P(PeriodCascade, AFailingChildDeleteLeavesEverything)
{
    QString error;
    ASSERT_TRUE(region->database().failWrites(TableNames::sqlName(TableId::Sammendrag), QStringLiteral("DELETE"),
                                 QStringLiteral("1 = 1"), &error))
        << error.toStdString();
    ASSERT_TRUE(positionPeriod(3));
    // Batch work is asked Yes or No; No gives up.
    script().expectMessage(QStringLiteral("An error was experienced deleting this record. Do you want to try to delete it again?"),
                           2, QStringLiteral("Record Delete Error"));
    EXPECT_EQ(rm(TableId::Periode).deleteRecord(false), Level::Failed);
    ASSERT_FALSE(script().shown().empty());
    EXPECT_EQ(script().shown().back().buttons, QStringLiteral("&Yes|&No"));
    for (TableId child : {TableId::Telleliste, TableId::Kassebok, TableId::Sammendrag})
        EXPECT_GT(rowsOf(child, 3), 0) << "nothing at all is deleted: " << tableLabel(child).toStdString();
    EXPECT_TRUE(positionPeriod(3));

    // From a form the same question offers Cancel as well.
    script().expectMessage(QStringLiteral("An error was experienced deleting this record. Do you want to try to delete it again?"),
                           3, QStringLiteral("Record Delete Error"));
    EXPECT_EQ(rm(TableId::Periode).deleteRecord(false, true), Level::Cancel) << "Cancel keeps the form open";
    EXPECT_EQ(script().shown().back().buttons, QStringLiteral("&Yes|&No|&Cancel"));
}

TEST_P(PeriodCascade, ChangingAPeriodsYearMovesItsRows)
{
    ASSERT_TRUE(positionPeriod(3));
    rec(TableId::Periode).setText(PER::AAR, QStringLiteral("2025"));
    ASSERT_EQ(rm(TableId::Periode).update(), Level::Benign) << errText().toStdString();
    for (TableId child : {TableId::Telleliste, TableId::Kassebok, TableId::Sammendrag}) {
        EXPECT_EQ(rowsOf(child, 3), 0) << tableLabel(child).toStdString();
        EXPECT_EQ(rowsOf(child, 3, QStringLiteral("2025")), child == TableId::Telleliste ? 1 : (child == TableId::Kassebok ? 3 : 2))
            << tableLabel(child).toStdString();
        EXPECT_GT(rowsOf(child, 4), 0);
    }
}

TEST_P(Managers, UsersCascadeToTheirRights)
{
    ASSERT_EQ(rm(TableId::Saksbehandler).open(), Level::Benign);
    for (const char *ident : {"ola", "kari"}) {
        Record &u = rec(TableId::Saksbehandler);
        u.clear();
        u.setText(SBH::IDENT, QString::fromLatin1(ident));
        ASSERT_EQ(rm(TableId::Saksbehandler).insert(), Level::Benign);
        for (const char *tabell : {"Alle", "Kassebok"}) {
            Record &r = rec(TableId::Rettigheter);
            r.clear();
            r.setText(RET::IDENT, QString::fromLatin1(ident));
            r.setText(RET::TABELL, QString::fromLatin1(tabell));
            r.setNum(RET::KLASSE, 2);
            ensureOpen(TableId::Rettigheter);
            tbl(TableId::Rettigheter).add();
            ASSERT_EQ(err(), 0);
        }
    }
    auto rightsOf = [&](const QString &ident) {
        return countWhere(TableId::Rettigheter, [&](const Record &r) { return r.text(RET::IDENT) == ident; });
    };
    auto fetchUser = [&](const QString &ident) {
        rec(TableId::Saksbehandler).clear();
        rec(TableId::Saksbehandler).setText(SBH::IDENT, ident);
        return fm(TableId::Saksbehandler).tryFetch(SBH::SAKSBEH_KEY) == Level::Benign;
    };

    // A change of case alone is no change of the linking value.
    ASSERT_TRUE(fetchUser(QStringLiteral("ola")));
    rec(TableId::Saksbehandler).setText(SBH::IDENT, QStringLiteral("OLA"));
    ASSERT_EQ(rm(TableId::Saksbehandler).update(), Level::Benign) << errText().toStdString();
    EXPECT_EQ(rightsOf(QStringLiteral("ola")), 2) << "the rights rows are not rewritten";

    ASSERT_TRUE(fetchUser(QStringLiteral("ola")));
    rec(TableId::Saksbehandler).setText(SBH::IDENT, QStringLiteral("nordmann"));
    ASSERT_EQ(rm(TableId::Saksbehandler).update(), Level::Benign) << errText().toStdString();
    EXPECT_EQ(rightsOf(QStringLiteral("ola")), 0);
    EXPECT_EQ(rightsOf(QStringLiteral("nordmann")), 2);

    ASSERT_TRUE(fetchUser(QStringLiteral("kari")));
    script().expectMessage(QStringLiteral("Are you sure you want to delete the highlighted record?"), 1,
                           QStringLiteral("Confirm Delete"));
    ASSERT_EQ(rm(TableId::Saksbehandler).deleteRecord(true), Level::Benign);
    EXPECT_EQ(rightsOf(QStringLiteral("kari")), 0);
    EXPECT_EQ(rightsOf(QStringLiteral("nordmann")), 2);
}

TEST_P(Managers, AChangeByAnotherContextIsNotOverwritten)
{
    ASSERT_EQ(rm(TableId::Kappost).open(), Level::Benign);
    Record &k = rec(TableId::Kappost);
    k.clear();
    k.setText(KAP::KAPPOST, QStringLiteral("010101"));
    k.setText(KAP::TEKST, QStringLiteral("Første"));
    ASSERT_EQ(rm(TableId::Kappost).insert(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kappost).tryFetch(KAP::KAPPOST_KEY), Level::Benign);

    {
        ThreadContext other(6);
        ContextScope scope(other);
        DictionaryStart(other);
        ASSERT_EQ(rm(TableId::Kappost).open(), Level::Benign);
        rec(TableId::Kappost).setText(KAP::KAPPOST, QStringLiteral("010101"));
        ASSERT_EQ(fm(TableId::Kappost).tryFetch(KAP::KAPPOST_KEY), Level::Benign);
        rec(TableId::Kappost).setText(KAP::TEKST, QStringLiteral("Endret et annet sted"));
        ASSERT_EQ(rm(TableId::Kappost).update(), Level::Benign);
        rm(TableId::Kappost).close();
        DictionaryKill(other);
    }

    k.setText(KAP::TEKST, QStringLiteral("Min endring"));
    script().expectMessage(QStringLiteral("This record was changed by another station."), 1,
                           QStringLiteral("Record Was Not Updated"));
    EXPECT_EQ(rm(TableId::Kappost).update(), Level::Failed);
    EXPECT_EQ(k.text(KAP::TEKST), QStringLiteral("Endret et annet sted")) << "the buffer holds the database's row again";
    ASSERT_EQ(fm(TableId::Kappost).tryFetch(KAP::KAPPOST_KEY), Level::Benign);
    EXPECT_EQ(k.text(KAP::TEKST), QStringLiteral("Endret et annet sted"));
}

TEST_P(Managers, ADuplicateKeyOnUpdateNamesTheKey)
{
    ASSERT_EQ(rm(TableId::Kappost).open(), Level::Benign);
    for (const char *code : {"010101", "020202"}) {
        rec(TableId::Kappost).clear();
        rec(TableId::Kappost).setText(KAP::KAPPOST, QString::fromLatin1(code));
        ASSERT_EQ(rm(TableId::Kappost).insert(), Level::Benign);
    }
    rec(TableId::Kappost).setText(KAP::KAPPOST, QStringLiteral("010101"));
    ASSERT_EQ(fm(TableId::Kappost).tryFetch(KAP::KAPPOST_KEY), Level::Benign);
    rec(TableId::Kappost).setText(KAP::KAPPOST, QStringLiteral("020202"));
    script().expectMessage(QStringLiteral("Adding this record creates a duplicate entry for the key: Kap:Kappost_Key"), 1,
                           QStringLiteral("Duplicate Key Error"));
    EXPECT_EQ(rm(TableId::Kappost).update(), Level::Failed);
    EXPECT_EQ(rec(TableId::Kappost).text(KAP::KAPPOST), QStringLiteral("010101")) << "the database's row again";
}

TEST_P(Managers, AMissingTableIsAFileAccessError)
{
    TableNames::sqlName(TableId::Kassebok) = QStringLiteral("Finnes_ikke_Kassebok");
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign) << "opening only counts";
    script().expectMessageContaining(QStringLiteral("could not be opened"), 1, QStringLiteral("File Access Error"));
    rec(TableId::Kassebok).clear();
    EXPECT_THROW(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY1), FatalError);
}

TEST_P(Managers, UsingATableThatWasNotOpenedIsAnError)
{
    script().expectMessageContaining(QStringLiteral("before it was opened"), 1);
    EXPECT_THROW(fm(TableId::Kappost).tryFetch(KAP::KAPPOST_KEY), FatalError);
}

TEST_P(Managers, SharedTablesCountOpensAcrossContexts)
{
    ASSERT_EQ(fm(TableId::Datasett).open(true), Level::Benign);
    {
        ThreadContext other(6);
        ContextScope scope(other);
        DictionaryStart(other);
        ASSERT_EQ(fm(TableId::Datasett).open(), Level::Benign);
        EXPECT_EQ(fm(TableId::Datasett).openCount(), 2);
        fm(TableId::Datasett).close();
        DictionaryKill(other);
    }
    EXPECT_TRUE(sharedTable(TableId::Datasett).isOpen()) << "a close in one context never closes it under another";
    EXPECT_EQ(fm(TableId::Datasett).openCount(), 1);
}

// Two processes reserve voucher numbers in one year at the same time.
TEST_P(Managers, TwoStationsNeverDrawTheSameNumber)
{
    const int perWorker = 2000;
    ThreadContext::current().session().reset();   // let the workers at it
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 1; w <= 2; ++w) {
        workers.push_back(TestSupport::startWorker(QStringLiteral("ReserveWorker.Run"), region->database().settings(),
                                                   QStringLiteral("PV_WORKER_"),
                                                   {{QStringLiteral("PV_WORKER_PERIOD"), QString::number(w)},
                                                    {QStringLiteral("PV_WORKER_COUNT"), QString::number(perWorker)}}));
    }
    for (auto &p : workers) {
        ASSERT_TRUE(TestSupport::processEnded(*p, QStringLiteral("a worker"), 240000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    const qint64 ms = clock.elapsed();
    QSet<qint64> numbers;
    qint64 rows = 0;
    Table &t = tbl(TableId::Kassebok);
    t.open();
    ASSERT_EQ(err(), 0);
    t.set(0, false);
    for (t.next(); !err(); t.next()) {
        ++rows;
        numbers.insert(t.rec().num(K_B::BILAGSNR));
    }
    t.close();
    EXPECT_EQ(rows, 2 * perWorker);
    EXPECT_EQ(numbers.size(), 2 * perWorker);
    std::cout << "[          ] " << 2 * perWorker << " numbers reserved by two processes in " << ms << " ms\n";
}

PV_ON_BOTH_DATABASES(Managers);
PV_ON_BOTH_DATABASES(PeriodCascade);

// The worker of TwoStationsNeverDrawTheSameNumber, started as a process of
// its own; it does nothing unless started so.
TEST(ReserveWorker, Run)
{
    const QString count = qEnvironmentVariable("PV_WORKER_COUNT");
    if (count.isEmpty())
        GTEST_SKIP() << "runs only as a worker process";
    TestSupport::CountingDialogs yes;
    TestSupport::WorkerRegion region(QStringLiteral("PV_WORKER_"), yes);
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    const int period = qEnvironmentVariableIntValue("PV_WORKER_PERIOD");
    for (int i = 0; i < count.toInt(); ++i) {
        Record &r = rec(TableId::Kassebok);
        r.clear();
        r.setText(K_B::AAR, QStringLiteral("2030"));
        r.setNum(K_B::PERIODE, period);
        ASSERT_EQ(fm(TableId::Kassebok).primeRecord(true), Level::Benign) << errText().toStdString();
        fm(TableId::Kassebok).forgetReservation();
    }
}

} // namespace

namespace {
// The region settings file in the current directory: made when missing; a
// file that is no database is a clear error, never a crash.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        m_ctx = std::make_unique<ThreadContext>(5);
        m_scope = std::make_unique<ContextScope>(*m_ctx);
        DictionaryStart(*m_ctx);
        m_dialogs = std::make_unique<DialogsScope>(m_script);
    }
    void TearDown() override
    {
        EXPECT_TRUE(m_script.failures().isEmpty()) << m_script.failures().join(QLatin1Char('\n')).toStdString();
        while (fm(TableId::Innstillinger).openCount() > 0)
            fm(TableId::Innstillinger).close();
        DictionaryKill(*m_ctx);
        m_dialogs.reset();
        m_scope.reset();
        m_ctx.reset();
        releaseSharedTables();
        QDir::setCurrent(m_old);
    }
    QTemporaryDir m_dir;
    QString m_old;
    std::unique_ptr<ThreadContext> m_ctx;
    std::unique_ptr<ContextScope> m_scope;
    ScriptedDialogs m_script;
    std::unique_ptr<DialogsScope> m_dialogs;
};

TEST_F(SettingsFile, AMissingFileIsCreatedEmpty)
{
    ASSERT_EQ(rm(TableId::Innstillinger).open(), Level::Benign);
    rec(TableId::Innstillinger).setText(INN::REGION_NR, QStringLiteral("QX"));
    EXPECT_EQ(fm(TableId::Innstillinger).tryFetch(INN::INNSTILLINGER_KEY), Level::Failed) << "no region yet";
    EXPECT_TRUE(QFile::exists(QStringLiteral("Innstillinger.zrb")));
}

TEST_F(SettingsFile, AFileThatIsNoDatabaseIsReported)
{
    QFile f(QStringLiteral("Innstillinger.zrb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("regioner: QX\n");
    f.close();
    ASSERT_EQ(rm(TableId::Innstillinger).open(), Level::Benign);
    m_script.expectMessageContaining(QStringLiteral("Innstillinger"), 1);
    EXPECT_EQ(fm(TableId::Innstillinger).tryFetch(INN::INNSTILLINGER_KEY), Level::Notify);
    ASSERT_FALSE(m_script.shown().empty());
    EXPECT_NE(m_script.shown().back().caption, QStringLiteral("File Access Error")) << "not fatal";
}
} // namespace
