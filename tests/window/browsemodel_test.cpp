// The list's paging model over a real SQLite table: key order, range,
// filter, paging both ways through a bounded window of rows, positioning.
#include "platform/table/guards.h"
#include "platform/table/schema.h"
#include "platform/table/table.h"
#include "platform/threadcontext.h"
#include "platform/window/browsemanager.h"
#include "platform/window/browsemodel.h"
#include "support/testsupport.h"
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

namespace B {
enum Field : int { GRP, NR, TEKST };
enum Key : int { KEY1, KEY2 };
}

const TableDef &browDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Brow");
        d.prefix = QStringLiteral("BRO");
        d.fields = {
            {QStringLiteral("BRO:GRP"), QStringLiteral("GRP"), FieldType::CString, 5},
            {QStringLiteral("BRO:NR"), QStringLiteral("NR"), FieldType::Long, 0},
            {QStringLiteral("BRO:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 20},
        };
        d.keys = {
            {.label = QStringLiteral("BRO:KEY1"), .description = QStringLiteral("gruppe, nr"), .fields = {B::GRP, B::NR}, .primary = true},
            {.label = QStringLiteral("BRO:KEY2"), .description = QStringLiteral("tekst"), .fields = {B::TEKST}, .unique = false},
        };
        return d;
    }();
    return def;
}

QString label(const BrowseModel::Row &r)
{
    return r.rec.text(B::GRP) + QLatin1Char('/') + QString::number(r.rec.num(B::NR));
}

class Paging : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        const bool pg = GetParam() == "postgres";
        if (pg && !TestSupport::postgres()) {
            if (TestSupport::requireServer())
                FAIL() << "CI=true but no PostgreSQL server was given";
            GTEST_SKIP() << "no PostgreSQL server for this run";
        }
        m_db = std::make_unique<TestSupport::FreshDatabase>(pg ? TestSupport::FreshDatabase::Kind::Postgres
                                                               : TestSupport::FreshDatabase::Kind::Sqlite);
        ASSERT_TRUE(m_db->ok()) << m_db->error().toStdString();
        SqlSession &s = ThreadContext::current().session();
        ASSERT_TRUE(s.ensureOpen());
        QSqlDatabase db = s.database();
        QString error;
        ASSERT_TRUE(Schema::createTable(db, s.dialect(), browDef(), QStringLiteral("Brow"), &error))
            << error.toStdString();
        Table t(browDef());
        t.open();
        ASSERT_FALSE(ThreadContext::current().hasError());
        TransactionGuard tx(s);
        ASSERT_TRUE(tx.begun());
        // groups a, B, c (mixed case: the key ignores case), 100 rows each;
        // the text repeats every 7 rows so the second key has duplicates
        for (const char *g : {"a", "B", "c"}) {
            for (int n = 1; n <= 100; ++n) {
                t.rec().clear();
                t.rec().setText(B::GRP, QString::fromLatin1(g));
                t.rec().setNum(B::NR, n);
                t.rec().setText(B::TEKST, QStringLiteral("Tekst %1").arg(n % 7));
                t.add();
            }
        }
        ASSERT_TRUE(tx.commit());
        t.close();
        model = std::make_unique<BrowseModel>(browDef());
        model->setTableName(QStringLiteral("Brow"));
        model->setPageRows(10);
        model->setMaxPages(3);
        BrowseColumn c;
        c.title = QStringLiteral("Nr");
        c.field = B::NR;
        model->addColumn(c);
    }
    void TearDown() override
    {
        model.reset();
        m_db.reset();
    }

    // Every row from the first held to the end, paging forward.
    QStringList forwardAll(int *maxHeld)
    {
        QStringList out;
        for (int i = 0; i < model->rows(); ++i)
            out << label(model->row(i));
        *maxHeld = model->rows();
        while (!model->atEnd()) {
            int dropped = 0;
            const int added = model->fetchAfter(model->pageRows(), &dropped);
            for (int i = model->rows() - added; i < model->rows(); ++i)
                out << label(model->row(i));
            *maxHeld = qMax(*maxHeld, model->rows());
        }
        return out;
    }

    // Every row from the last held back to the start, paging backward,
    // last row first.
    QStringList backwardAll(int *maxHeld)
    {
        QStringList out;
        for (int i = model->rows() - 1; i >= 0; --i)
            out << label(model->row(i));
        *maxHeld = model->rows();
        while (!model->atStart()) {
            const int added = model->fetchBefore(model->pageRows());
            for (int i = added - 1; i >= 0; --i)
                out << label(model->row(i));
            *maxHeld = qMax(*maxHeld, model->rows());
        }
        return out;
    }

    std::unique_ptr<BrowseModel> model;

