// Values written into the cash-book table by another tool that a field
// cannot hold (a voucher number beyond the 16-bit field, text in a number
// column): scans, the list, the reservation and the renumbering go on from
// the database's own values and report the row, on SQLite and PostgreSQL.
#include "cashbook/vouchers.h"
#include "data/tablenames.h"
#include "platform/table/tableerror.h"
#include "platform/table/unfitvalues.h"
#include "platform/window/browsemodel.h"
#include "support/regiondb.h"
#include <QCoreApplication>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {
const QString Aar = QStringLiteral("2024");

class StoredValues : public TestSupport::RegionTestWith<TableId::Kassebok> {
protected:
    void SetUp() override
    {
        RegionTestWith::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UnfitValues::forget();
        // A server column of our own is a SMALLINT and cannot take 40000;
        // a table made by another tool may have a wider column.
        if (GetParam() == "postgres") {
            ASSERT_TRUE(region->database().exec(QStringLiteral("ALTER TABLE \"%1\" ALTER COLUMN \"BILAGSNR\" TYPE INTEGER")
                                                    .arg(TableNames::sqlName(TableId::Kassebok))));
        }
    }

    void add(int periode, int bilag)
    {
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, periode);
        t.rec().setNum(K_B::BILAGSNR, bilag);
        t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("4000"));
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    // Writes a value straight into the table, as another tool would.
    void writeStraight(int bilag, const QString &value)
    {
        ASSERT_TRUE(region->database().exec(QStringLiteral("UPDATE \"%1\" SET \"BILAGSNR\" = %2 WHERE \"BILAGSNR\" = %3")
                                                .arg(TableNames::sqlName(TableId::Kassebok), value)
                                                .arg(bilag)));
        tbl(TableId::Kassebok).forgetReadAhead();
    }

    bool sqlite() const { return GetParam() == "sqlite"; }

    // Reads period 1 in voucher order up to the row whose number is unfit,
    // which t then holds.
    void readToUnfitRow(Table &t)
    {
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, 1);
        t.set(K_B::KASSEBOK_KEY2);
        for (t.next(); !err() && !t.rec().isUnfit(K_B::BILAGSNR); t.next()) {
        }
        ASSERT_EQ(err(), 0);
    }

    // Reads the table through each key (-1: in stored order), forward from
    // the start and backward from the end, at most 200 reads a way: every
    // one of `rows` rows once, `unfitRows` of them unfit (checked on each
    // row by `unfit`, which tests what such a row holds); with
    // `endsNotAvailable` each way ends on RecordNotAvailable.
    void scanEveryKey(std::initializer_list<int> keys, int rows, int unfitRows,
                      const std::function<bool(const Record &)> &unfit, bool endsNotAvailable = false)
    {
        Table &t = tbl(TableId::Kassebok);
        for (const int key : keys) {
            for (const bool forward : {true, false}) {
                QSet<qint64> seen;
                int reads = 0, unfitSeen = 0;
                t.rec().clear(forward ? Mark::Low : Mark::High);
                t.set(key, false);
                for (forward ? t.next() : t.previous(); !err() && reads < 200; forward ? t.next() : t.previous()) {
                    ++reads;
                    seen.insert(t.rowId());
                    if (unfit(t.rec()))
                        ++unfitSeen;
                }
                if (endsNotAvailable) {
                    EXPECT_EQ(err(), TableError::RecordNotAvailable) << ThreadContext::current().errorText().toStdString();
                }
                EXPECT_EQ(reads, rows) << "key " << key << (forward ? " forward" : " backward");
                EXPECT_EQ(seen.size(), rows);
                EXPECT_EQ(unfitSeen, unfitRows);
            }
        }
        ThreadContext::current().clearError();
    }
};

// Every posting of the period once, whatever a row holds: the scan
// continues from the database's value, never from the 0 it reads as.
// Before, the scan started again near the beginning for ever.
TEST_P(StoredValues, AScanPassesEachRowOnce)
{
    for (int nr = 1; nr <= 40; ++nr)
        add(1, nr);
    writeStraight(7, QStringLiteral("40000"));
    if (sqlite())
        writeStraight(20, QStringLiteral("'x'"));
    scanEveryKey({int(K_B::KASSEBOK_KEY2), int(K_B::KASSEBOK_KEY3), -1}, 40, sqlite() ? 2 : 1, [](const Record &r) {
        if (!r.isUnfit(K_B::BILAGSNR))
            return false;
        EXPECT_EQ(r.num(K_B::BILAGSNR), 0);
        EXPECT_TRUE(r.stored(K_B::BILAGSNR).toString() == QLatin1String("40000")
                    || r.stored(K_B::BILAGSNR).toString() == QLatin1String("x"));
        return true;
    });
    Table &t = tbl(TableId::Kassebok);

    // A row read and written back unchanged keeps the database's value.
    ASSERT_NO_FATAL_FAILURE(readToUnfitRow(t));
    t.rec().setText(K_B::TEKST, QStringLiteral("endret"));
    t.put(true);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    ASSERT_TRUE(t.reread());
    EXPECT_EQ(t.rec().text(K_B::TEKST), QStringLiteral("endret"));
    EXPECT_TRUE(t.rec().isUnfit(K_B::BILAGSNR));
}

