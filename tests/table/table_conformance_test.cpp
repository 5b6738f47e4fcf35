// The direct record operations, run against every database kind the program
// supports: the embedded SQLite file and the PostgreSQL server that
// scripts/test starts (reached through ODBC).
#include "platform/table/guards.h"
#include "platform/table/schema.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include "support/testsupport.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace {

// A posting-like table: a unique key with a renumbered component, a key
// that allows duplicates, every kind of value and a BLOB.
namespace P {
enum Field : int { AAR, PERIODE, BILAGSNR, KONTO, TEKST, BELOP, DATO, FLAGG, VEDLEGG };
enum Key : int { KEY1, KEY2, KEY3 };
}

const TableDef &postingDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Konf");
        d.prefix = QStringLiteral("KON");
        d.fields = {
            {QStringLiteral("KON:AAR"), QStringLiteral("AAR"), FieldType::CString, 5},
            {QStringLiteral("KON:PERIODE"), QStringLiteral("PERIODE"), FieldType::Short, 0},
            {QStringLiteral("KON:BILAGSNR"), QStringLiteral("BILAGSNR"), FieldType::Short, 0},
            {QStringLiteral("KON:KONTO"), QStringLiteral("KONTO"), FieldType::CString, 9},
            {QStringLiteral("KON:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 20},
            {QStringLiteral("KON:BELOP"), QStringLiteral("BELOP"), FieldType::Decimal, 11},
            {QStringLiteral("KON:DATO"), QStringLiteral("DATO"), FieldType::Date, 0},
            {QStringLiteral("KON:FLAGG"), QStringLiteral("FLAGG"), FieldType::Byte, 0},
            {QStringLiteral("KON:VEDLEGG"), QStringLiteral("VEDLEGG"), FieldType::Blob, 0},
        };
        d.keys = {
            {.label = QStringLiteral("KON:KEY1"), .description = QStringLiteral("år, periode, bilag"),
             .fields = {P::AAR, P::PERIODE, P::BILAGSNR, P::KONTO}, .primary = true},
            {.label = QStringLiteral("KON:KEY2"), .description = QStringLiteral("bilag"), .fields = {P::AAR, P::BILAGSNR}, .unique = false, .autoComponent = 2},
            {.label = QStringLiteral("KON:KEY3"), .description = QStringLiteral("konto"), .fields = {P::KONTO}, .unique = false},
        };
        return d;
    }();
    return def;
}

// A code table with a unique case-insensitive text key.
namespace C {
enum Field : int { KODE, TEKST };
}
const TableDef &codeDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Kode");
        d.prefix = QStringLiteral("KOD");
        d.fields = {
            {QStringLiteral("KOD:KODE"), QStringLiteral("KODE"), FieldType::CString, 9},
            {QStringLiteral("KOD:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 50},
        };
        d.keys = {{.label = QStringLiteral("KOD:KEY"), .description = QStringLiteral("kode"), .fields = {C::KODE}, .primary = true}};
        return d;
    }();
    return def;
}


