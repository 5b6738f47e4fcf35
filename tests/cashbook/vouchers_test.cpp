// Renumbering a period's vouchers after a delete, on SQLite and PostgreSQL.
#include "cashbook/attachments.h"
#include "cashbook/vouchers.h"
#include "support/regiondb.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
using TestSupport::RegionContext;


struct Posting {
    int periode;
    int bilag;
    QString konto = QStringLiteral("4000");
    QString filnavn = QString();
    QByteArray vedlegg = QByteArray();
};

class Renumbering : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    void add(const QString &aar, const Posting &p)
    {
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, aar);
        t.rec().setNum(K_B::PERIODE, p.periode);
        t.rec().setNum(K_B::BILAGSNR, p.bilag);
        t.rec().setText(K_B::HOVEDBOKKONTO, p.konto);
        t.rec().setText(K_B::FILNAVN_DOKUMENT, p.filnavn);
        if (!p.vedlegg.isEmpty())
            t.rec().setBlob(K_B::VEDLEGG, p.vedlegg);
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    // "number:account" of a period's postings in voucher order.
    QStringList period(const QString &aar, int periode)
    {
        Table &t = tbl(TableId::Kassebok);
        QStringList out;
        t.rec().clear(Mark::Low);
        t.rec().setText(K_B::AAR, aar);
        t.rec().setNum(K_B::PERIODE, periode);
        t.set(K_B::KASSEBOK_KEY2);
        for (t.next(); !err() && t.rec().num(K_B::PERIODE) == periode && t.rec().text(K_B::AAR) == aar; t.next())
            out << QStringLiteral("%1:%2").arg(t.rec().num(K_B::BILAGSNR)).arg(t.rec().text(K_B::HOVEDBOKKONTO));
        return out;
    }

    static QStringList numbers(std::initializer_list<int> list)
    {
        QStringList out;
        for (int n : list)
            out << QStringLiteral("%1:4000").arg(n);
        return out;
    }

};

TEST_P(Renumbering, AGapClosesAndTheLastLeavesNoGap)
{
    for (int b = 1; b <= 10; ++b)
        add(QStringLiteral("2016"), {b <= 5 ? 1 : 2, b});
    for (int b = 11; b <= 20; ++b)
        if (b != 15)
            add(QStringLiteral("2016"), {3, b});
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2016"), 3, 15}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 3), numbers({11, 12, 13, 14, 15, 16, 17, 18, 19}));

    // Deleting the last voucher (now 19) leaves no gap: nothing changes.
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear();
    t.rec().setText(K_B::AAR, QStringLiteral("2016"));
    t.rec().setNum(K_B::PERIODE, 3);
    t.rec().setNum(K_B::BILAGSNR, 19);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("4000"));
    t.get(K_B::KASSEBOK_KEY2);
    ASSERT_EQ(err(), 0);
    t.remove();
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2016"), 3, 19}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 3), numbers({11, 12, 13, 14, 15, 16, 17, 18}));
}

TEST_P(Renumbering, CasesOfTheBaseAndSharedNumbers)
{
    // Previous year's numbers play no part in period 1.
    add(QStringLiteral("2015"), {12, 300});
    for (int b : {2, 3, 5})
        add(QStringLiteral("2016"), {1, b});
    // Period 3 follows period 1's highest (5) although period 2 is empty;
    // two postings share 13.
    add(QStringLiteral("2016"), {3, 9});
    add(QStringLiteral("2016"), {3, 13, QStringLiteral("4000")});
    add(QStringLiteral("2016"), {3, 13, QStringLiteral("5000")});
    add(QStringLiteral("2016"), {3, 14});

    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2016"), 1, 1}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 1), numbers({1, 2, 3}));
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2016"), 3, 10}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 3),
              (QStringList{"4:4000", "5:4000", "5:5000", "6:4000"}));
    EXPECT_EQ(period(QStringLiteral("2015"), 12), (QStringList{"300:4000"}));
}

TEST_P(Renumbering, AHigherNumberInAnEarlierPeriodWarnsAndChangesNothing)
{
    add(QStringLiteral("2016"), {1, 12});
    for (int b : {11, 13, 15})
        add(QStringLiteral("2016"), {2, b});
    region->dialogs().expectMessage(
        QStringLiteral("Bilagsnummer i forrige periode er høyere enn i denne!|Korriger bilagsnummer manuelt!"), 1,
        QStringLiteral("Advarsel!"));
    EXPECT_FALSE(KontrollerBilagsnummer({QStringLiteral("2016"), 2, 12}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 2), numbers({11, 13, 15}));
    // A locked period is never renumbered.
    EXPECT_TRUE(KontrollerBilagsnummer({QStringLiteral("2016"), 2, 12}, true));
    EXPECT_EQ(period(QStringLiteral("2016"), 2), numbers({11, 13, 15}));
}

