// Reading a whole result fast (TableSql::readColumns, as the batch export
// reads a period): every value comes back as stored, whatever the texts
// hold (the separator of a packed row, digits, letters beyond Latin-1,
// characters beyond the 16-bit range, nothing at all), on SQLite and on the
// PostgreSQL server.
#include "data/dictionary.h"
#include "data/tablesql.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

namespace {

class ReadColumns : public TestSupport::RegionTestWith<TableId::Kassebok> {};

TEST_P(ReadColumns, EveryValueComesBackAsStored)
{
    struct Posting {
        int nr;
        QString konto, tekst;
        qint64 debetOre;
    };
    const Posting postings[] = {
        {1, QStringLiteral("6800"), QStringLiteral("12:34 5:abc"), 12345},
        {2, QStringLiteral("1:"), QString(), 0},
        {3, QStringLiteral("ÆØÅ"), QStringLiteral("Grünerløkka \U0001F600 og 𝄞 (utenfor 16 bit)"), -99},
        {4, QString(), QStringLiteral(":"), 99999999999},
    };
    Table &t = tbl(TableId::Kassebok);
    for (const Posting &p : postings) {
        t.rec().clear();
        t.rec().setText(K_B::AAR, QStringLiteral("2024"));
        t.rec().setNum(K_B::PERIODE, 1);
        t.rec().setNum(K_B::BILAGSNR, p.nr);
        t.rec().setText(K_B::HOVEDBOKKONTO, p.konto);
        t.rec().setText(K_B::TEKST, p.tekst);
        t.rec().setMoney(K_B::DEBET, Money::fromOre(p.debetOre));
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    const QStringList columns{TableSql::col(t, K_B::BILAGSNR), TableSql::col(t, K_B::HOVEDBOKKONTO),
                              TableSql::col(t, K_B::TEKST), TableSql::col(t, K_B::DEBET)};
    const QString rest = QStringLiteral("FROM ") + TableSql::name(t) + QStringLiteral(" WHERE ")
        + TableSql::col(t, K_B::AAR) + QStringLiteral(" = ? ORDER BY ") + TableSql::col(t, K_B::BILAGSNR);
    QStringList read;
    ASSERT_TRUE(TableSql::readColumns(t, columns, rest, {QStringLiteral("2024")}, [&](const QVariant *row) {
        read << QStringLiteral("%1|%2|%3|%4")
                    .arg(t.numberValue(K_B::BILAGSNR, row[0]))
                    .arg(row[1].toString(), row[2].toString())
                    .arg(t.numberValue(K_B::DEBET, row[3]));
    })) << ThreadContext::current().errorText().toStdString();
    QStringList expected;
    for (const Posting &p : postings)
        expected << QStringLiteral("%1|%2|%3|%4").arg(p.nr).arg(p.konto, p.tekst).arg(p.debetOre);
    EXPECT_EQ(read, expected);
}

PV_ON_BOTH_DATABASES(ReadColumns);
} // namespace
