// Creating what is missing of a table, on SQLite and on the PostgreSQL test
// server: refused names, nothing dropped or altered, all or nothing per call.
#include "platform/table/schema.h"
#include "platform/table/sqlsession.h"
#include "support/testsupport.h"
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every field type once; a unique key, a key with duplicates.
const TableDef &sampleDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Prove");
        d.prefix = QStringLiteral("PRV");
        d.fields = {
            {QStringLiteral("PRV:KODE"), QStringLiteral("KODE"), FieldType::CString, 5},
            {QStringLiteral("PRV:NAVN"), QStringLiteral("NAVN"), FieldType::PString, 30},
            {QStringLiteral("PRV:FLAGG"), QStringLiteral("FLAGG"), FieldType::Byte, 0},
            {QStringLiteral("PRV:NR"), QStringLiteral("NR"), FieldType::Short, 0},
            {QStringLiteral("PRV:ANTALL"), QStringLiteral("ANTALL"), FieldType::Long, 0},
            {QStringLiteral("PRV:BELOP"), QStringLiteral("BELOP"), FieldType::Decimal, 0},
            {QStringLiteral("PRV:DATO"), QStringLiteral("DATO"), FieldType::Date, 0},
            {QStringLiteral("PRV:TID"), QStringLiteral("TID"), FieldType::Time, 0},
            {QStringLiteral("PRV:NOTAT"), QStringLiteral("NOTAT"), FieldType::Memo, 500},
            {QStringLiteral("PRV:DATA"), QStringLiteral("DATA"), FieldType::Blob, 0},
        };
        d.keys = {
            {.label = QStringLiteral("PRV:KEY1"), .description = QStringLiteral("kode"), .fields = {0}, .primary = true},
            {.label = QStringLiteral("PRV:KEY2"), .description = QStringLiteral("dato og nr"), .fields = {6, 3}, .unique = false},
        };
        return d;
    }();
    return def;
}

QStringList columnNames(QSqlDatabase &db, Dialect d, const QString &name)
{
    QStringList out;
    for (const auto &c : Schema::columns(db, d, name))
        out << c.name;
    return out;
}

class SchemaTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ConnectionSettings s = TestSupport::sqliteIn(m_dir);
        if (GetParam() == "postgres") {
            auto pg = TestSupport::postgres();
            if (!pg) {
                if (TestSupport::requireServer())
                    FAIL() << "CI=true but no PostgreSQL server was given";
                GTEST_SKIP() << "no PostgreSQL server for this run";
            }
            s = *pg;
        }
        m_connection = QStringLiteral("schema-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        QString error;
        ASSERT_TRUE(SqlSession::openConnection(s, m_connection, &error, &m_dialect)) << error.toStdString();
        m_tag = QStringLiteral("S%1").arg(QRandomGenerator::global()->generate() % 100000000);
    }

    void TearDown() override
    {
        if (m_connection.isEmpty())
            return;
        {
            QSqlDatabase d = db();
            for (const QString &n : m_made)
                QSqlQuery(d).exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoteIdentifier(m_dialect, n));
            d.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    // A table name of this test run, dropped at the end.
    QString name(const QString &base)
    {
        m_made << m_tag + QLatin1Char('_') + base;
        return m_made.last();
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db());
        return q.exec(sql);
    }
    QString q(const QString &identifier) const { return quoteIdentifier(m_dialect, identifier); }

    QTemporaryDir m_dir;
    QString m_connection;
    Dialect m_dialect = Dialect::Sqlite;
    QString m_tag;
    QStringList m_made;
};