class Conformance : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "postgres") {
            auto pg = TestSupport::postgres();
            if (!pg) {
                if (TestSupport::requireServer())
                    FAIL() << "CI=true but no PostgreSQL server was given";
                GTEST_SKIP() << "no PostgreSQL server for this run";
            }
            ConnectionSettings::current() = *pg;
        } else {
            ConnectionSettings::current() = TestSupport::sqliteIn(m_dir);
        }
        ThreadContext::current().session().reset();
        const QString tag = QStringLiteral("T%1").arg(QRandomGenerator::global()->generate() % 100000000);
        m_postingName = tag + QStringLiteral("_Konf");
        m_codeName = tag + QStringLiteral("_Kode");
        ASSERT_TRUE(makeTable(postingDef(), m_postingName));
        ASSERT_TRUE(makeTable(codeDef(), m_codeName));
        posting = std::make_unique<Table>(postingDef());
        posting->setNameSource(&m_postingName);
        posting->open();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        code = std::make_unique<Table>(codeDef());
        code->setNameSource(&m_codeName);
        code->open();
        ASSERT_EQ(err(), 0);
    }

    void TearDown() override
    {
        posting.reset();
        code.reset();
        if (ThreadContext::current().session().isOpen()) {
            QSqlDatabase db = ThreadContext::current().session().database();
            const Dialect d = ThreadContext::current().session().dialect();
            for (const QString &n : {m_postingName, m_codeName})
                if (!n.isEmpty())
                    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(d, n));
        }
        ThreadContext::current().session().reset();
    }

    bool makeTable(const TableDef &def, const QString &name)
    {
        SqlSession &s = ThreadContext::current().session();
        if (!s.ensureOpen()) {
            ADD_FAILURE() << ThreadContext::current().errorText().toStdString();
            return false;
        }
        QSqlDatabase db = s.database();
        QString error;
        const bool ok = Schema::createTable(db, s.dialect(), def, name, &error);
        if (!ok)
            ADD_FAILURE() << error.toStdString();
        return ok;
    }

    void addPosting(const QString &aar, int periode, int bilag, const QString &konto, qint64 ore = 0)
    {
        Record &r = posting->rec();
        r.clear();
        r.setText(P::AAR, aar);
        r.setNum(P::PERIODE, periode);
        r.setNum(P::BILAGSNR, bilag);
        r.setText(P::KONTO, konto);
        r.setMoney(P::BELOP, Money::fromOre(ore));
        posting->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    // Reads the rest of the positioned order as "periode/bilag" strings.
    QStringList drain(bool forward = true)
    {
        QStringList seen;
        for (int guard = 0; guard < 100000; ++guard) {
            forward ? posting->next() : posting->previous();
            if (err())
                break;
            seen << QStringLiteral("%1/%2").arg(posting->rec().num(P::PERIODE)).arg(posting->rec().num(P::BILAGSNR));
        }
        EXPECT_EQ(err(), TableError::RecordNotAvailable);
        return seen;
    }

    QTemporaryDir m_dir;
    QString m_postingName, m_codeName;
    std::unique_ptr<Table> posting, code;
};

