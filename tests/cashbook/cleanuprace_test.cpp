// Stations of one machine save new postings as the entry form does ("&Ny"
// reserves the number, OK writes the posting over it and removes the
// registration) while other stations of the same machine run the clean-up
// of reservations left behind over and over, as a start or a connection
// that comes back runs it: one as the program does, one that takes every
// registration of the machine for one that may have been left (as it
// does for those of earlier versions), so that only the registration's
// lock and the clean-up's transaction protect the saves. Every posting a
// station saved must be in the table afterwards, once, and the clean-up
// must have removed nothing: no reservation was ever left behind. PV_RACE_SAVES sets how many postings
// each of the six posting stations saves (default 850).
#include "cashbook/posting.h"
#include "cashbook/postingwrite.h"
#include "platform/table/reservations.h"
#include "stationperiod.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {
using StationPeriod::Aar;
constexpr int Posters = 6;
// However slow the machine, the stations stop after this long.
constexpr int LongestRunMs = 120000;

int savesPerStation()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PV_RACE_SAVES", &ok);
    return ok && n > 0 ? n : 850;
}

class CleanUpDuringSaves : public StationPeriod::StationsTest {
protected:
    std::unique_ptr<QProcess> start(const QString &role, int number)
    {
        return startStation(QStringLiteral("CleanUpRaceStation.Run"), QStringLiteral("PV_RACE_"),
                            {{QStringLiteral("PV_RACE_ROLE"), role},
                             {QStringLiteral("PV_RACE_NUMBER"), QString::number(number)},
                             {QStringLiteral("PV_RACE_SAVES"), QString::number(savesPerStation())}});
    }
};

TEST_P(CleanUpDuringSaves, NoSavedPostingIsEverRemoved)
{
    std::vector<std::unique_ptr<QProcess>> posters, cleaners;
    for (int i = 1; i <= Posters; ++i)
        posters.push_back(start(QStringLiteral("post"), i));
    cleaners.push_back(start(QStringLiteral("clean"), 0));
    cleaners.push_back(start(QStringLiteral("clean-by-lock"), 0));

    QSet<QString> saved;
    int removed = 0, rounds = 0;
    QStringList trouble;
    const auto read = [&](QProcess &p, const char *what) {
        EXPECT_TRUE(TestSupport::processEnded(p, QString::fromUtf8(what), LongestRunMs + 30000));
        const QByteArray out = p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(p.exitCode(), 0) << what << ": " << out.toStdString();
        for (const QByteArray &raw : out.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1String("saved ")))
                saved.insert(line.mid(6));
            else if (line.startsWith(QLatin1String("removed ")))
                removed += line.mid(8).toInt();
            else if (line.startsWith(QLatin1String("rounds ")))
                rounds += line.mid(7).toInt();
            else if (line.startsWith(QLatin1String("message: ")) || line.startsWith(QLatin1String("failed ")))
                trouble << line;
        }
    };
    for (auto &p : posters)
        read(*p, "a posting station");
    // the posting stations have ended: the cleaning ones stop
    {
        QFile stop(m_dir.filePath(QStringLiteral("stop")));
        ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    }
    for (auto &p : cleaners)
        read(*p, "a cleaning station");

    ThreadContext::current().session().reset();
    QMap<QString, int> texts;
    int reservations = 0;
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear(Mark::Low);
    t.set(K_B::KASSEBOK_KEY2);
    for (t.next(); !err(); t.next()) {
        if (t.rec().text(K_B::HOVEDBOKKONTO).isEmpty())
            ++reservations;
        else
            ++texts[t.rec().text(K_B::TEKST)];
    }
    ThreadContext::current().clearError();
    QStringList lost, twice;
    for (const QString &s : saved)
        if (!texts.contains(s))
            lost << s;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (it.value() > 1)
            twice << it.key();
    std::cout << "[          ] " << saved.size() << " saved, " << lost.size() << " lost, " << removed
              << " removed by " << rounds << " rounds of the clean-up" << std::endl;
    EXPECT_GE(saved.size(), Posters * savesPerStation()) << "every station saved all it was to save";
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " saved postings lost, the first: " << lost.mid(0, 10).join(u',').toStdString();
    EXPECT_TRUE(twice.isEmpty()) << "saved twice: " << twice.join(u',').toStdString();
    EXPECT_EQ(removed, 0) << "no reservation was left behind, so the clean-up had nothing to remove";
    EXPECT_EQ(reservations, 0);
    EXPECT_TRUE(trouble.isEmpty()) << trouble.mid(0, 10).join(u'\n').toStdString();
}

PV_ON_BOTH_DATABASES(CleanUpDuringSaves);

// One station of CleanUpDuringSaves; does nothing unless started so.
TEST(CleanUpRaceStation, Run)
{
    const QString role = qEnvironmentVariable("PV_RACE_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const int number = qEnvironmentVariableIntValue("PV_RACE_NUMBER");
    const QDir dir(qEnvironmentVariable("PV_RACE_DIR"));
    TestSupport::PrintingDialogs dialogs;
    TestSupport::WorkerRegion region(QStringLiteral("PV_RACE_"), dialogs);
    installPostingWriter();
    ASSERT_EQ(rm(TableId::Kassebok).open(), Level::Benign);
    ASSERT_EQ(fm(TableId::Kassebok).useFile(), Level::Benign);
    const QDeadlineTimer deadline(LongestRunMs);

    if (role.startsWith(QLatin1String("clean"))) {
        Reservations::setTrustProcessIdentity(role == QLatin1String("clean"));
        SqlSession &s = ThreadContext::current().session();
        int removed = 0, rounds = 0;
        while (!QFile::exists(dir.filePath(QStringLiteral("stop"))) && !deadline.hasExpired()) {
            const int r = Reservations::removeLeftBehind(s);
            if (r < 0)
                std::cout << "failed clean-up " << ThreadContext::current().errorText().toStdString() << std::endl;
            else
                removed += r;
            ++rounds;
            QThread::usleep(500);   // (the savers' turn at the server)
        }
        std::cout << "removed " << removed << std::endl << "rounds " << rounds << std::endl;
        return;
    }

    Table &t = tbl(TableId::Kassebok);
    Record datasett(&tableDef(TableId::Datasett));
    datasett.clear();
    datasett.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
    for (int n = 1; n <= savesPerStation() && !deadline.hasExpired(); ++n) {
        const QString tag = QStringLiteral("s%1-%2").arg(number).arg(n);
        if (!PrimeNewPosting(Aar, 1, false, datasett)) {
            std::cout << "failed reservation " << tag.toStdString() << std::endl;
            continue;
        }
        Record &r = t.rec();
        r.setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
        r.setText(K_B::TEKST, tag);
        r.setMoney(K_B::DEBET, Money::fromOre(100 + n));
        syncCashAmounts(r);
        if (rm(TableId::Kassebok).insert() == Level::Benign)
            std::cout << "saved " << tag.toStdString() << std::endl;
        else
            std::cout << "failed save " << tag.toStdString() << " " << ThreadContext::current().errorText().toStdString()
                      << std::endl;
    }
}
} // namespace