// Bytes in a key column (a BLOB where a number or a text belongs) are read
// as unfit like any value the field cannot hold: the scan passes each row
// once, in both directions and every key, and each is noted once. Before,
// SQLite's X'3132' was read as the number 12 and the scan started again
// before it for ever ("Avslutt periode" at 100 % CPU); a server column of
// bytes failed every scan.
TEST_P(StoredValues, BytesInAKeyColumnAreUnfitAndScansPassThem)
{
    for (int nr = 1; nr <= 20; ++nr)
        add(1, nr);
    const QString table = TableNames::sqlName(TableId::Kassebok);
    int bytesRows = 0;
    if (sqlite()) {
        writeStraight(5, QStringLiteral("X'3132'"));
        writeStraight(9, QStringLiteral("X'00'"));
        ASSERT_TRUE(region->database().exec(
            QStringLiteral("UPDATE \"%1\" SET \"AAR\" = CAST(\"AAR\" AS BLOB) WHERE \"BILAGSNR\" = 12").arg(table)));
        bytesRows = 3;
    } else {
        // a column of another tool's making, holding bytes in every row
        ASSERT_TRUE(region->database().exec(
            QStringLiteral("ALTER TABLE \"%1\" ALTER COLUMN \"BILAGSNR\" DROP DEFAULT, ALTER COLUMN \"BILAGSNR\" TYPE BYTEA "
                           "USING convert_to(\"BILAGSNR\"::text, 'UTF8')").arg(table)));
        bytesRows = 20;
    }
    tbl(TableId::Kassebok).forgetReadAhead();
    scanEveryKey({int(K_B::KASSEBOK_KEY1), int(K_B::KASSEBOK_KEY2), int(K_B::KASSEBOK_KEY3), -1}, 20, bytesRows,
                 [](const Record &r) {
                     if (!r.isUnfit(K_B::BILAGSNR) && !r.isUnfit(K_B::AAR))
                         return false;
                     EXPECT_EQ(r.stored(r.isUnfit(K_B::AAR) ? K_B::AAR : K_B::BILAGSNR).metaType().id(),
                               QMetaType::QByteArray);
                     return true;
                 },
                 true);
    Table &t = tbl(TableId::Kassebok);
    const QStringList notes = UnfitValues::takeNew();
    EXPECT_EQ(notes.size(), bytesRows) << notes.join(u'\n').toStdString();
    if (sqlite()) {
        EXPECT_EQ(notes.filter(QStringLiteral("kolonne BILAGSNR")).filter(QStringLiteral(": \"X'3132'\"")).size(), 1);
        EXPECT_EQ(notes.filter(QStringLiteral("kolonne BILAGSNR")).filter(QStringLiteral(": \"X'00'\"")).size(), 1);
        EXPECT_EQ(notes.filter(QStringLiteral("kolonne AAR")).filter(QStringLiteral(": \"X'32303234'\"")).size(), 1);
    }

    // Found by its key, changed and written back without touching the bytes.
    ASSERT_NO_FATAL_FAILURE(readToUnfitRow(t));
    const QVariant bytes = t.rec().stored(K_B::BILAGSNR);
    t.rec().setText(K_B::TEKST, QStringLiteral("endret"));
    t.put(true);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    ASSERT_TRUE(t.reread());
    EXPECT_EQ(t.rec().text(K_B::TEKST), QStringLiteral("endret"));
    EXPECT_EQ(t.rec().stored(K_B::BILAGSNR), bytes);
    t.rec().setNum(K_B::BILAGSNR, 0);
    t.rec().setStored(K_B::BILAGSNR, bytes, true);
    t.get(K_B::KASSEBOK_KEY3);
    EXPECT_EQ(err(), 0);
    EXPECT_TRUE(UnfitValues::takeNew().isEmpty()) << "each row is noted once";
}