TEST_P(Conformance, ValuesRoundTripExactly)
{
    Record &r = posting->rec();
    r.clear();
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 3);
    r.setNum(P::BILAGSNR, 32767);
    r.setText(P::KONTO, QStringLiteral("123456789012"));           // cut to 8
    r.setText(P::TEKST, QStringLiteral("Kaffe og wienerbrød til møtet"));   // cut to 20
    ASSERT_TRUE(r.setMoney(P::BELOP, Money::fromOre(-99'999'999'999LL)));
    r.setNum(P::DATO, 81453);
    r.setNum(P::FLAGG, 255);
    r.setBlob(P::VEDLEGG, QByteArray("\x00\x01PDF\xff", 6));
    posting->add();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();

    posting->rec().clear();
    posting->rec().setText(P::AAR, QStringLiteral("2024"));
    posting->rec().setNum(P::PERIODE, 3);
    posting->rec().setNum(P::BILAGSNR, 32767);
    posting->rec().setText(P::KONTO, QStringLiteral("12345678"));
    posting->get(P::KEY1);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    EXPECT_EQ(r.text(P::KONTO), QStringLiteral("12345678"));
    EXPECT_EQ(r.text(P::TEKST), QStringLiteral("Kaffe og wienerbrød"));
    EXPECT_EQ(r.money(P::BELOP).ore(), -99'999'999'999LL);
    EXPECT_EQ(r.num(P::DATO), 81453);
    EXPECT_EQ(r.num(P::FLAGG), 255);
    // The BLOB is not read with the row, only on demand.
    EXPECT_EQ(r.blobState(P::VEDLEGG), Record::BlobState::NotLoaded);
    ASSERT_TRUE(posting->loadBlob(P::VEDLEGG));
    EXPECT_EQ(r.blob(P::VEDLEGG), QByteArray("\x00\x01PDF\xff", 6));
}

TEST_P(Conformance, OutOfRangeValuesAreRefusedNotWrapped)
{
    Record &r = posting->rec();
    r.clear();
    struct Case { int field; qint64 value; bool ok; };
    const Case cases[] = {
        {P::BILAGSNR, 32767, true}, {P::BILAGSNR, 32768, false}, {P::BILAGSNR, -32769, false},
        {P::FLAGG, 256, false}, {P::FLAGG, -1, false},
        {P::BELOP, 99'999'999'999LL, true}, {P::BELOP, 100'000'000'000LL, false},
    };
    for (const Case &c : cases) {
        r.setNum(c.field, 7);
        EXPECT_EQ(r.setNum(c.field, c.value), c.ok) << c.field << " " << c.value;
        EXPECT_EQ(r.num(c.field), c.ok ? c.value : 7) << "a refused value must leave the field as it was";
        if (!c.ok) {
            EXPECT_EQ(err(), TableError::ValueOutOfRange);
        }
    }
    EXPECT_FALSE(r.setMoney(P::BELOP, *Money::parse(QStringLiteral("1000000000,00"))));
}

TEST_P(Conformance, SetPositionsAtOrAfterTheBufferAndReadsBothWays)
{
    for (int p = 1; p <= 3; ++p)
        for (int b = 1; b <= 4; ++b)
            addPosting(QStringLiteral("2024"), p, b, QStringLiteral("4000"));
    addPosting(QStringLiteral("2023"), 12, 9, QStringLiteral("4000"));
    addPosting(QStringLiteral("2025"), 1, 1, QStringLiteral("4000"));

    // Exact values: the first row at or after them.
    Record &r = posting->rec();
    r.clear();
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 2);
    r.setNum(P::BILAGSNR, 3);
    r.setText(P::KONTO, QStringLiteral("4000"));
    posting->set(P::KEY1);
    EXPECT_EQ(drain().mid(0, 3), (QStringList{"2/3", "2/4", "3/1"}));

    // Year and period given, the rest low: the period's rows and on.
    r.clear(Mark::Low);
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 2);
    posting->set(P::KEY1);
    EXPECT_EQ(drain().mid(0, 5), (QStringList{"2/1", "2/2", "2/3", "2/4", "3/1"}));

    // The year given, the rest high, read backwards: the year's last row
    // first (how the next voucher number is found).
    r.clear(Mark::High);
    r.setText(P::AAR, QStringLiteral("2024"));
    posting->set(P::KEY1);
    posting->previous();
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(r.num(P::PERIODE), 3);
    EXPECT_EQ(r.num(P::BILAGSNR), 4);

    // A year with no rows, high marks, backwards: the row before it belongs
    // to another year, which the caller sees in the buffer.
    r.clear(Mark::High);
    r.setText(P::AAR, QStringLiteral("2022"));
    posting->set(P::KEY1);
    posting->previous();
    EXPECT_EQ(err(), TableError::RecordNotAvailable);

    // The whole key from the start and from the end.
    posting->set(P::KEY1, false);
    EXPECT_EQ(drain().size(), 14);
    posting->set(P::KEY1, false);
    const QStringList back = drain(false);
    ASSERT_EQ(back.size(), 14);
    EXPECT_EQ(back.first(), QStringLiteral("1/1"));   // 2025
    EXPECT_EQ(back.last(), QStringLiteral("12/9"));   // 2023

    // Turning round after a next reads the row before the one just read.
    r.clear(Mark::Low);
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 2);
    posting->set(P::KEY1);
    posting->next();
    posting->next();
    ASSERT_EQ(r.num(P::BILAGSNR), 2);
    posting->previous();
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(r.num(P::PERIODE), 2);
    EXPECT_EQ(r.num(P::BILAGSNR), 1);
}

TEST_P(Conformance, DuplicatesInAKeyComeInRowOrder)
{
    // Same year and voucher number in three periods; key 2 allows that.
    addPosting(QStringLiteral("2024"), 3, 5, QStringLiteral("A"));
    addPosting(QStringLiteral("2024"), 1, 5, QStringLiteral("A"));
    addPosting(QStringLiteral("2024"), 2, 5, QStringLiteral("A"));
    addPosting(QStringLiteral("2024"), 1, 4, QStringLiteral("A"));
    Record &r = posting->rec();
    r.clear();
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::BILAGSNR, 5);
    posting->set(P::KEY2);
    EXPECT_EQ(drain(), (QStringList{"3/5", "1/5", "2/5"}));
    // get on a key with duplicates gives the first of them
    r.clear();
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::BILAGSNR, 5);
    posting->get(P::KEY2);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(r.num(P::PERIODE), 3);
}

TEST_P(Conformance, ScansLongerThanOneBatchSeeEveryRowOnce)
{
    SqlSession &s = ThreadContext::current().session();
    TransactionGuard tx(s);
    ASSERT_TRUE(tx.begun());
    for (int b = 1; b <= 2500; ++b)
        addPosting(QStringLiteral("2024"), 1 + b % 12, b, QStringLiteral("K"));
    ASSERT_TRUE(tx.commit());
    posting->rec().clear(Mark::Low);
    posting->rec().setText(P::AAR, QStringLiteral("2024"));
    posting->set(P::KEY2);
    int n = 0, last = 0;
    for (posting->next(); !err(); posting->next()) {
        ++n;
        EXPECT_GT(posting->rec().num(P::BILAGSNR), last);
        last = int(posting->rec().num(P::BILAGSNR));
    }
    EXPECT_EQ(n, 2500);
}

