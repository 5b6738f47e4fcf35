// Two stations on one period: one deletes postings and renumbers the period
// (as the cash-book list does after a delete) while the other edits the
// texts of the period's postings one by one (as the entry form saves a
// change). No edit may be lost and no number duplicated.
#include "platform/table/guards.h"
#include "cashbook/vouchers.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/tableerror.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {
using TestSupport::RegionContext;


const QString Aar = QStringLiteral("2024");
constexpr int Periode = 1;
constexpr int Postings = 300;    // edited by one station
constexpr int Fillers = 6;       // deleted by the other, one at a time
const QString FillerAccount = QStringLiteral("9999");
const QString Edited = QStringLiteral("redigert");

bool inPeriod(const Record &r) { return Collation::equal(r.text(K_B::AAR), Aar) && r.num(K_B::PERIODE) == Periode; }

// The rows of the period in voucher order: (identity, record).
std::vector<std::pair<qint64, Record>> periodRows(Table &t)
{
    std::vector<std::pair<qint64, Record>> out;
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, Periode);
    t.set(K_B::KASSEBOK_KEY2);
    for (t.next(); !err() && inPeriod(t.rec()); t.next())
        out.emplace_back(t.rowId(), t.rec());
    ThreadContext::current().clearError();
    return out;
}

class RenumberWhileEditing : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    std::unique_ptr<QProcess> start(const QString &role)
    {
        return TestSupport::startWorker(QStringLiteral("StationWorker.Run"), region->database().settings(),
                                        QStringLiteral("PV_STATION_"), {{QStringLiteral("PV_STATION_ROLE"), role}});
    }

};

TEST_P(RenumberWhileEditing, NoEditIsLostAndNoNumberDuplicated)
{
    // 1..306: the postings, with a filler at 25, 75, 125, ...
    Table &t = tbl(TableId::Kassebok);
    std::optional<TransactionGuard> tx(std::in_place, *t.session());
    ASSERT_TRUE(tx->begun());
    int fillers = 0;
    for (int nr = 1; nr <= Postings + Fillers; ++nr) {
        const bool filler = nr >= 25 && (nr - 25) % 50 == 0 && fillers < Fillers;
        fillers += filler;
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, Periode);
        t.rec().setNum(K_B::BILAGSNR, nr);
        t.rec().setText(K_B::HOVEDBOKKONTO, filler ? FillerAccount : QStringLiteral("6800"));
        t.rec().setText(K_B::TEKST, filler ? QStringLiteral("fyll") : QStringLiteral("original %1").arg(nr));
        t.rec().setMoney(K_B::DEBET, Money::fromOre(100));
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    ASSERT_TRUE(tx->commit());
    tx.reset();
    ASSERT_EQ(fillers, Fillers);
    ThreadContext::current().session().reset();   // let the stations at it

    std::unique_ptr<QProcess> editor = start(QStringLiteral("edit"));
    // The renumbering starts once the editing is under way.
    QElapsedTimer clock;
    clock.start();
    auto editedSoFar = [&] {
        int n = 0;
        for (const auto &[id, r] : periodRows(t))
            n += r.text(K_B::TEKST) == Edited;
        return n;
    };
    while (editedSoFar() < 20 && clock.elapsed() < 60000 && editor->state() != QProcess::NotRunning)
        QThread::msleep(20);
    ThreadContext::current().session().reset();
    std::unique_ptr<QProcess> renumberer = start(QStringLiteral("renumber"));
    ASSERT_TRUE(TestSupport::processEnded(*renumberer, QStringLiteral("the renumbering station"), 240000));
    const bool editorStillRunning = editor->state() != QProcess::NotRunning;
    ASSERT_TRUE(TestSupport::processEnded(*editor, QStringLiteral("the editing station"), 240000));
    const QByteArray renumberOut = renumberer->readAll(), editOut = editor->readAll();
    EXPECT_EQ(renumberer->exitCode(), 0) << renumberOut.toStdString();
    EXPECT_EQ(editor->exitCode(), 0) << editOut.toStdString();
    EXPECT_TRUE(editorStillRunning) << "the renumbering ran while the postings were being edited";
    for (const QByteArray &out : {renumberOut, editOut})
        for (const QByteArray &line : out.split('\n'))
            if (line.contains("station:"))
                std::cout << "[          ] " << line.toStdString() << "\n";

    // Every edit is there, every filler gone, the numbers 1..300 once each.
    ThreadContext::current().session().reset();
    const auto rows = periodRows(t);
    ASSERT_EQ(int(rows.size()), Postings);
    QStringList lost;
    for (int i = 0; i < Postings; ++i) {
        const Record &r = rows[size_t(i)].second;
        EXPECT_EQ(r.num(K_B::BILAGSNR), i + 1);
        EXPECT_EQ(r.text(K_B::HOVEDBOKKONTO), QStringLiteral("6800"));
        if (r.text(K_B::TEKST) != Edited)
            lost << QString::number(r.num(K_B::BILAGSNR));
    }
    EXPECT_TRUE(lost.isEmpty()) << "edits lost at " << lost.join(u',').toStdString();
}

PV_ON_BOTH_DATABASES(RenumberWhileEditing);

// The two stations of RenumberWhileEditing, each started as a process of
// its own; it does nothing unless started so.
TEST(StationWorker, Run)
{
    const QString role = qEnvironmentVariable("PV_STATION_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_STATION_"), dialogs);
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    int retries = 0;

    if (role == QLatin1String("edit")) {
        // Each posting as the entry form changes it: read, change the text,
        // write back through the manager, which refuses a row changed by
        // another station since it was read; then read again and retry.
        std::vector<qint64> ids;
        for (const auto &[id, r] : periodRows(t))
            if (r.text(K_B::HOVEDBOKKONTO) != FillerAccount)
                ids.push_back(id);
        ASSERT_EQ(int(ids.size()), Postings);
        for (qint64 id : ids) {
            for (int attempt = 0;; ++attempt) {
                ASSERT_LT(attempt, 200) << "posting " << id << " could not be saved";
                t.getById(id);
                ASSERT_EQ(err(), 0) << "posting " << id << " is gone";
                t.rec().setText(K_B::TEKST, Edited);
                if (rm(TableId::Kassebok).update(true) == Level::Benign)
                    break;
                ++retries;
            }
            QThread::msleep(5);
        }
    } else {
        // Deletes the fillers one by one, each followed by the renumbering.
        for (int cycle = 0; cycle < Fillers; ++cycle) {
            qint64 fillerId = 0;
            int fillerNumber = 0;
            for (const auto &[id, r] : periodRows(t))
                if (r.text(K_B::HOVEDBOKKONTO) == FillerAccount) {
                    fillerId = id;
                    fillerNumber = int(r.num(K_B::BILAGSNR));
                    break;
                }
            ASSERT_NE(fillerId, 0) << "cycle " << cycle;
            for (int attempt = 0;; ++attempt) {
                ASSERT_LT(attempt, 200) << "the filler could not be deleted";
                t.getById(fillerId);
                ASSERT_EQ(err(), 0);
                if (rm(TableId::Kassebok).deleteRecord(false) == Level::Benign)
                    break;
                ++retries;
            }
            for (int attempt = 0; !KontrollerBilagsnummer({Aar, Periode, fillerNumber}, false); ++attempt) {
                ASSERT_LT(attempt, 200) << "the period could not be renumbered";
                ++retries;
            }
        }
    }
    std::cout << role.toStdString() << " station: " << retries << " retries, " << dialogs.captions.size()
              << " messages\n";
}
} // namespace
