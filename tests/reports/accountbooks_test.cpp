// The day books by account on one period with locked and open postings
// whose codes differ only in case, on SQLite and PostgreSQL: the break
// lines, their running balance, the totals and the master-data texts.
#include "reportfixture.h"

using namespace ReportTest;
using Report::Result;

namespace {

struct AccountPosting {
    int bilagsnr;
    const char *konto;
    const char *koststed;
    qint64 debet, kredit;
    int lock;
};

const AccountPosting Postings[] = {
    {1, "6500ab", "K1", 10000, 0, 1},
    {2, "6500AB", "k1", 5000, 0, 0},    // the same group as voucher 1
    {3, "6500ab", "K2", 0, 3000, 1},    // another cost centre: a group of its own
    {4, "3000", "K1", 0, 50000, 1},
    {5, "7000", "K1", 2000, 0, 0},      // open only: not in the final book
};

class AccountBooks : public RegionOnBothDatabases {
protected:
    void SetUp() override
    {
        RegionOnBothDatabases::SetUp();
        if (notSetUp())
            return;
        fx->addPeriod(5, 100000, 55555, QStringLiteral("Mai"));
        Table &t = tbl(TableId::Kassebok);
        for (const AccountPosting &p : Postings) {
            fx->add({5, p.bilagsnr, p.konto, p.debet, p.kredit, 0, p.lock, "x"});
            // The fixture writes one cost centre; put this posting's own.
            t.rec().setText(K_B::KOSTSTED, QString::fromLatin1(p.koststed));
            t.put();
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
        master(TableId::Konto_Hovedbokkonto, {{"3000", "Salg"}, {"6500ab", "Kontor"}});
        master(TableId::Konto_Koststed, {{"K1", "Kantine"}});
        master(TableId::Konto_Formaal, {{"100", "Drift"}});
    }
    // Code and text are the first two fields of every master-data table.
    void master(TableId id, std::initializer_list<std::pair<const char *, const char *>> rows)
    {
        fx->region.open(id);
        Table &t = tbl(id);
        for (const auto &[code, text] : rows) {
            t.rec().clear();
            t.rec().setText(0, QString::fromLatin1(code));
            t.rec().setText(1, QString::fromLatin1(text));
            t.add();
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
    }

    const Report::Document &doc() { return fx->screens.documents.back(); }
    QStringList column(const QString &field)
    {
        QStringList out;
        for (const auto &row : doc().rows(QStringLiteral("detail")))
            out << row[field];
        return out;
    }
};

TEST_P(AccountBooks, OneLinePerAccountGroupWithTheRunningBalance)
{
    struct Case {
        const char *name;
        std::function<Result()> run;
        QStringList konto, koststed, debet, kredit, saldo;
        const char *title, *sumDebet, *sumKredit;
        bool signature;
    };
    const Case cases[] = {
        {"Rapport03", [] { return Reports::Rapport03(); },
         {"3000", "6500ab", "6500ab", "7000"}, {"K1", "K1", "K2", "K1"},
         {"", "150,00", "", "20,00"}, {"500,00", "", "30,00", ""},
         {"1.500,00", "1.350,00", "1.380,00", "1.360,00"},
         "Foreløpig kassadagbok - sortert på Kontonummer", "170,00", "530,00", false},
        {"Rapport05", [] { return Reports::Rapport05(); },
         {"3000", "6500ab", "6500ab"}, {"K1", "K1", "K2"},
         {"", "100,00", ""}, {"500,00", "", "30,00"},
         {"1.500,00", "1.400,00", "1.430,00"},
         "Endelig kassadagbok - sortert på Kontonummer", "100,00", "530,00", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx->screens.documents.clear();
        ASSERT_EQ(c.run(), Result::Printed);
        const Report::Document &d = doc();
        EXPECT_TRUE(d.landscape());
        EXPECT_EQ(d.producer, QLatin1String(c.name));
        EXPECT_EQ(column(QStringLiteral("konto")), c.konto);
        EXPECT_EQ(column(QStringLiteral("koststed")), c.koststed);
        EXPECT_EQ(column(QStringLiteral("debet")), c.debet);
        EXPECT_EQ(column(QStringLiteral("kredit")), c.kredit);
        EXPECT_EQ(column(QStringLiteral("saldo")), c.saldo);
        const auto header = d.rows(QStringLiteral("header"));
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0]["title"], QString::fromUtf8(c.title));
        EXPECT_EQ(header[0]["inn_saldo"], QStringLiteral("1.000,00"));
        const auto totals = d.rows(QStringLiteral("total"));
        ASSERT_EQ(totals.size(), 1u);
        EXPECT_EQ(totals[0]["sum_debet"], QLatin1String(c.sumDebet));
        EXPECT_EQ(totals[0]["sum_kredit"], QLatin1String(c.sumKredit));
        EXPECT_EQ(totals[0]["utg_saldo"], QStringLiteral("555,55"));
        EXPECT_EQ(!totals[0]["sign_2"].isEmpty(), c.signature);
        EXPECT_FALSE(d.texts().contains(QStringLiteral("Løpenr.")));
    }

    // The texts of the four parts joined by blanks; a code without a row
    // leaves its part blank, the posting is summed all the same.
    const QStringList tekst = column(QStringLiteral("tekst"));
    ASSERT_EQ(tekst.size(), 3);
    EXPECT_EQ(tekst[0], QStringLiteral("Salg Kantine  Drift"));
    EXPECT_EQ(tekst[1], QStringLiteral("Kontor Kantine  Drift"));
    EXPECT_EQ(tekst[2], QStringLiteral("Kontor   Drift"));
}

TEST_P(AccountBooks, OneGroupIsPrintedByTheClosingStepAndAnEmptyPeriodHasNoRecords)
{
    glo().PERIODE = 6;
    fx->addPeriod(6, 20000, 0, QStringLiteral("Juni"));
    fx->add({6, 1, "4000", 1000, 0, 0, 1, "a"});
    fx->add({6, 2, "4000", 0, 300, 0, 1, "b"});
    ASSERT_EQ(Reports::Rapport05(), Result::Printed);
    EXPECT_EQ(column(QStringLiteral("saldo")), QStringList{QStringLiteral("193,00")});
    EXPECT_EQ(column(QStringLiteral("debet")), QStringList{QStringLiteral("10,00")});

    // Only open postings: nothing for the final book.
    glo().PERIODE = 7;
    fx->addPeriod(7, 0, 0, QStringLiteral("Juli"));
    fx->add({7, 1, "4000", 1000, 0, 0, 0, "a"});
    fx->dialogs().expectMessage(QStringLiteral("There are no records available to process."), 1,
                                QStringLiteral("No Records"));
    EXPECT_EQ(Reports::Rapport05(), Result::NoRecords);
    fx->screens.documents.clear();
    ASSERT_EQ(Reports::Rapport03(), Result::Printed);
    EXPECT_EQ(column(QStringLiteral("debet")), QStringList{QStringLiteral("10,00")});
}

TEST_P(AccountBooks, TheDispatcherRunsBothByTheirCatalogueNames)
{
    Reports::installReports();
    for (const char *name : {"RAPPORT03", "Rapport05 "}) {
        fx->screens.documents.clear();
        Region::entry(QString::fromLatin1(name), true);
        EXPECT_TRUE(Reports::SkrivRapport()) << name;
        ASSERT_EQ(fx->screens.documents.size(), 1u) << name;
        EXPECT_EQ(doc().producer.toUpper(), QString::fromLatin1(name).trimmed().toUpper());
    }
}

}

PV_ON_BOTH_DATABASES(AccountBooks);
