#include "platform/table/dialect.h"
#include <gtest/gtest.h>

// The statements that differ between the systems. SQL Server has no server
// in the test runs, so its texts are pinned here; SQLite and PostgreSQL run
// them in the conformance suites as well.
TEST(Dialects, StatementTexts)
{
    struct Case {
        Dialect kind;
        const char *quoted;
        const char *limited;
        const char *forUpdate;
        const char *lock;
        const char *insert;
        bool rowValues;
        bool ore;
    };
    const Case cases[] = {
        {.kind = Dialect::Sqlite,
         .quoted = "\"a\"\"b\"",
         .limited = "SELECT x FROM t ORDER BY x LIMIT 5",
         .forUpdate = "SELECT x FROM t WHERE id = ?",
         .lock = "",
         .insert = "INSERT INTO t (a,b) VALUES (?,?) RETURNING id",
         .rowValues = true,
         .ore = true},
        {.kind = Dialect::PostgreSql,
         .quoted = "\"a\"\"b\"",
         .limited = "SELECT x FROM t ORDER BY x LIMIT 5",
         .forUpdate = "SELECT x FROM t WHERE id = ? FOR UPDATE",
         .lock = "LOCK TABLE t IN SHARE ROW EXCLUSIVE MODE",
         .insert = "INSERT INTO t (a,b) VALUES (?,?) RETURNING id",
         .rowValues = true,
         .ore = false},
        {.kind = Dialect::SqlServer,
         .quoted = "[a\"b]",
         .limited = "SELECT TOP (5) x FROM t ORDER BY x",
         .forUpdate = "SELECT x FROM t WITH (UPDLOCK, ROWLOCK) WHERE id = ?",
         .lock = "SELECT COUNT(*) FROM t WITH (TABLOCKX, HOLDLOCK) WHERE 1 = 0",
         .insert = "INSERT INTO t (a,b) OUTPUT INSERTED.id VALUES (?,?)",
         .rowValues = false,
         .ore = false},
        {.kind = Dialect::OtherOdbc,
         .quoted = "\"a\"\"b\"",
         .limited = "SELECT x FROM t ORDER BY x LIMIT 5",
         .forUpdate = "SELECT x FROM t WHERE id = ?",
         .lock = "",
         .insert = "INSERT INTO t (a,b) VALUES (?,?)",
         .rowValues = false,
         .ore = false},
    };
    for (const Case &c : cases) {
        const SqlDialect &d = dialectFor(c.kind);
        SCOPED_TRACE(d.name().toStdString());
        EXPECT_EQ(d.kind(), c.kind);
        EXPECT_EQ(d.quote(QStringLiteral("a\"b")), QString::fromUtf8(c.quoted));
        EXPECT_EQ(d.selectLimited(QStringLiteral("x FROM t ORDER BY x"), 5), QString::fromUtf8(c.limited));
        EXPECT_EQ(d.selectForUpdate(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("id = ?")),
                  QString::fromUtf8(c.forUpdate));
        EXPECT_EQ(d.lockTable(QStringLiteral("t")), QString::fromUtf8(c.lock));
        EXPECT_EQ(d.insertReturningId(QStringLiteral("t"), QStringLiteral("a,b"), QStringLiteral("?,?"), QStringLiteral("id")),
                  QString::fromUtf8(c.insert));
        EXPECT_EQ(d.returnsIdentity(), c.kind != Dialect::OtherOdbc);
        EXPECT_EQ(d.hasRowValues(), c.rowValues);
        EXPECT_EQ(d.keepsMoneyAsOre(), c.ore);
    }
}

// The key a duplicate-key message names: the servers name the index, SQLite
// the columns; a message that names neither gives -1.
TEST(Dialects, KeyNamedInADuplicateMessage)
{
    TableDef def;
    def.name = QStringLiteral("Kode");
    def.fields = {FieldDef{.label = QStringLiteral("A"), .column = QStringLiteral("A")},
                  FieldDef{.label = QStringLiteral("B"), .column = QStringLiteral("B")}};
    def.keys = {KeyDef{.label = QStringLiteral("K1"), .fields = {0}, .unique = true},
                KeyDef{.label = QStringLiteral("K2"), .fields = {0, 1}, .unique = true}};
    const QString table = QStringLiteral("ABC_Kode");
    const SqlDialect &pg = dialectFor(Dialect::PostgreSql);
    EXPECT_EQ(pg.keyNamedIn(QStringLiteral("duplicate key value violates unique constraint \"ABC_Kode_K2\""), def, table), 1);
    EXPECT_EQ(pg.keyNamedIn(QStringLiteral("duplicate key value violates unique constraint \"ABC_Kode_K9\""), def, table), -1);
    EXPECT_EQ(pg.keyNamedIn(QStringLiteral("UNIQUE constraint failed: ABC_Kode.A"), def, table), -1);
    const SqlDialect &lite = sqliteDialect();
    EXPECT_EQ(lite.keyNamedIn(QStringLiteral("UNIQUE constraint failed: ABC_Kode.A, ABC_Kode.B"), def, table), 1);
    EXPECT_EQ(lite.keyNamedIn(QStringLiteral("UNIQUE constraint failed: ABC_Kode.A"), def, table), 0);
    EXPECT_EQ(lite.keyNamedIn(QStringLiteral("UNIQUE constraint failed: ABC_Kode.B"), def, table), -1);
}