private:
    std::unique_ptr<TestSupport::FreshDatabase> m_db;
};

TEST_P(Paging, RangeFirstPageAndForwardToTheEndHoldingABoundedWindow)
{
    model->setOrder(B::KEY1, {{B::GRP, QStringLiteral("b"), {}}});
    ASSERT_TRUE(model->loadFirst());
    EXPECT_TRUE(model->atStart());
    EXPECT_FALSE(model->atEnd());
    EXPECT_EQ(model->rows(), 10);
    EXPECT_EQ(label(model->row(0)), QStringLiteral("B/1"));
    EXPECT_LE(model->rowsRead(), 11) << "the first page reads about one page";
    int maxHeld = 0;
    const QStringList all = forwardAll(&maxHeld);
    ASSERT_EQ(all.size(), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(all[i], QStringLiteral("B/%1").arg(i + 1));
    EXPECT_LE(maxHeld, model->maxRows());
    EXPECT_FALSE(model->atStart()) << "the first pages were dropped";
}

TEST_P(Paging, LastPageAndBackToTheStart)
{
    model->setOrder(B::KEY1, {{B::GRP, QStringLiteral("B"), {}}});
    ASSERT_TRUE(model->loadLast());
    EXPECT_TRUE(model->atEnd());
    EXPECT_EQ(label(model->row(model->rows() - 1)), QStringLiteral("B/100"));
    int maxHeld = 0;
    const QStringList back = backwardAll(&maxHeld);
    EXPECT_LE(maxHeld, model->maxRows());
    ASSERT_EQ(back.size(), 100);
    EXPECT_EQ(back.front(), QStringLiteral("B/100"));
    EXPECT_EQ(back.back(), QStringLiteral("B/1"));
}

TEST_P(Paging, RangeOfValuesOnTheLastLimit)
{
    model->setOrder(B::KEY1, {{B::GRP, QStringLiteral("A"), {}}, {B::NR, 10, 20}});
    int maxHeld = 0;
    model->loadFirst();
    const QStringList rows = forwardAll(&maxHeld);
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows.front(), QStringLiteral("a/10"));
    EXPECT_EQ(rows.back(), QStringLiteral("a/20"));
    model->loadLast();
    EXPECT_EQ(label(model->row(model->rows() - 1)), QStringLiteral("a/20"));
}

TEST_P(Paging, DuplicateKeysPageBothWaysWithoutLosingOrRepeatingRows)
{
    model->setOrder(B::KEY2);
    model->setMaxPages(3);
    model->loadFirst();
    int maxHeld = 0;
    const QStringList forward = forwardAll(&maxHeld);
    ASSERT_EQ(forward.size(), 300);
    EXPECT_EQ(QSet<QString>(forward.begin(), forward.end()).size(), 300);
    // and back from the end: the same rows in the opposite order
    model->loadLast();
    QStringList back = backwardAll(&maxHeld);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, forward);
}

