// A day book of 10,000 postings: every page starts with its header, the
// running balance goes on across page breaks, and the sums are exact.
#include "reportfixture.h"
#include "platform/table/guards.h"
#include <QElapsedTimer>

using namespace ReportTest;

namespace {

TEST(DayBookPagination, TenThousandPostingsCarryTheirBalancesAcrossPages)
{
    Region fx(TestSupport::FreshDatabase::Kind::Sqlite);
    ASSERT_TRUE(fx.ok());
    fx.addPeriod(5, 5000000, 0, QStringLiteral("Mai"));
    constexpr int N = 10000;
    std::vector<QString> saldo(N + 1);
    Money running = Money::fromOre(5000000), debet, kredit;
    Table &t = tbl(TableId::Kassebok);
    auto guard = std::make_unique<TransactionGuard>(*t.session());
    ASSERT_TRUE(guard->begun());
    for (int i = 1; i <= N; ++i) {
        Posting p;
        p.bilagsnr = i;
        p.konto = i % 3 ? "65000000" : "30000000";
        // Amounts with øre that would drift in floating point.
        (i % 3 ? p.debet : p.kredit) = 1 + qint64(i) * 37 % 100003;
        running += Money::fromOre(p.kredit - p.debet);
        debet += Money::fromOre(p.debet);
        kredit += Money::fromOre(p.kredit);
        p.saldo = running.ore();
        saldo[i] = running.format(true, true);
        p.lock = 1;
        p.tekst = i % 100 == 0 ? "En lengre tekst om kjøp av utstyr til kontoret som brytes over to linjer i dagboken"
                               : "Utlegg";
        fx.add(p);
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(guard->commit());
    guard.reset();

    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(Reports::Rapport04(), Report::Result::Printed);
    const Report::Document &doc = fx.screens.documents.back();
    const qint64 ms = timer.elapsed();

    ASSERT_GT(doc.pages.size(), 100u);
    const auto headers = doc.rows(QStringLiteral("header"));
    ASSERT_EQ(headers.size(), doc.pages.size());
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        ASSERT_EQ(headers[p].page, int(p));
        ASSERT_EQ(doc.pages[p].items.front().band, QStringLiteral("header"));
        ASSERT_EQ(headers[p]["inn_saldo"], QStringLiteral("50.000,00"));
        ASSERT_EQ(headers[p]["title"], QStringLiteral("Endelig kassadagbok - sortert på løpenummer"));
        for (const Report::Item &item : doc.pages[p].items)
            ASSERT_LE(item.rect.bottom(), doc.pageHeight - 1000) << "page " << p;
    }
    const auto details = doc.rows(QStringLiteral("detail"));
    ASSERT_EQ(int(details.size()), N);
    int lastPage = 0;
    for (int i = 1; i <= N; ++i) {
        const Report::BandRow &row = details[i - 1];
        ASSERT_EQ(row["bilagsnr"], QString::number(i));
        ASSERT_EQ(row["saldo"], saldo[i]) << "voucher " << i;
        // In voucher order from page to page, no page skipped.
        ASSERT_TRUE(row.page == lastPage || row.page == lastPage + 1) << "voucher " << i;
        lastPage = row.page;
    }
    const auto total = doc.rows(QStringLiteral("total"));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0]["sum_debet"], debet.format());
    EXPECT_EQ(total[0]["sum_kredit"], kredit.format());
    EXPECT_EQ(total[0].page, int(doc.pages.size()) - 1);
    std::printf("10,000 postings laid out on %d pages in %lld ms\n", int(doc.pages.size()), ms);
}

}