TEST_P(Conformance, PutAfterAFailedGetFails)
{
    addPosting(QStringLiteral("2024"), 1, 1, QStringLiteral("A"), 100);
    Record &r = posting->rec();
    r.setText(P::KONTO, QStringLiteral("B"));
    posting->get(P::KEY1);
    EXPECT_EQ(err(), TableError::RecordNotFound);
    r.setMoney(P::BELOP, Money::fromOre(999));
    posting->put();
    EXPECT_EQ(err(), TableError::RecordNotAvailable);
    posting->remove();
    EXPECT_EQ(err(), TableError::RecordNotAvailable);
    // nothing changed in the table
    r.clear();
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 1);
    r.setNum(P::BILAGSNR, 1);
    r.setText(P::KONTO, QStringLiteral("A"));
    posting->get(P::KEY1);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(r.money(P::BELOP).ore(), 100);
    EXPECT_EQ(posting->count(), 1);
}

TEST_P(Conformance, RenumberingKeyFieldsDuringAScan)
{
    // Vouchers 2, 5, 9, 10 of period 1 become 1, 2, 3, 4 while the scan runs
    // over the key being changed.
    for (int b : {2, 5, 9, 10})
        addPosting(QStringLiteral("2024"), 1, b, QStringLiteral("A"));
    addPosting(QStringLiteral("2024"), 2, 11, QStringLiteral("A"));
    Record &r = posting->rec();
    r.clear(Mark::Low);
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 1);
    posting->set(P::KEY1);
    int next = 1, visited = 0;
    for (posting->next(); !err(); posting->next()) {
        if (r.num(P::PERIODE) != 1)
            break;
        ++visited;
        r.setNum(P::BILAGSNR, next++);
        posting->put();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    EXPECT_EQ(visited, 4);
    posting->set(P::KEY1, false);
    EXPECT_EQ(drain(), (QStringList{"1/1", "1/2", "1/3", "1/4", "2/11"}));
}

TEST_P(Conformance, DeletingDuringAScanSkipsNothing)
{
    for (int b = 1; b <= 40; ++b)
        addPosting(QStringLiteral("2024"), 1, b, QStringLiteral("A"));
    posting->set(P::KEY1, false);
    int visited = 0;
    for (posting->next(); !err(); posting->next()) {
        ++visited;
        if (posting->rec().num(P::BILAGSNR) % 2 == 0) {
            posting->remove();
            ASSERT_EQ(err(), 0);
        }
    }
    EXPECT_EQ(visited, 40);
    EXPECT_EQ(posting->count(), 20);
}