TEST_P(Paging, PositionsOnARowWithRowsOnBothSides)
{
    model->setOrder(B::KEY1);
    Record probe(&browDef());
    probe.setText(B::GRP, QStringLiteral("b"));
    probe.setNum(B::NR, 57);
    const int at = model->loadAround(probe);
    ASSERT_GE(at, 0);
    EXPECT_EQ(label(model->row(at)), QStringLiteral("B/57"));
    EXPECT_EQ(at, 5) << "half a page before";
    EXPECT_EQ(label(model->row(0)), QStringLiteral("B/52"));
    EXPECT_FALSE(model->atStart());
    EXPECT_FALSE(model->atEnd());
    // a probe past every row gives the last page
    probe.setText(B::GRP, QStringLiteral("zz"));
    const int last = model->loadAround(probe);
    EXPECT_EQ(label(model->row(last)), QStringLiteral("c/100"));
    EXPECT_TRUE(model->atEnd());
    // a probe outside the range gives the range's first or last row
    model->setOrder(B::KEY1, {{B::GRP, QStringLiteral("B"), {}}});
    probe.setText(B::GRP, QStringLiteral("a"));
    EXPECT_EQ(label(model->row(model->loadAround(probe))), QStringLiteral("B/1"));
    probe.setText(B::GRP, QStringLiteral("c"));
    EXPECT_EQ(label(model->row(model->loadAround(probe))), QStringLiteral("B/100"));
}

TEST_P(Paging, TheFilterRuleOfTheLists)
{
    model->setOrder(B::KEY1);
    // "tekst 3" in any case, trailing spaces ignored: every 7th row from 3
    model->setFilter(BrowseManager::textFilter(QStringLiteral("tEKST 3  "), {B::GRP, B::TEKST}));
    model->loadFirst();
    int maxHeld = 0;
    const QStringList rows = forwardAll(&maxHeld);
    EXPECT_EQ(rows.size(), 3 * 14);
    EXPECT_EQ(rows.front(), QStringLiteral("a/3"));
    // a blank text is no filter at all
    EXPECT_FALSE(BrowseManager::textFilter(QStringLiteral("   "), {B::TEKST}));
    // a match never runs from one field into the next
    Record r(&browDef());
    r.setText(B::GRP, QStringLiteral("AB"));
    r.setText(B::TEKST, QStringLiteral("CD"));
    EXPECT_FALSE(BrowseManager::textFilter(QStringLiteral("BC"), {B::GRP, B::TEKST})(r));
    EXPECT_TRUE(BrowseManager::textFilter(QStringLiteral("cd"), {B::GRP, B::TEKST})(r));
}

TEST_P(Paging, EmptyRangeGivesNoRowsBothWays)
{
    model->setOrder(B::KEY1, {{B::GRP, QStringLiteral("x"), {}}});
    EXPECT_FALSE(model->loadFirst());
    EXPECT_TRUE(model->atStart());
    EXPECT_TRUE(model->atEnd());
    EXPECT_FALSE(model->loadLast());
    Record probe(&browDef());
    probe.setText(B::GRP, QStringLiteral("x"));
    EXPECT_EQ(model->loadAround(probe), -1);
}

// A stacked column: each row's cell holds its lines one above the other
// (a computed line and a blank one keep their places), the heading the
// lines' titles likewise; cells of a list of several lines start at the top.
TEST_P(Paging, StackedColumnShowsItsLinesOneAboveTheOther)
{
    EXPECT_EQ(model->lineCount(), 1);
    BrowseLine computed(QStringLiteral("Gruppe"), -1);
    computed.text = [](const Record &r) { return QStringLiteral("[%1]").arg(r.text(B::GRP)); };
    const int col = model->addColumn(BrowseColumn::stacked(
        {{QStringLiteral("Tekst"), B::TEKST, FieldFormat::Text}, computed, {QStringLiteral("Tom"), -1},
         {QStringLiteral("Nr"), B::NR}}));
    EXPECT_EQ(model->lineCount(), 4);
    EXPECT_EQ(model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Tekst\nGruppe\nTom\nNr"));
    model->setOrder(B::KEY1, {{B::GRP, QStringLiteral("B"), {}}});
    ASSERT_TRUE(model->loadFirst());
    EXPECT_EQ(model->data(model->index(0, col)).toString(), QStringLiteral("Tekst 1\n[B]\n\n1"));
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1")) << "the plain column as before";
    const auto align = [&](int c) {
        return model->data(model->index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_EQ(align(0), Qt::AlignRight | Qt::AlignTop);
    EXPECT_EQ(align(col), Qt::AlignLeft | Qt::AlignTop);
}

PV_ON_BOTH_DATABASES(Paging);

} // namespace
