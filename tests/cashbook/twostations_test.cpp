// Two stations, each a process of its own, on one period. The editing
// station reads a posting, waits while the other station writes the
// period, then changes the posting's cash amount and saves as the entry
// form does: a refused save is tried again with only its own change applied
// onto the row as it is now. Neither station's change may be lost, no
// number may be duplicated and every running balance must be right.
#include "cashbook/postingwrite.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "periods/periodbalance.h"
#include "platform/table/tableerror.h"
#include "stationperiod.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {
using StationPeriod::Aar;
constexpr qint64 NewAmount = 500;

class TwoStationProcesses : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    std::unique_ptr<QProcess> start(const QString &role, int nr)
    {
        return TestSupport::startWorker(QStringLiteral("TwoStationWorker.Run"), region->database().settings(),
                                        QStringLiteral("PV_TWO_"),
                                        {{QStringLiteral("PV_TWO_ROLE"), role},
                                         {QStringLiteral("PV_TWO_NR"), QString::number(nr)},
                                         {QStringLiteral("PV_TWO_DIR"), m_dir.path()}});
    }

    QTemporaryDir m_dir;
};

TEST_P(TwoStationProcesses, NeitherStationsChangeIsLost)
{
    struct Case {
        const char *what;
        const char *first;   // what the other station does, to posting firstNr
        int firstNr;
        int editedNr;        // the posting the editing station has open
        int attempts;        // saves the editing station needs
        QStringList after;
    };
    const Case cases[] = {
        {"the text changed by the other station", "text", 2, 2, 2,
         {"1:p1:1000", "2:fra stasjon 1:500", "3:p3:3000", "4:p4:4000", "5:p5:5000", "6:p6:6000"}},
        {"an earlier posting's amount changed, every later balance with it", "amount", 1, 4, 1,
         {"1:p1:1500", "2:p2:2000", "3:p3:3000", "4:p4:500", "5:p5:5000", "6:p6:6000"}},
        {"an earlier posting deleted and the period renumbered", "delete", 1, 4, 1,
         {"1:p2:2000", "2:p3:3000", "3:p4:500", "4:p5:5000", "5:p6:6000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_dir.filePath(QStringLiteral("read")));
        QFile::remove(m_dir.filePath(QStringLiteral("go")));
        StationPeriod::fill(*region);
        if (HasFatalFailure())
            return;

        std::unique_ptr<QProcess> editor = start(QStringLiteral("edit"), c.editedNr);
        ASSERT_TRUE(TestSupport::fileAppeared(m_dir.filePath(QStringLiteral("read")),
                                              QStringLiteral("the editing station's sign that it read its posting"),
                                              editor.get()));
        std::unique_ptr<QProcess> other = start(QString::fromLatin1(c.first), c.firstNr);
        ASSERT_TRUE(TestSupport::processEnded(*other, QStringLiteral("the other station's write (%1 of posting %2)")
                                                          .arg(QString::fromLatin1(c.first))
                                                          .arg(c.firstNr)));
        EXPECT_EQ(other->exitCode(), 0) << other->readAll().toStdString();
        QFile go(m_dir.filePath(QStringLiteral("go")));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        go.close();
        ASSERT_TRUE(TestSupport::processEnded(*editor, QStringLiteral("the editing station's save")));
        const QByteArray out = editor->readAll();
        EXPECT_EQ(editor->exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QByteArray("saves: ") + QByteArray::number(c.attempts))) << out.toStdString();

        ThreadContext::current().session().reset();
        bool balancesRight = false;
        const QStringList now = StationPeriod::periodState(&balancesRight);
        EXPECT_EQ(now, c.after);
        EXPECT_TRUE(balancesRight) << now.join(u' ').toStdString();
        ThreadContext::current().session().reset();
    }
}

PV_ON_BOTH_DATABASES(TwoStationProcesses);

// A station of TwoStationProcesses; does nothing unless started so.
TEST(TwoStationWorker, Run)
{
    const QString role = qEnvironmentVariable("PV_TWO_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const QDir dir(qEnvironmentVariable("PV_TWO_DIR"));
    TestSupport::CountingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_TWO_"), dialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::BILAGSNR, qEnvironmentVariableIntValue("PV_TWO_NR"));
    ASSERT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);

    if (role == QLatin1String("text")) {
        t.rec().setText(K_B::TEKST, QStringLiteral("fra stasjon 1"));
        ASSERT_EQ(rm(TableId::Kassebok).update(true), Level::Benign);
    } else if (role == QLatin1String("amount")) {
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(1500));
        ASSERT_EQ(rm(TableId::Kassebok).update(true), Level::Benign);
    } else if (role == QLatin1String("delete")) {
        ASSERT_EQ(rm(TableId::Kassebok).deleteRecord(false), Level::Benign);
    } else {
        // The form was opened on the posting; the user types while the
        // other station saves.
        QFile read(dir.filePath(QStringLiteral("read")));
        ASSERT_TRUE(read.open(QIODevice::WriteOnly));
        read.close();
        ASSERT_TRUE(TestSupport::fileAppeared(dir.filePath(QStringLiteral("go")),
                                              QStringLiteral("the test's sign to save")));
        t.rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(NewAmount));
        int saves = 0;
        for (;;) {
            ASSERT_LT(saves, 5) << "the posting could not be saved";
            ++saves;
            const Record base = t.asRead(), mine = t.rec();
            const qint64 id = t.rowId();
            if (rm(TableId::Kassebok).update(true) == Level::Benign)
                break;
            ASSERT_EQ(err(), TableError::RecordChanged) << ThreadContext::current().errorText().toStdString();
            // "Record Update Error" answered Yes
            QVector<int> differing;
            ASSERT_EQ(reapplyChanges(t, id, base, mine, &differing), Reapplied::Ready);
        }
        std::cout << "saves: " << saves << "\n";
    }
}
} // namespace