TEST_P(Conformance, KeysIgnoreCaseAndTrailingSpaces)
{
    Record &r = code->rec();
    const QStringList stored{QStringLiteral("abc"), QStringLiteral("æøå"), QStringLiteral("Zeta")};
    for (const QString &k : stored) {
        r.clear();
        r.setText(C::KODE, k);
        r.setText(C::TEKST, QStringLiteral("tekst ") + k);
        code->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    struct Case { const char *look; const char *found; };
    const Case cases[] = {{"ABC", "abc"}, {"abc   ", "abc"}, {"ÆØÅ", "æøå"}, {"æØå", "æøå"}, {"zETA", "Zeta"}};
    for (const Case &c : cases) {
        r.clear();
        r.setText(C::KODE, QString::fromUtf8(c.look));
        code->get(0);
        EXPECT_EQ(err(), 0) << c.look;
        EXPECT_EQ(r.text(C::KODE), QString::fromUtf8(c.found)) << c.look;
    }
    r.clear();
    r.setText(C::KODE, QStringLiteral("aeoa"));
    code->get(0);
    EXPECT_EQ(err(), TableError::RecordNotFound) << "æøå is not its ASCII look-alike";

    // A unique key refuses a value that differs only in case.
    for (const char *dup : {"ABC", "ÆØÅ"}) {
        r.clear();
        r.setText(C::KODE, QString::fromUtf8(dup));
        code->add();
        EXPECT_EQ(err(), TableError::DuplicateKey) << dup;
        EXPECT_EQ(code->duplicateKey(), 0);
    }
    EXPECT_EQ(code->count(), 3);
}

TEST_P(Conformance, PutWritesOnlyChangedColumnsAndKeepsTheBlob)
{
    Record &r = posting->rec();
    r.clear();
    r.setText(P::AAR, QStringLiteral("2024"));
    r.setNum(P::PERIODE, 1);
    r.setNum(P::BILAGSNR, 1);
    r.setBlob(P::VEDLEGG, QByteArray("bilag"));
    posting->add();
    ASSERT_EQ(err(), 0);
    posting->set(P::KEY1, false);
    posting->next();
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(r.blobState(P::VEDLEGG), Record::BlobState::NotLoaded);
    r.setText(P::TEKST, QStringLiteral("endret"));
    posting->put();
    ASSERT_EQ(err(), 0);
    posting->get(P::KEY1);
    ASSERT_TRUE(posting->loadBlob(P::VEDLEGG));
    EXPECT_EQ(r.blob(P::VEDLEGG), QByteArray("bilag")) << "a put without loading the BLOB must not wipe it";
    EXPECT_EQ(r.text(P::TEKST), QStringLiteral("endret"));
}

TEST_P(Conformance, AChangeByAnotherStationIsDetected)
{
    addPosting(QStringLiteral("2024"), 1, 1, QStringLiteral("A"), 100);
    posting->get(P::KEY1);
    ASSERT_EQ(err(), 0);
    {
        // Another context with a connection of its own changes the row.
        ThreadContext other(2);
        ContextScope scope(other);
        Table mine(postingDef());
        mine.setNameSource(&m_postingName);
        mine.open();
        ASSERT_EQ(err(), 0);
        mine.rec() = posting->rec();
        mine.get(P::KEY1);
        ASSERT_EQ(err(), 0);
        mine.rec().setMoney(P::BELOP, Money::fromOre(555));
        mine.put();
        ASSERT_EQ(err(), 0);
        mine.close();
    }
    posting->rec().setMoney(P::BELOP, Money::fromOre(777));
    posting->put(true);
    EXPECT_EQ(err(), TableError::RecordChanged);
    ASSERT_TRUE(posting->reread());
    EXPECT_EQ(posting->rec().money(P::BELOP).ore(), 555);
}

// With fields the definition marks as maintained by the program: another
// station's change of those alone does not refuse a checked write that
// leaves them alone; the write keeps them as they are now. Any other change,
// or a change of the same field, still refuses it.
TEST_P(Conformance, ACheckedWriteIgnoresOnlyMaintainedFieldsItLeavesAlone)
{
    static const TableDef maintainedDef = [] {
        TableDef d = postingDef();
        d.maintained = {P::BILAGSNR, P::BELOP};
        return d;
    }();
    struct Case {
        const char *what;
        std::function<void(Record &)> other, mine;
        bool refused;
    };
    const Case cases[] = {
        {"renumbered and rebalanced elsewhere", [](Record &r) { r.setNum(P::BILAGSNR, 70); r.setMoney(P::BELOP, Money::fromOre(555)); },
         [](Record &r) { r.setText(P::TEKST, QStringLiteral("min")); }, false},
        {"another field changed elsewhere", [](Record &r) { r.setText(P::TEKST, QStringLiteral("annen")); },
         [](Record &r) { r.setNum(P::FLAGG, 1); }, true},
        {"the same maintained field changed here", [](Record &r) { r.setMoney(P::BELOP, Money::fromOre(555)); },
         [](Record &r) { r.setMoney(P::BELOP, Money::fromOre(777)); }, true},
    };
    int bilag = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        addPosting(QStringLiteral("2024"), 1, ++bilag, QStringLiteral("A"), 100);
        const qint64 id = posting->rowId();
        Table t(maintainedDef);
        t.setNameSource(&m_postingName);
        t.open();
        ASSERT_EQ(err(), 0);
        t.getById(id);
        ASSERT_EQ(err(), 0);
        {
            // Another context with a connection of its own.
            ThreadContext other(2);
            ContextScope scope(other);
            Table theirs(postingDef());
            theirs.setNameSource(&m_postingName);
            theirs.open();
            theirs.getById(id);
            ASSERT_EQ(err(), 0);
            c.other(theirs.rec());
            theirs.put();
            ASSERT_EQ(err(), 0);
            theirs.close();
        }
        c.mine(t.rec());
        t.put(true);
        if (c.refused) {
            EXPECT_EQ(err(), TableError::RecordChanged);
        } else {
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
            EXPECT_EQ(t.rec().num(P::BILAGSNR), 70) << "the buffer holds the number as it is now";
            posting->getById(id);
            EXPECT_EQ(posting->rec().num(P::BILAGSNR), 70);
            EXPECT_EQ(posting->rec().money(P::BELOP).ore(), 555);
            EXPECT_EQ(posting->rec().text(P::TEKST), QStringLiteral("min"));
        }
        t.close();
    }
}

