// The table layer and its managers when the server ends the connection
// under a running program (a restart, an administrator ending the backend):
// the next operation connects again; what ran inside a transaction is gone
// as a whole and said once; while the server stays away every operation
// says the connection is lost, and the first after its return works.
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/errormanager.h"
#include "platform/table/guards.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "support/regiondb.h"
#include <gtest/gtest.h>

namespace {
using TestSupport::FreshDatabase;
using TestSupport::RegionContext;

QString errText() { return ThreadContext::current().errorText(); }

class LostConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        PV_REQUIRE_POSTGRES(pg);
        region = std::make_unique<RegionContext>(FreshDatabase::Kind::Postgres);
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        region->open(TableId::Konto_Koststed);
        for (const char *code : {"100", "200"}) {
            Table &t = tbl(TableId::Konto_Koststed);
            t.rec().clear();
            t.rec().setText(K_K::KOSTSTED, QString::fromLatin1(code));
            t.rec().setText(K_K::TEKST, QStringLiteral("Sted ") + QString::fromLatin1(code));
            t.add();
            ASSERT_EQ(err(), 0) << errText().toStdString();
        }
    }
    void TearDown() override
    {
        if (region) {
            region->database().allowConnections(nullptr);
            region.reset();
        }
    }

    void endConnections(bool refuseNew = false)
    {
        QString error;
        ASSERT_TRUE(region->database().endConnections(refuseNew, &error)) << error.toStdString();
    }

    // Reads a cost centre through the managers; its text, or empty.
    QString tekst(const char *code)
    {
        FileManager &f = fm(TableId::Konto_Koststed);
        f.rec().clear();
        f.rec().setText(K_K::KOSTSTED, QString::fromLatin1(code));
        return f.tryFetch(K_K::KONTO_KOSTSTED_KEY) == Level::Benign ? f.rec().text(K_K::TEKST) : QString();
    }

    // Changes a cost centre's text through its relation manager.
    int change(const char *code, const QString &text)
    {
        if (tekst(code).isEmpty())
            return -1;
        rec(TableId::Konto_Koststed).setText(K_K::TEKST, text);
        return rm(TableId::Konto_Koststed).update();
    }

    std::unique_ptr<RegionContext> region;
};

// Outside a transaction nothing is lost with the connection: a read, a
// write transaction begun afterwards and a table opened for the first time
// each connect again and go on without a word to the user.
TEST_F(LostConnection, TheNextOperationConnectsAgain)
{
    endConnections();
    EXPECT_EQ(tekst("200"), QStringLiteral("Sted 200")) << errText().toStdString();

    endConnections();
    EXPECT_EQ(change("100", QStringLiteral("Endret")), Level::Benign) << errText().toStdString();
    endConnections();
    ASSERT_EQ(rm(TableId::Konto_Koststed).update(), Level::Benign) << errText().toStdString();
    EXPECT_EQ(tekst("100"), QStringLiteral("Endret"));

    endConnections();
    Table formaal(tableDef(TableId::Konto_Formaal));
    formaal.setNameSource(&TableNames::sqlName(TableId::Konto_Formaal));
    formaal.open();
    EXPECT_EQ(err(), 0) << errText().toStdString();
    EXPECT_TRUE(region->dialogs().shown().empty()) << region->dialogs().messageTexts().join(u'\n').toStdString();
}

// The server ends the connection in the middle of a change's transaction
// (here a trigger ends its own backend at the UPDATE): nothing of the
// change stays, the user is told once in one line, and the next change
// connects again and is stored.
TEST_F(LostConnection, AWriteInsideATransactionIsRolledBackAndToldOnce)
{
    const QString table = TableNames::sqlName(TableId::Konto_Koststed);
    QString error;
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("CREATE FUNCTION pv_end_me() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$BEGIN IF NEW.\"TEKST\" = 'Borte' THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
                       "END IF; RETURN NEW; END$$"),
        &error))
        << error.toStdString();
    ASSERT_TRUE(region->database().exec(QStringLiteral("CREATE TRIGGER pv_end_me BEFORE UPDATE ON \"%1\" "
                                                       "FOR EACH ROW EXECUTE FUNCTION pv_end_me()")
                                            .arg(table),
                                        &error))
        << error.toStdString();

    region->dialogs().expectMessageContaining(TableError::text(TableError::ConnectionLost), 1,
                                              QStringLiteral("Record was not updated"));
    EXPECT_EQ(change("100", QStringLiteral("Borte")), Level::Failed);
    EXPECT_EQ(region->dialogs().pending(), 0);
    ASSERT_EQ(region->dialogs().messageTexts().size(), 1) << "told once";
    EXPECT_FALSE(region->dialogs().messageTexts().front().contains(u'\n'))
        << "one clear line, not the driver's report: " << region->dialogs().messageTexts().front().toStdString();
    EXPECT_EQ(rec(TableId::Konto_Koststed).text(K_K::TEKST), QStringLiteral("Sted 100")) << "the buffer as stored";

    EXPECT_EQ(tekst("100"), QStringLiteral("Sted 100")) << errText().toStdString();
    EXPECT_EQ(change("100", QStringLiteral("Endret")), Level::Benign) << errText().toStdString();
    EXPECT_EQ(tekst("100"), QStringLiteral("Endret"));
    EXPECT_EQ(region->dialogs().messageTexts().size(), 1);
}

// While the server stays away every operation fails as a lost connection
// (never as a missing row or table), and the first one after its return
// works again.
TEST_F(LostConnection, WhileTheServerIsAwayEachOperationSaysSoUntilItIsBack)
{
    endConnections(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(tekst("200").isEmpty());
        EXPECT_EQ(err(), TableError::ConnectionLost) << errText().toStdString();
        TransactionGuard tx(*tbl(TableId::Konto_Koststed).session());
        EXPECT_FALSE(tx.begun());
        EXPECT_EQ(err(), TableError::ConnectionLost) << errText().toStdString();
    }
    Table formaal(tableDef(TableId::Konto_Formaal));
    formaal.setNameSource(&TableNames::sqlName(TableId::Konto_Formaal));
    formaal.open();
    EXPECT_EQ(err(), TableError::ConnectionLost) << "not a missing table: " << errText().toStdString();

    QString error;
    ASSERT_TRUE(region->database().allowConnections(&error)) << error.toStdString();
    EXPECT_EQ(tekst("200"), QStringLiteral("Sted 200")) << errText().toStdString();
    EXPECT_TRUE(region->dialogs().shown().empty()) << region->dialogs().messageTexts().join(u'\n').toStdString();
}
} // namespace