TEST_P(Renumbering, OnlyAStoredCopyFollowsItsNewNumber)
{
    add(QStringLiteral("2016"), {3, 10});
    add(QStringLiteral("2016"), {3, 17, QStringLiteral("4000"), QStringLiteral("Vedlegg 2016-3-17.PDF"), QByteArray("%PDF-1.4")});
    add(QStringLiteral("2016"), {3, 18, QStringLiteral("4000"), QStringLiteral("/arkiv/2016-3-18.docx")});
    add(QStringLiteral("2016"), {3, 19});
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2016"), 3, 11}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 3), numbers({1, 2, 3, 4}));
    QStringList names;
    Table &t = tbl(TableId::Kassebok);
    t.set(K_B::KASSEBOK_KEY2, false);
    for (t.next(); !err(); t.next())
        names << t.rec().text(K_B::FILNAVN_DOKUMENT);
    EXPECT_EQ(names, (QStringList{"", "Vedlegg 2016-3-2.PDF", "/arkiv/2016-3-18.docx", ""}));
    // the stored copy itself is untouched
    t.rec().clear();
    t.rec().setText(K_B::AAR, QStringLiteral("2016"));
    t.rec().setNum(K_B::PERIODE, 3);
    t.rec().setNum(K_B::BILAGSNR, 2);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("4000"));
    t.get(K_B::KASSEBOK_KEY2);
    ASSERT_EQ(err(), 0);
    ASSERT_TRUE(t.loadBlob(K_B::VEDLEGG));
    EXPECT_EQ(t.rec().blob(K_B::VEDLEGG), QByteArray("%PDF-1.4"));
}

TEST_P(Renumbering, AFailedWriteLeavesThePeriodAsItWas)
{
    for (int b : {1, 3, 4, 5})
        add(QStringLiteral("2016"), {1, b});
    QString error;
    ASSERT_TRUE(region->database().failWrites(TableNames::sqlName(TableId::Kassebok), QStringLiteral("UPDATE"),
                                              QStringLiteral("OLD.\"BILAGSNR\" = 5"), &error))
        << error.toStdString();
    region->dialogs().expectMessageContaining(QStringLiteral("Bilagene ble ikke omnummerert!"), 1);
    EXPECT_FALSE(KontrollerBilagsnummer({QStringLiteral("2016"), 1, 2}, false));
    EXPECT_EQ(period(QStringLiteral("2016"), 1), numbers({1, 3, 4, 5})) << "nothing is half-done";
}

// A posting whose number was set to the previous period's last one (a
// level-4 user may type it): the numbers of the period go up, and no row
// comes back into the renumbering after its number changed.
TEST_P(Renumbering, NumbersThatGoUpAreWrittenOnce)
{
    for (int b = 1; b <= 12; ++b)
        add(QStringLiteral("2024"), {2, b});
    add(QStringLiteral("2024"), {3, 12, QStringLiteral("5000")});
    add(QStringLiteral("2024"), {3, 15, QStringLiteral("6000")});
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2024"), 3, 14}, false));
    EXPECT_EQ(period(QStringLiteral("2024"), 3), (QStringList{"13:5000", "14:6000"}));
    EXPECT_EQ(period(QStringLiteral("2024"), 2).size(), 12);
}

// A new number that another period of the year holds is never given: an
// earlier open period that got later postings keeps its gap.
TEST_P(Renumbering, ANumberHeldInAnotherPeriodIsRefused)
{
    for (int b : {1, 3})
        add(QStringLiteral("2024"), {1, b});
    add(QStringLiteral("2024"), {2, 4});
    for (int b : {5, 6})
        add(QStringLiteral("2024"), {1, b});
    region->dialogs().expectMessage(
        QStringLiteral("Bilagene ble ikke omnummerert: nummer 4 finnes i periode 2.|Korriger bilagsnummer manuelt!"), 1,
        QStringLiteral("Advarsel!"));
    EXPECT_FALSE(KontrollerBilagsnummer({QStringLiteral("2024"), 1, 2}, false));
    EXPECT_EQ(period(QStringLiteral("2024"), 1), numbers({1, 3, 5, 6}));
    EXPECT_EQ(period(QStringLiteral("2024"), 2), numbers({4}));

    // Without the clash the same period closes its gap.
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear();
    t.rec().setText(K_B::AAR, QStringLiteral("2024"));
    t.rec().setNum(K_B::PERIODE, 2);
    t.rec().setNum(K_B::BILAGSNR, 4);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("4000"));
    t.get(K_B::KASSEBOK_KEY2);
    ASSERT_EQ(err(), 0);
    t.rec().setNum(K_B::BILAGSNR, 7);
    t.put();
    ASSERT_EQ(err(), 0);
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2024"), 1, 2}, false));
    EXPECT_EQ(period(QStringLiteral("2024"), 1), numbers({1, 2, 3, 4}));
}