// The fields a user changed (against the row as it was read) applied onto
// the row as it is now; a field changed on both sides to different values
// keeps the row's value and is answered.
TEST(ApplyChanges, TakesOnlyTheUsersChangesAndNamesTheFieldsChangedOnBothSides)
{
    Record base(&postingDef());
    base.clear();
    base.setText(P::TEKST, QStringLiteral("lest"));
    base.setMoney(P::BELOP, Money::fromOre(100));
    base.setNum(P::BILAGSNR, 4);
    Record mine = base, now = base;
    mine.setMoney(P::BELOP, Money::fromOre(200));   // only here
    mine.setNum(P::FLAGG, 1);                        // both, to the same value
    mine.setText(P::KONTO, QStringLiteral("mitt"));  // both, to different values
    now.setText(P::TEKST, QStringLiteral("annen"));  // only there
    now.setNum(P::BILAGSNR, 3);
    now.setNum(P::FLAGG, 1);
    now.setText(P::KONTO, QStringLiteral("deres"));
    EXPECT_EQ(applyChanges(now, base, mine), QVector<int>{P::KONTO});
    EXPECT_EQ(now.money(P::BELOP).ore(), 200);
    EXPECT_EQ(now.text(P::TEKST), QStringLiteral("annen"));
    EXPECT_EQ(now.num(P::BILAGSNR), 3);
    EXPECT_EQ(now.num(P::FLAGG), 1);
    EXPECT_EQ(now.text(P::KONTO), QStringLiteral("deres"));
}

TEST_P(Conformance, OpenErrors)
{
    QString missing = QStringLiteral("Finnes_ikke_%1").arg(QRandomGenerator::global()->generate() % 100000);
    Table t(postingDef());
    t.setNameSource(&missing);
    t.open();
    EXPECT_EQ(err(), TableError::FileNotFound);
    EXPECT_FALSE(t.isOpen());
    for (const char *bad : {"a\"b", "a;b", "a]b", "a b", "   ", "x\n"}) {
        missing = QString::fromUtf8(bad);
        t.open();
        EXPECT_EQ(err(), TableError::BadPrefix) << bad;
    }
    posting->open();
    EXPECT_EQ(err(), TableError::FileAlreadyOpen);
}

// A table another tool made: nullable columns and a real date column
// (SQLite keeps such dates as ISO text). Read and written back, with the
// unchanged-check of the managers, the date stays what it was.
TEST_P(Conformance, TablesMadeByOtherToolsAreReadAndWritten)
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Ekstern");
        d.prefix = QStringLiteral("EKS");
        d.fields = {{QStringLiteral("EKS:KODE"), QStringLiteral("KODE"), FieldType::CString, 9},
                    {QStringLiteral("EKS:DATO"), QStringLiteral("DATO"), FieldType::Date, 0},
                    {QStringLiteral("EKS:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 20}};
        d.keys = {{.label = QStringLiteral("EKS:KEY"), .description = QStringLiteral("kode"), .fields = {0}, .primary = true}};
        return d;
    }();
    const QString name = m_codeName + QStringLiteral("_Ekstern");
    SqlSession &s = ThreadContext::current().session();
    QSqlQuery q(s.database());
    const QString id = s.dialect() == Dialect::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY") : QStringLiteral("SERIAL PRIMARY KEY");
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE \"%1\" (\"ID\" %2, \"KODE\" VARCHAR(9), \"DATO\" DATE, \"TEKST\" VARCHAR(20))")
                           .arg(name, id)));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"%1\" (\"KODE\", \"DATO\", \"TEKST\") VALUES ('A', '2024-01-01', NULL)").arg(name)));
    Table t(def);
    QString source = name;
    t.setNameSource(&source);
    t.open();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    t.rec().setText(0, QStringLiteral("A"));
    t.get(0);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(t.rec().num(1), 81453);
    EXPECT_EQ(t.rec().text(2), QString());
    t.rec().setText(2, QStringLiteral("endret"));
    t.put(true);
    EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    t.get(0);
    EXPECT_EQ(t.rec().num(1), 81453);
    EXPECT_EQ(t.rec().text(2), QStringLiteral("endret"));
    t.close();
    q.exec(QStringLiteral("DROP TABLE \"%1\"").arg(name));
}

