// Renumbering a period's vouchers after a delete, on SQLite and PostgreSQL.
#include "cashbook/attachments.h"
#include "cashbook/vouchers.h"
#include "support/regiondb.h"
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

PV_ON_BOTH_DATABASES(Renumbering);
} // namespace