TEST_P(SchemaTest, CreatesColumnsIndexesAndDefaults)
{
    QSqlDatabase d = db();
    const QString t = name("Prove");
    QString error;
    EXPECT_FALSE(Schema::tableExists(d, m_dialect, t, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(Schema::createTable(d, m_dialect, sampleDef(), t, &error)) << error.toStdString();
    EXPECT_TRUE(Schema::tableExists(d, m_dialect, t));

    EXPECT_EQ(columnNames(d, m_dialect, t),
              (QStringList{"ID", "KODE", "NAVN", "FLAGG", "NR", "ANTALL", "BELOP", "DATO", "TID", "NOTAT", "DATA"}));
    const auto ix = Schema::indexes(d, m_dialect, t);
    ASSERT_EQ(ix.size(), 2);
    EXPECT_EQ(ix[0].name, t + "_K1");
    EXPECT_TRUE(ix[0].unique);
    EXPECT_EQ(ix[0].columns, QStringList{"KODE"});
    EXPECT_EQ(ix[1].name, t + "_K2");
    EXPECT_FALSE(ix[1].unique);
    EXPECT_EQ(ix[1].columns, (QStringList{"DATO", "NR", "ID"}));

    // A row of nothing but defaults: every column NOT NULL and filled.
    ASSERT_TRUE(exec("INSERT INTO " + q(t) + " (" + q("KODE") + ") VALUES ('a')"));
    QSqlQuery r(d);
    ASSERT_TRUE(r.exec("SELECT " + q("NAVN") + ", " + q("BELOP") + ", " + q("TID") + ", " + q("NOTAT") + ", "
                       + q("DATA") + " FROM " + q(t)));
    ASSERT_TRUE(r.next());
    EXPECT_FALSE(r.value(0).isNull());
    EXPECT_EQ(r.value(0).toString(), "");
    EXPECT_EQ(r.value(1).toDouble(), 0.0);
    EXPECT_EQ(r.value(2).toInt(), 0);
    EXPECT_EQ(r.value(3).toString(), "");
    EXPECT_TRUE(r.value(4).toByteArray().isEmpty());
    EXPECT_FALSE(exec("INSERT INTO " + q(t) + " (" + q("KODE") + ") VALUES (NULL)"));
    // The unique key ignores case, Norwegian letters included.
    EXPECT_TRUE(exec("INSERT INTO " + q(t) + " (" + q("KODE") + ") VALUES ('blå')"));
    EXPECT_FALSE(exec("INSERT INTO " + q(t) + " (" + q("KODE") + ") VALUES ('BLÅ')"));
}

TEST_P(SchemaTest, UnsafeNamesAreRefusedBeforeAnySql)
{
    QSqlDatabase d = db();
    const QString victim = name("Offer");
    ASSERT_TRUE(exec("CREATE TABLE " + q(victim) + " (" + q("A") + " INTEGER)"));
    const QString names[] = {
        QString(), "a b", "x\"; DROP TABLE \"" + victim + "\"; --", "a]b", "a;b", "a'b", "a\nb", QString(61, 'x'),
    };
    for (const QString &n : names) {
        SCOPED_TRACE(n.toStdString());
        QString error;
        EXPECT_FALSE(Schema::createTable(d, m_dialect, sampleDef(), n, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(Schema::createStatements(m_dialect, sampleDef(), n).isEmpty());
    }
    EXPECT_TRUE(Schema::tableExists(d, m_dialect, victim));
}

TEST_P(SchemaTest, ExistingTablesAreNeverAlteredOnlyMissingIndexesMade)
{
    QSqlDatabase d = db();
    // A table of the same name made by someone else, with fewer columns.
    const QString t = name("Annen");
    ASSERT_TRUE(exec("CREATE TABLE " + q(t) + " (" + q("ID") + " INTEGER PRIMARY KEY, " + q("KODE")
                     + " VARCHAR(4) NOT NULL DEFAULT '', " + q("DATO") + " INTEGER NOT NULL DEFAULT 0, " + q("NR")
                     + " INTEGER NOT NULL DEFAULT 0)"));
    ASSERT_TRUE(exec("INSERT INTO " + q(t) + " (" + q("ID") + ", " + q("KODE") + ") VALUES (1, 'x')"));
    QString error;
    ASSERT_TRUE(Schema::createTable(d, m_dialect, sampleDef(), t, &error)) << error.toStdString();
    EXPECT_EQ(columnNames(d, m_dialect, t), (QStringList{"ID", "KODE", "DATO", "NR"}));
    EXPECT_EQ(Schema::indexes(d, m_dialect, t).size(), 2);

    // A dropped index comes back; the rows stay.
    ASSERT_TRUE(exec(m_dialect == Dialect::SqlServer ? "DROP INDEX " + q(t + "_K2") + " ON " + q(t)
                                                     : "DROP INDEX " + q(t + "_K2")));
    ASSERT_EQ(Schema::indexes(d, m_dialect, t).size(), 1);
    ASSERT_TRUE(Schema::createTable(d, m_dialect, sampleDef(), t, &error)) << error.toStdString();
    EXPECT_EQ(Schema::indexes(d, m_dialect, t).size(), 2);
    QSqlQuery r(d);
    ASSERT_TRUE(r.exec("SELECT count(*) FROM " + q(t)));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toInt(), 1);
}

TEST_P(SchemaTest, FailureLeavesNothingBehind)
{
    QSqlDatabase d = db();
    // A table already holds the name the second index needs.
    const QString t = name("Halv");
    const QString blocker = name("Halv_K2");
    ASSERT_TRUE(exec("CREATE TABLE " + q(blocker) + " (" + q("A") + " INTEGER)"));
    QString error;
    EXPECT_FALSE(Schema::createTable(d, m_dialect, sampleDef(), t, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Schema::tableExists(d, m_dialect, t));
}

PV_ON_BOTH_DATABASES(SchemaTest);

// The layout per dialect, SQL Server included (no server of that kind runs
// in the tests).
TEST(SchemaDdl, ColumnTypesPerDialect)
{
    struct Case { FieldType type; int width; Dialect d; const char *want; };
    const Case cases[] = {
        {FieldType::CString, 5, Dialect::Sqlite, "TEXT NOT NULL DEFAULT '' COLLATE PVCI"},
        {FieldType::CString, 5, Dialect::PostgreSql, "VARCHAR(4) NOT NULL DEFAULT '' COLLATE \"pv_ci\""},
        {FieldType::CString, 5, Dialect::SqlServer, "NVARCHAR(4) NOT NULL DEFAULT ''"},
        {FieldType::PString, 200, Dialect::PostgreSql, "VARCHAR(200) NOT NULL DEFAULT '' COLLATE \"pv_ci\""},
        {FieldType::PString, 5120, Dialect::SqlServer, "NVARCHAR(MAX) NOT NULL DEFAULT ''"},
        {FieldType::Memo, 1000, Dialect::SqlServer, "NVARCHAR(1000) NOT NULL DEFAULT ''"},
        {FieldType::Byte, 0, Dialect::SqlServer, "TINYINT NOT NULL DEFAULT 0"},
        {FieldType::Byte, 0, Dialect::PostgreSql, "SMALLINT NOT NULL DEFAULT 0"},
        {FieldType::Short, 0, Dialect::SqlServer, "SMALLINT NOT NULL DEFAULT 0"},
        {FieldType::Date, 0, Dialect::PostgreSql, "INTEGER NOT NULL DEFAULT 0"},
        {FieldType::Decimal, 0, Dialect::Sqlite, "INTEGER NOT NULL DEFAULT 0"},
        {FieldType::Decimal, 0, Dialect::PostgreSql, "NUMERIC(11,2) NOT NULL DEFAULT 0"},
        {FieldType::Decimal, 0, Dialect::SqlServer, "DECIMAL(11,2) NOT NULL DEFAULT 0"},
        {FieldType::Blob, 0, Dialect::Sqlite, "BLOB NOT NULL DEFAULT x''"},
        {FieldType::Blob, 0, Dialect::PostgreSql, "BYTEA NOT NULL DEFAULT ''::bytea"},
        {FieldType::Blob, 0, Dialect::SqlServer, "VARBINARY(MAX) NOT NULL DEFAULT 0x"},
    };
    for (const Case &c : cases) {
        FieldDef f;
        f.type = c.type;
        f.width = c.width;
        EXPECT_EQ(Schema::columnDefinition(c.d, f), QString::fromUtf8(c.want));
    }
    const QStringList ss = Schema::createStatements(Dialect::SqlServer, sampleDef(), "ABC_Prove");
    ASSERT_EQ(ss.size(), 3);
    EXPECT_TRUE(ss[0].startsWith("CREATE TABLE [ABC_Prove] ([ID] INT IDENTITY(1,1) PRIMARY KEY, [KODE] NVARCHAR(4)"))
        << ss[0].toStdString();
    EXPECT_EQ(ss[1], "CREATE UNIQUE INDEX [ABC_Prove_K1] ON [ABC_Prove] ([KODE])");
    EXPECT_EQ(ss[2], "CREATE INDEX [ABC_Prove_K2] ON [ABC_Prove] ([DATO], [NR], [ID])");
    EXPECT_TRUE(Schema::createStatements(Dialect::PostgreSql, sampleDef(), "ABC_Prove")[0].contains(
        "\"ID\" BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
}
}