// Texts are stored as given or refused, the same on both databases: a NUL
// (which a server would end the text at while reporting success) is
// refused before the write, and a text cut to its width keeps whole
// characters (no lone half of a surrogate pair reaches the database).
TEST_P(Conformance, TextsAreStoredWholeOrRefused)
{
    const QString clef = QString::fromUcs4(U"\U0001D11E");   // two UTF-16 units
    struct Case {
        QString given;
        QString stored;
    };
    const Case cases[] = {
        {QStringLiteral("a").repeated(19) + clef, QStringLiteral("a").repeated(19)},   // the pair would straddle 20
        {QStringLiteral("a").repeated(18) + clef, QStringLiteral("a").repeated(18) + clef},
        {QString(25, u'æ'), QString(20, u'æ')},   // 20 characters, not 20 bytes
        {QStringLiteral("linje 1\r\nlinje\t2"), QStringLiteral("linje 1\r\nlinje\t2")},
    };
    int nr = 0;
    for (const Case &c : cases) {
        posting->rec().clear();
        posting->rec().setText(P::AAR, QStringLiteral("2024"));
        posting->rec().setNum(P::BILAGSNR, ++nr);
        posting->rec().setText(P::TEKST, c.given);
        posting->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        ASSERT_TRUE(posting->reread());
        EXPECT_EQ(posting->rec().text(P::TEKST), c.stored) << nr;
    }

    const qint64 rows = posting->count();
    posting->rec().clear();
    posting->rec().setText(P::AAR, QStringLiteral("2024"));
    posting->rec().setNum(P::BILAGSNR, ++nr);
    posting->rec().setText(P::TEKST, QStringLiteral("før") + QChar(u'\0') + QStringLiteral("etter"));
    posting->add();
    EXPECT_EQ(err(), TableError::InvalidCharacter);
    EXPECT_EQ(posting->count(), rows);

    // a change to such a text is refused too, and the row keeps its text
    posting->rec().clear();
    posting->rec().setText(P::AAR, QStringLiteral("2024"));
    posting->rec().setNum(P::BILAGSNR, 1);
    posting->get(P::KEY2);
    ASSERT_EQ(err(), 0);
    posting->rec().setText(P::TEKST, QStringLiteral("x") + QChar(u'\0'));
    posting->put();
    EXPECT_EQ(err(), TableError::InvalidCharacter);
    ASSERT_TRUE(posting->reread());
    EXPECT_EQ(posting->rec().text(P::TEKST), QStringLiteral("a").repeated(19));
}