// Rows stored highest number first, so a database visiting them in the
// order stored meets a number still held when it moves them down in one
// statement: the renumbering then goes the two-step way and still ends
// with every number once, in the old order.
TEST_P(Renumbering, RowsStoredInReverseAreRenumberedInOrder)
{
    for (int b = 60; b >= 2; --b)
        add(QStringLiteral("2024"), {1, b});
    if (GetParam() == "postgres") {
        // the server reads the rows in the order stored (no index)
        QSqlQuery q(ThreadContext::current().session().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SET enable_indexscan = off")) && q.exec(QStringLiteral("SET enable_bitmapscan = off")));
    }
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2024"), 1, 1}, false));
    QStringList expected;
    for (int b = 1; b <= 59; ++b)
        expected << QStringLiteral("%1:4000").arg(b);
    EXPECT_EQ(period(QStringLiteral("2024"), 1), expected);
}

// A number the field cannot hold stops the renumbering before anything is
// written.
TEST_P(Renumbering, ANumberBeyondTheFieldIsRefused)
{
    add(QStringLiteral("2024"), {1, 32766});
    add(QStringLiteral("2024"), {2, 32766, QStringLiteral("5000")});
    add(QStringLiteral("2024"), {2, 32767, QStringLiteral("5000")});
    add(QStringLiteral("2024"), {2, 32767, QStringLiteral("6000")});
    region->dialogs().expectMessageContaining(QStringLiteral("nummer 32768"), 1, QStringLiteral("Advarsel!"));
    EXPECT_FALSE(KontrollerBilagsnummer({QStringLiteral("2024"), 2, 32766}, false));
    EXPECT_EQ(period(QStringLiteral("2024"), 2), (QStringList{"32766:5000", "32767:5000", "32767:6000"}));
}

// Renumbering a large period takes a few statements, not a read and a
// write per posting: 5,000 postings after a delete near the start.
TEST_P(Renumbering, ALargePeriodIsRenumberedQuickly)
{
    Table &t = tbl(TableId::Kassebok);
    const QString T = t.sqlDialect().quote(t.nameInUse());
    const QString insert = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO %1 (\"AAR\", \"PERIODE\", \"BILAGSNR\", \"HOVEDBOKKONTO\", \"FILNAVN_DOKUMENT\", \"VEDLEGG\") "
        "SELECT '2024', 1, i, '4000', 'Vedlegg 2024-1-' || CAST(i AS VARCHAR(8)) || '.pdf', %2 FROM n WHERE i <> 2")
                               .arg(T, region->database().kind() == TestSupport::FreshDatabase::Kind::Sqlite
                                           ? QStringLiteral("x'255044462d'")
                                           : QStringLiteral("'\\x255044462d'::bytea"));
    QString error;
    ASSERT_TRUE(region->database().exec(insert, &error)) << error.toStdString();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(KontrollerBilagsnummer({QStringLiteral("2024"), 1, 2}, false));
    const qint64 took = clock.elapsed();
    const QStringList got = period(QStringLiteral("2024"), 1);
    ASSERT_EQ(got.size(), 4999);
    EXPECT_EQ(got.last(), QStringLiteral("4999:4000"));
    EXPECT_LT(took, 10000) << "renumbering 5,000 postings took " << took << " ms";
    t.rec().clear();
    t.rec().setText(K_B::AAR, QStringLiteral("2024"));
    t.rec().setNum(K_B::PERIODE, 1);
    t.rec().setNum(K_B::BILAGSNR, 4999);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("4000"));
    t.get(K_B::KASSEBOK_KEY2);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(t.rec().text(K_B::FILNAVN_DOKUMENT), QStringLiteral("Vedlegg 2024-1-4999.pdf"));
}

PV_ON_BOTH_DATABASES(Renumbering);
} // namespace