// The list pages through such rows, shows the value as stored and marked,
// and reports each once, naming table, column and row.
TEST_P(StoredValues, TheListShowsTheRowMarkedAndReportsItOnce)
{
    for (int nr = 1; nr <= 30; ++nr)
        add(1, nr);
    writeStraight(30, QStringLiteral("40000"));   // the last row of the period
    BrowseModel model(tableDef(TableId::Kassebok));
    model.setTableName(TableNames::sqlName(TableId::Kassebok));
    model.setPageRows(4);
    model.setMaxPages(3);
    model.setOrder(K_B::KASSEBOK_KEY2, {{K_B::AAR, Aar, {}}, {K_B::PERIODE, 1, {}}});
    model.addColumn(BrowseColumn(QStringLiteral("Bilagsnr"), K_B::BILAGSNR));
    const QString report = QStringLiteral("Ugyldig verdi i %1, kolonne BILAGSNR, rad ")
                               .arg(TableNames::sqlName(TableId::Kassebok));
    region->dialogs().expectMessageContaining(report);

    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(model.loadFirst());
        int rows = model.rows(), fetches = 0;
        while (!model.atEnd() && fetches++ < 50)
            rows += model.fetchAfter(model.pageRows());
        EXPECT_EQ(rows, 30);
        const BrowseModel::Row &last = model.row(model.rows() - 1);
        EXPECT_EQ(last.cells.value(0), QStringLiteral("40000"));
        EXPECT_TRUE(last.unfit.value(0));
        EXPECT_EQ(model.data(model.index(model.rows() - 1, 0), Qt::ToolTipRole).toString(), QStringLiteral("Ugyldig verdi"));
        // and back to the start from there
        while (!model.atStart() && fetches++ < 100)
            rows += model.fetchBefore(model.pageRows());
        EXPECT_EQ(model.row(0).cells.value(0), QStringLiteral("1"));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(region->dialogs().pending(), 0);
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join(u'\n').toStdString();
}

// The reservation takes the year's highest number from the database: a
// number that exists is never handed out again. Before, a row holding
// 40000 or 'x' was read as 0 and number 1 was given a second time.
TEST_P(StoredValues, TheReservationNeverHandsOutANumberThatExists)
{
    FileManager &f = fm(TableId::Kassebok);
    Table &t = tbl(TableId::Kassebok);
    for (int nr = 1; nr <= 3; ++nr)
        add(nr == 3 ? 2 : 1, nr);
    if (sqlite()) {
        add(1, 4);
        writeStraight(4, QStringLiteral("'x'"));
        f.rec().clear();
        f.rec().setText(K_B::AAR, Aar);
        f.rec().setNum(K_B::PERIODE, 1);
        ASSERT_EQ(f.primeRecord(true), Level::Benign);
        EXPECT_EQ(f.rec().num(K_B::BILAGSNR), 4);   // text is no number; 1..3 are taken
        ASSERT_EQ(rm(TableId::Kassebok).cancelAutoInc(), Level::Benign);
    }
    add(1, 5);
    writeStraight(5, QStringLiteral("40000"));
    const qint64 before = t.count();
    region->dialogs().expectMessageContaining(QStringLiteral("BILAGSNR"));
    f.rec().clear();
    f.rec().setText(K_B::AAR, Aar);
    f.rec().setNum(K_B::PERIODE, 1);
    EXPECT_EQ(f.primeRecord(true), Level::Failed);   // 40001 does not fit the field
    EXPECT_EQ(t.count(), before);
    EXPECT_EQ(region->dialogs().pending(), 0);
}

// The renumbering refuses a period holding a number that is no number and
// writes nothing.
TEST_P(StoredValues, TheRenumberingRefusesTextInTheNumberColumn)
{
    if (!sqlite())
        GTEST_SKIP() << "a server's number column holds no text";
    for (int nr : {1, 3, 4, 5, 6})
        add(1, nr);
    writeStraight(4, QStringLiteral("'x'"));
    region->dialogs().expectMessageContaining(QStringLiteral("kolonne BILAGSNR"), 1, QStringLiteral("Advarsel!"));
    EXPECT_FALSE(KontrollerBilagsnummer({Aar, 1, 2}, false));
    // bytes that spell a number are refused the same way
    ASSERT_TRUE(region->database().exec(QStringLiteral("UPDATE \"%1\" SET \"BILAGSNR\" = 4 WHERE \"BILAGSNR\" = 'x'")
                                            .arg(TableNames::sqlName(TableId::Kassebok))));
    writeStraight(6, QStringLiteral("X'3132'"));
    region->dialogs().expectMessageContaining(QStringLiteral(": \"12\""), 1, QStringLiteral("Advarsel!"));
    EXPECT_FALSE(KontrollerBilagsnummer({Aar, 1, 2}, false));
    const QVariant five = [&] {
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::BILAGSNR, 5);
        t.get(K_B::KASSEBOK_KEY3);
        return err() ? QVariant() : QVariant(t.rec().num(K_B::BILAGSNR));
    }();
    EXPECT_EQ(five, QVariant(qint64(5)));   // nothing moved
    EXPECT_EQ(region->dialogs().pending(), 0);
}

PV_ON_BOTH_DATABASES(StoredValues);
}