// The server ends this session's connection, as a restart or an
// administrator's pg_terminate_backend does (only ours: other tests run
// beside on the same server).
void endOurConnection()
{
    qint64 pid = 0;
    {
        QSqlQuery q(ThreadContext::current().session().database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
        pid = q.value(0).toLongLong();
    }
    const QString name = QStringLiteral("pv-ender");
    QString error;
    ASSERT_TRUE(SqlSession::openConnection(ConnectionSettings::current(), name, &error, nullptr)) << error.toStdString();
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery k(db);
        ASSERT_TRUE(k.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        for (int i = 0; i < 250; ++i) {
            QSqlQuery w(db);
            if (!w.exec(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = %1").arg(pid)) || !w.next())
                break;
            QThread::msleep(20);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// After the server ended the connection: a read outside a transaction
// connects again and is answered; a write inside a transaction fails as a
// lost connection, the transaction is gone as a whole, and the next
// operation connects again. Before, every later operation failed until the
// program was restarted.
TEST_P(Conformance, ALostServerConnectionIsMadeAgain)
{
    if (GetParam() != "postgres")
        GTEST_SKIP() << "an SQLite file has no connection to lose";
    const auto add = [&](int nr) {
        posting->rec().clear();
        posting->rec().setText(P::AAR, QStringLiteral("2024"));
        posting->rec().setNum(P::BILAGSNR, nr);
        posting->add();
        return err();
    };
    for (int nr = 1; nr <= 3; ++nr)
        ASSERT_EQ(add(nr), 0);

    // a read by key, then a scan, each after the connection was ended
    endOurConnection();
    posting->rec().clear();
    posting->rec().setText(P::AAR, QStringLiteral("2024"));
    posting->rec().setNum(P::BILAGSNR, 2);
    posting->get(P::KEY2);
    EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    EXPECT_EQ(posting->rec().num(P::BILAGSNR), 2);
    endOurConnection();
    int rows = 0;
    posting->set(P::KEY2, false);
    for (posting->next(); !err(); posting->next())
        ++rows;
    EXPECT_EQ(err(), TableError::RecordNotAvailable) << ThreadContext::current().errorText().toStdString();
    EXPECT_EQ(rows, 3);

    // inside a transaction: the write fails, nothing of it stays
    {
        TransactionGuard tx(*posting->session());
        ASSERT_TRUE(tx.begun());
        ASSERT_EQ(add(4), 0);
        endOurConnection();
        EXPECT_EQ(add(5), TableError::ConnectionLost);
        EXPECT_FALSE(tx.commit());
    }
    EXPECT_EQ(posting->count(), 3);
    {
        TransactionGuard tx(*posting->session());
        ASSERT_TRUE(tx.begun()) << ThreadContext::current().errorText().toStdString();
        ASSERT_EQ(add(6), 0);
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(posting->count(), 4);

    // a write outside a transaction is not run twice: it fails once, the
    // next one connects again
    endOurConnection();
    EXPECT_EQ(add(7), TableError::ConnectionLost);
    EXPECT_EQ(add(8), 0);
    EXPECT_EQ(posting->count(), 5);
}

PV_ON_BOTH_DATABASES(Conformance);

} // namespace

namespace {
// Local indexed files: a single-table SQLite file in the current directory.
const TableDef &localDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Lokal");
        d.prefix = QStringLiteral("LOK");
        d.storage = TableDef::Storage::LocalFile;
        d.fileName = QStringLiteral("Lokal.zrb");
        d.fields = {{QStringLiteral("LOK:NR"), QStringLiteral("NR"), FieldType::PString, 2},
                    {QStringLiteral("LOK:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 40}};
        d.keys = {{.label = QStringLiteral("LOK:KEY"), .description = QStringLiteral("nr"), .fields = {0}, .primary = true}};
        return d;
    }();
    return def;
}

class LocalFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override { QDir::setCurrent(m_old); }
    QTemporaryDir m_dir;
    QString m_old;
};

TEST_F(LocalFile, MissingIsNotFoundAndCreateMakesIt)
{
    Table t(localDef());
    t.open();
    EXPECT_EQ(err(), TableError::FileNotFound);
    ASSERT_TRUE(t.create());
    t.open();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    t.rec().setText(0, QStringLiteral("QX"));
    t.rec().setText(1, QStringLiteral("Region øst"));
    t.add();
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    t.close();
    // Under its relative name: another current directory has no such file.
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    t.open();
    EXPECT_EQ(err(), TableError::FileNotFound);
    QDir::setCurrent(m_dir.path());
    t.open();
    t.rec().clear();
    t.rec().setText(0, QStringLiteral("qx"));
    t.get(0);
    ASSERT_EQ(err(), 0);
    EXPECT_EQ(t.rec().text(1), QStringLiteral("Region øst"));
}

TEST_F(LocalFile, AFileThatIsNoDatabaseIsAnErrorNotACrash)
{
    QFile f(QStringLiteral("Lokal.zrb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("This is not a database file, just text.\n");
    f.close();
    Table t(localDef());
    t.open();
    EXPECT_EQ(err(), TableError::InvalidFile);
    EXPECT_FALSE(t.isOpen());
}

TEST_F(LocalFile, AReadOnlyFileOpensOnlyForReading)
{
    if (TestSupport::ranAsUnprivileged())   // root may write any file
        return;
    {
        Table t(localDef());
        ASSERT_TRUE(t.create());
    }
    QFile::setPermissions(QStringLiteral("Lokal.zrb"), QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_FALSE(QFileInfo(QStringLiteral("Lokal.zrb")).isWritable()) << "a user who can write read-only files";
    Table t(localDef());
    t.open(AccessMode::ReadWrite);
    EXPECT_EQ(err(), TableError::AccessDenied);
    t.open(AccessMode::ReadOnly);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    t.rec().setText(0, QStringLiteral("01"));
    t.add();
    EXPECT_EQ(err(), TableError::AccessDenied);
}
} // namespace
