// The table-creation program, run as the separate executable it is, on
// SQLite and on the PostgreSQL test server; the schema it leaves is read back
// from the database and compared with expectations written out here.

#include "data/tabledefs.h"
#include "platform/table/reservations.h"
#include "platform/table/schema.h"
#include "platform/table/sqlsession.h"
#include "support/testsupport.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome vindrakel(const QString &workDir, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(VINDRAKEL_PATH), args);
    Outcome r;
    if (!p.waitForStarted(30000)) {
        r.err = QStringLiteral("did not start: ") + p.errorString();
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    // (a whole region's tables made on the server may take a while)
    if (const ::testing::AssertionResult ended = TestSupport::processEnded(p, QStringLiteral("vindrakel"), 120000); !ended) {
        r.err = QString::fromStdString(ended.message());
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::string show(const Outcome &r)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(r.exitCode).arg(r.out, r.err).toStdString();
}

// --- The expected layout, written out independently of the generator -------

const QStringList KassebokColumns = {
    "AAR",           "PERIODE",        "BILAGSNR",       "HOVEDBOKKONTO",       "KOSTSTED",
    "PROSJEKT",      "FORMAAL",        "LNR",            "DATO",                "KAPPOST",
    "KLIENTNUMMER",  "TEKST",          "BET_TYPE",       "DEBET",               "KREDIT",
    "KASSE_HOVEDBOKKONTO", "KASSE_KOSTSTED", "KASSE_PROSJEKT", "KASSE_FORMAAL", "DEBET_KASSE",
    "KREDIT_KASSE",  "MVAKODE",        "SALDO",          "LOCK",                "FILNAVN_DOKUMENT",
    "REG_IDENT",     "REG_DATO",       "VEDLEGG",
};

struct ExpectedIndex {
    QString suffix;
    bool unique;
    QStringList columns;
};

// Per plain table name: the number of columns after ID, and the indexes.
struct ExpectedTable {
    int columns;
    QVector<ExpectedIndex> indexes;
};

const QHash<QString, ExpectedTable> &expected()
{
    static const QHash<QString, ExpectedTable> e = {
        {"Kassebok",
         {28,
          {{"_K1", true, {"AAR", "PERIODE", "HOVEDBOKKONTO", "KOSTSTED", "PROSJEKT", "FORMAAL", "BILAGSNR"}},
           {"_K2", true, {"AAR", "PERIODE", "BILAGSNR", "HOVEDBOKKONTO", "KOSTSTED", "PROSJEKT", "FORMAAL"}},
           {"_K3", false, {"AAR", "BILAGSNR", "ID"}},
           {"_K4", false, {"AAR", "DATO", "BILAGSNR", "ID"}}}}},
        {"Periode", {10, {{"_K1", true, {"AAR", "PERIODE"}}}}},
        {"Sammendrag",
         {9, {{"_K1", true, {"AAR", "PERIODE", "HOVEDBOKKONTO", "KOSTSTED", "PROSJEKT", "FORMAAL"}}}}},
        {"Telleliste", {31, {{"_K1", true, {"AAR", "PERIODE"}}}}},
        {"Standardposteringer", {6, {{"_K1", true, {"BESKRIVELSE"}}}}},
        {"Koststed", {2, {{"_K1", true, {"KOSTSTED"}}}}},
        {"Prosjekt", {2, {{"_K1", true, {"PROSJEKT"}}}}},
        {"Datasett", {25, {{"_K1", true, {"DATASETT"}}}}},
        {"Saksbehandler", {8, {{"_K1", true, {"IDENT"}}}}},
        {"Rettigheter", {3, {{"_K1", true, {"IDENT", "TABELL"}}}}},
        {"Hovedbokkonto", {2, {{"_K1", true, {"HOVEDBOKKONTO"}}}}},
        {"Formaal", {2, {{"_K1", true, {"FORMAAL"}}}}},
        {"Kappost", {2, {{"_K1", true, {"KAPPOST"}}}}},
        {"Reservasjoner", {5, {{"_K1", true, {"TABELL", "RAD"}}}}},
    };
    return e;
}

const QStringList SharedTables = {"Datasett", "Saksbehandler", "Rettigheter", "Hovedbokkonto", "Formaal", "Kappost",
                                  "Reservasjoner"};
const QStringList DatasettTables = {"Kassebok",  "Periode",  "Sammendrag", "Telleliste",
                                    "Standardposteringer", "Koststed", "Prosjekt"};

const TableDef &defByPlainName(const QString &plain)
{
    for (int i = 0; i < TableCount; ++i)
        if (tableDef(TableId(i)).name == plain)
            return tableDef(TableId(i));
    if (plain == Reservations::tableName())
        return Reservations::definition();
    static const TableDef none;
    return none;
}

// Reads one table back and compares it with the expectation.
void expectTable(QSqlDatabase &db, Dialect d, const QString &plain, const QString &sqlName)
{
    SCOPED_TRACE(sqlName.toStdString());
    ASSERT_TRUE(expected().contains(plain));
    const ExpectedTable &want = expected().value(plain);

    QString err;
    EXPECT_TRUE(Schema::tableExists(db, d, sqlName, &err)) << err.toStdString();
    const QVector<Schema::ColumnInfo> cols = Schema::columns(db, d, sqlName, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    ASSERT_EQ(cols.size(), want.columns + 1);
    EXPECT_EQ(cols[0].name, "ID");
    QStringList names;
    for (int i = 1; i < cols.size(); ++i) {
        names << cols[i].name;
        EXPECT_TRUE(cols[i].notNull) << cols[i].name.toStdString();
    }
    if (plain == QLatin1String("Kassebok")) {
        EXPECT_EQ(names, KassebokColumns);
    }
    QStringList defColumns;
    for (const FieldDef &f : defByPlainName(plain).fields)
        defColumns << f.column;
    EXPECT_EQ(names, defColumns);

    const QVector<Schema::IndexInfo> got = Schema::indexes(db, d, sqlName, &err);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    ASSERT_EQ(got.size(), want.indexes.size());
    for (int i = 0; i < got.size(); ++i) {
        const ExpectedIndex &w = want.indexes[i];
        EXPECT_EQ(got[i].name, sqlName + w.suffix);
        EXPECT_EQ(got[i].unique, w.unique) << got[i].name.toStdString();
        EXPECT_EQ(got[i].columns, w.columns) << got[i].name.toStdString();
    }
}

QString sqlNameOf(const QString &prefix, const QString &plain)
{
    return prefix.isEmpty() ? plain : prefix + QLatin1Char('_') + plain;
}

bool execBound(QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error = nullptr)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

bool addDatasett(QSqlDatabase &db, const QString &name, const QString &datafile)
{
    QString err;
    const bool ok = execBound(db, QStringLiteral("INSERT INTO \"Datasett\" (\"DATASETT\", \"DATAFILE\") VALUES (?, ?)"),
                              {name, datafile}, &err);
    EXPECT_TRUE(ok) << err.toStdString();
    return ok;
}

// A connection for reading back, opened the way the program opens one (so
// SQLite has the key collation).
class Connection {
public:
    explicit Connection(const ConnectionSettings &s)
        : m_name(QStringLiteral("h3-vindrakel-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16))
    {
        m_ok = SqlSession::openConnection(s, m_name, &m_error, &m_dialect);
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    Dialect dialect() const { return m_dialect; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    QString m_error;
    Dialect m_dialect = Dialect::Sqlite;
    bool m_ok = false;
};

// --- SQLite -------------------------------------------------------------------

class VindrakelSqlite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(VINDRAKEL_PATH)));
    }

    QString dir() const { return m_dir.path(); }

    Outcome run(const QString &funksjon, const QString &datasett = {}, const QString &rights = QStringLiteral("5"))
    {
        return vindrakel(dir(), {"Funksjon=" + funksjon, "Datasett=" + datasett, "Server=sqlite",
                                 "Database=region.db", "Bruker=", "Passord=-", "Rettighet=" + rights});
    }

    std::unique_ptr<Connection> connect()
    {
        auto c = std::make_unique<Connection>(TestSupport::sqliteIn(m_dir));
        EXPECT_TRUE(c->ok()) << c->error().toStdString();
        return c;
    }

    QStringList tables()
    {
        auto c = connect();
        QSqlQuery q(c->db());
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                              "ORDER BY name"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QTemporaryDir m_dir;
};

TEST_F(VindrakelSqlite, FellesThenDatasettCreatesExactlyTheDefinedSchema)
{
    const Outcome felles = run("Felles");
    ASSERT_EQ(felles.exitCode, 0) << show(felles);
    QStringList want = SharedTables;
    want.sort();
    EXPECT_EQ(tables(), want);

    {
        auto c = connect();
        QSqlDatabase db = c->db();
        ASSERT_TRUE(addDatasett(db, QString::fromUtf8("Enhet Å"), "ABC   "));
    }
    // The datasett is found without regard to case (the key's collation).
    const Outcome ds = run("Datasett", QString::fromUtf8("enhet å"), "4");
    ASSERT_EQ(ds.exitCode, 0) << show(ds);
    for (const QString &t : DatasettTables)
        want << sqlNameOf("ABC", t);
    want.sort();
    EXPECT_EQ(tables(), want);

    auto c = connect();
    QSqlDatabase db = c->db();
    for (const QString &t : SharedTables)
        expectTable(db, Dialect::Sqlite, t, t);
    for (const QString &t : DatasettTables)
        expectTable(db, Dialect::Sqlite, t, sqlNameOf("ABC", t));

    // Declared types: amounts in øre, dates as day numbers, BLOB attachment.
    const auto cols = Schema::columns(db, Dialect::Sqlite, "ABC_Kassebok");
    EXPECT_EQ(cols[1 + K_B::AAR].type, "TEXT");
    EXPECT_EQ(cols[1 + K_B::DEBET].type, "INTEGER");
    EXPECT_EQ(cols[1 + K_B::DATO].type, "INTEGER");
    EXPECT_EQ(cols[1 + K_B::VEDLEGG].type, "BLOB");

    // Every column has a default; keys compare without regard to case.
    EXPECT_TRUE(execBound(db, "INSERT INTO \"ABC_Kassebok\" (\"AAR\") VALUES (?)", {"2024"}));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT \"TEKST\", \"DEBET\", length(\"VEDLEGG\") FROM \"ABC_Kassebok\""));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "");
    EXPECT_EQ(q.value(1).toLongLong(), 0);
    EXPECT_EQ(q.value(2).toLongLong(), 0);
    EXPECT_TRUE(execBound(db, "INSERT INTO \"ABC_Koststed\" (\"KOSTSTED\") VALUES (?)", {QString::fromUtf8("æk1")}));
    EXPECT_FALSE(execBound(db, "INSERT INTO \"ABC_Koststed\" (\"KOSTSTED\") VALUES (?)", {QString::fromUtf8("ÆK1")}));
}

TEST_F(VindrakelSqlite, RunningTwiceIsHarmlessAndRestoresAMissingIndex)
{
    ASSERT_EQ(run("Felles").exitCode, 0);
    {
        auto c = connect();
        QSqlDatabase db = c->db();
        ASSERT_TRUE(addDatasett(db, "Enhet", "E1"));
    }
    ASSERT_EQ(run("Datasett", "Enhet", "4").exitCode, 0);
    {
        auto c = connect();
        QSqlDatabase db = c->db();
        ASSERT_TRUE(execBound(db, "INSERT INTO \"E1_Kassebok\" (\"AAR\", \"BILAGSNR\") VALUES (?, ?)", {"2024", 7}));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("DROP INDEX \"E1_Kassebok_K3\""));
    }
    const QStringList before = tables();

    const Outcome again = run("Felles");
    EXPECT_EQ(again.exitCode, 0) << show(again);
    EXPECT_TRUE(again.out.contains(QString::fromUtf8("fantes fra før"))) << show(again);
    const Outcome againDs = run("Datasett", "Enhet", "5");
    EXPECT_EQ(againDs.exitCode, 0) << show(againDs);

    EXPECT_EQ(tables(), before);
    auto c = connect();
    QSqlDatabase db = c->db();
    expectTable(db, Dialect::Sqlite, "Kassebok", "E1_Kassebok");
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT \"AAR\", \"BILAGSNR\" FROM \"E1_Kassebok\""));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toInt(), 7);
    EXPECT_EQ(q.value(0).toString(), "2024");
    // The datasett row survives too.
    ASSERT_TRUE(q.exec("SELECT count(*) FROM \"Datasett\""));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST_F(VindrakelSqlite, PrefixAtTheLimitsIsAccepted)
{
    ASSERT_EQ(run("Felles").exitCode, 0);
    const QString longest = "Av-d_1234567890ABCDE";   // 20 characters
    {
        auto c = connect();
        QSqlDatabase db = c->db();
        ASSERT_TRUE(addDatasett(db, "Lang", longest + "     "));
    }
    const Outcome r = run("Datasett", "Lang   ", "4");
    ASSERT_EQ(r.exitCode, 0) << show(r);
    auto c = connect();
    QSqlDatabase db = c->db();
    expectTable(db, Dialect::Sqlite, "Standardposteringer", longest + "_Standardposteringer");
}

TEST_F(VindrakelSqlite, BadPrefixesAreRefusedAndNothingIsCreated)
{
    ASSERT_EQ(run("Felles").exitCode, 0);
    struct Case { const char *what; QString datafile; };
    const Case cases[] = {
        {"double quote", "AB\"C"},
        {"single quote", "AB'C"},
        {"semicolon", "AB;DROP"},
        {"injection", "x\";DROP TABLE \"Datasett\";--"},
        {"brackets", "AB[C]"},
        {"closing bracket", "AB]C"},
        {"tab", "AB\tC"},
        {"line feed", "AB\nC"},
        {"nul-like control", QString("AB") + QChar(0x01) + "C"},
        {"inner space", "AB C"},
        {"leading space", " ABC"},
        {"only spaces", "     "},
        {"empty", ""},
        {"21 characters", "A23456789012345678901"},
        {"dot", "AB.C"},
    };
    const QStringList before = tables();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Feil %1").arg(++n);
        {
            auto conn = connect();
            QSqlDatabase db = conn->db();
            ASSERT_TRUE(addDatasett(db, name, c.datafile));
        }
        const Outcome r = run("Datasett", name, "5");
        EXPECT_NE(r.exitCode, 0) << show(r);
        EXPECT_TRUE(r.err.contains("prefiks", Qt::CaseInsensitive)) << show(r);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << "one line: " << show(r);
        EXPECT_EQ(tables(), before);
    }
}

TEST_F(VindrakelSqlite, ArgumentAndSetupErrors)
{
    struct Case {
        const char *what;
        QStringList args;
        int exitCode;
        const char *message;   // part of the text on standard error
    };
    const QStringList db = {"Server=sqlite", "Database=region.db", "Passord=-"};
    const Case cases[] = {
        {"no arguments", {}, 2, "Funksjon mangler"},
        {"password on the command line",
         {"Funksjon=Felles", "Rettighet=5", "Server=sqlite", "Database=region.db", "Passord=hemmelig"}, 2,
         "Passord=-"},
        {"empty password on the command line",
         {"Funksjon=Felles", "Rettighet=5", "Server=sqlite", "Database=region.db", "Passord="}, 2,
         "kommandolinjen"},
        {"unknown function", QStringList{"Funksjon=Alt", "Rettighet=5"} + db, 2, "Ukjent funksjon"},
        {"rights missing", QStringList{"Funksjon=Felles"} + db, 2, "Rettighet mangler"},
        {"rights not a digit", QStringList{"Funksjon=Felles", "Rettighet=fem"} + db, 2, "Ugyldig Rettighet"},
        {"rights too low for Felles", QStringList{"Funksjon=Felles", "Rettighet=4"} + db, 2, "krever nivå 5"},
        {"rights too low for Datasett", QStringList{"Funksjon=Datasett", "Datasett=X", "Rettighet=3"} + db, 2,
         "krever nivå 4"},
        {"unknown argument", QStringList{"Funksjon=Felles", "Rettighet=5", "Tabell=X"} + db, 2, "Ukjent argument"},
        {"argument without value", QStringList{"Funksjon=Felles", "Rettighet=5", "Datasett"} + db, 2,
         "Ugyldig argument"},
        {"argument twice", QStringList{"Funksjon=Felles", "Rettighet=5", "funksjon=Felles"} + db, 2,
         "mer enn én gang"},
        {"datasett missing", QStringList{"Funksjon=Datasett", "Rettighet=5"} + db, 2, "Datasett mangler"},
        {"datasett before Felles", QStringList{"Funksjon=Datasett", "Datasett=X", "Rettighet=5"} + db, 1,
         "Funksjon=Felles"},
        {"database in a missing directory",
         {"Funksjon=Felles", "Rettighet=5", "Server=sqlite", "Database=finnes/ikke/region.db", "Passord=-"}, 1,
         "koble til"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = vindrakel(dir(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << show(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << show(r);
    }
    // A datasett run against a database that does not exist leaves no empty
    // database file behind.
    EXPECT_FALSE(QFileInfo::exists(dir() + "/region.db"));

    // After Felles: an unknown datasett.
    ASSERT_EQ(run("Felles").exitCode, 0);
    const Outcome unknown = run("Datasett", "Finnes ikke", "5");
    EXPECT_EQ(unknown.exitCode, 1) << show(unknown);
    EXPECT_TRUE(unknown.err.contains("finnes ikke")) << show(unknown);
}

TEST_F(VindrakelSqlite, NamesIgnoreCaseAndValuesMayBeQuoted)
{
    const Outcome r = vindrakel(dir(), {"FUNKSJON=\"Felles\"", "server=\"sqlite\"", "database=\"region.db\"",
                                    "RETTIGHET=\"5\"", "Bruker=\"\""});
    ASSERT_EQ(r.exitCode, 0) << show(r);
    EXPECT_EQ(tables().size(), SharedTables.size());
}

// --- PostgreSQL -----------------------------------------------------------------

// Removes what one test made on the shared server, however the test ends. The
// shared tables are left: other suites on the same server use them.
struct PgCleanup {
    ConnectionSettings settings;
    QStringList tables;
    QStringList datasett;
    ~PgCleanup()
    {
        Connection c(settings);
        if (!c.ok())
            return;
        QSqlDatabase db = c.db();
        for (const QString &t : tables)
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdentifier(Dialect::PostgreSql, t)));
        for (const QString &d : datasett)
            execBound(db, "DELETE FROM \"Datasett\" WHERE \"DATASETT\" = ?", {d});
    }
};

QString uniquePrefix()
{
    return QStringLiteral("h3_%1").arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16,
                                       QLatin1Char('0'));
}

QStringList pgArgs(const ConnectionSettings &pg, const QString &funksjon, const QString &datasett,
                   const QString &rights)
{
    return {"Funksjon=" + funksjon, "Datasett=" + datasett, "Server=" + pg.server, "Database=" + pg.database,
            "Bruker=" + pg.user, "Passord=-", "Rettighet=" + rights};
}

TEST(VindrakelPostgres, FellesThenDatasettCreatesExactlyTheDefinedSchema)
{
    PV_REQUIRE_POSTGRES(pg);
    QTemporaryDir dir;
    const QString prefix = uniquePrefix();
    const QString name = "Datasett " + prefix;
    PgCleanup cleanup{pg, {}, {name}};
    for (const QString &t : DatasettTables)
        cleanup.tables << sqlNameOf(prefix, t);

    const QByteArray password = pg.password.toUtf8() + "\n";
    const Outcome felles = vindrakel(dir.path(), pgArgs(pg, "Felles", "", "5"), password);
    ASSERT_EQ(felles.exitCode, 0) << show(felles);

    Connection c(pg);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    ASSERT_EQ(c.dialect(), Dialect::PostgreSql);
    QSqlDatabase db = c.db();
    for (const QString &t : SharedTables)
        expectTable(db, Dialect::PostgreSql, t, t);
    ASSERT_TRUE(addDatasett(db, name, prefix + "  "));

    const Outcome ds = vindrakel(dir.path(), pgArgs(pg, "Datasett", name.toUpper(), "4"), password);
    ASSERT_EQ(ds.exitCode, 0) << show(ds);
    for (const QString &t : DatasettTables)
        expectTable(db, Dialect::PostgreSql, t, sqlNameOf(prefix, t));

    // Column types on the server.
    const auto cols = Schema::columns(db, Dialect::PostgreSql, sqlNameOf(prefix, "Kassebok"));
    ASSERT_EQ(cols.size(), 29);
    EXPECT_EQ(cols[0].type, "bigint");
    EXPECT_EQ(cols[1 + K_B::AAR].type, "character varying(4)");
    EXPECT_EQ(cols[1 + K_B::AAR].collation, "pv_ci");
    EXPECT_EQ(cols[1 + K_B::TEKST].type, "character varying(200)");
    EXPECT_EQ(cols[1 + K_B::BILAGSNR].type, "smallint");
    EXPECT_EQ(cols[1 + K_B::LOCK].type, "smallint");
    EXPECT_EQ(cols[1 + K_B::DATO].type, "integer");
    EXPECT_EQ(cols[1 + K_B::DEBET].type, "numeric(11,2)");
    EXPECT_EQ(cols[1 + K_B::VEDLEGG].type, "bytea");

    // Defaults everywhere; unique keys compare without regard to case.
    const QString kassebok = quoteIdentifier(Dialect::PostgreSql, sqlNameOf(prefix, "Kassebok"));
    QString err;
    EXPECT_TRUE(execBound(db, "INSERT INTO " + kassebok + " (\"AAR\") VALUES (?)", {"2024"}, &err))
        << err.toStdString();
    const QString koststed = quoteIdentifier(Dialect::PostgreSql, sqlNameOf(prefix, "Koststed"));
    EXPECT_TRUE(execBound(db, "INSERT INTO " + koststed + " (\"KOSTSTED\") VALUES (?)", {QString::fromUtf8("æk1")}));
    EXPECT_FALSE(execBound(db, "INSERT INTO " + koststed + " (\"KOSTSTED\") VALUES (?)", {QString::fromUtf8("ÆK1")}));

    // Again: harmless, the row stays.
    const Outcome again = vindrakel(dir.path(), pgArgs(pg, "Datasett", name, "5"), password);
    EXPECT_EQ(again.exitCode, 0) << show(again);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT count(*) FROM " + kassebok));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

TEST(VindrakelPostgres, BadPrefixCreatesNothing)
{
    PV_REQUIRE_POSTGRES(pg);
    QTemporaryDir dir;
    const QString tag = uniquePrefix();
    const QByteArray password = pg.password.toUtf8() + "\n";
    const Outcome felles = vindrakel(dir.path(), pgArgs(pg, "Felles", "", "5"), password);
    ASSERT_EQ(felles.exitCode, 0) << show(felles);

    const QString bad[] = {tag + ";x", tag + "\"x", tag + " x"};
    PgCleanup cleanup{pg, {}, {}};
    Connection c(pg);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    QSqlDatabase db = c.db();
    for (const QString &prefix : bad) {
        SCOPED_TRACE(prefix.toStdString());
        const QString name = "Feil " + prefix;
        cleanup.datasett << name;
        ASSERT_TRUE(addDatasett(db, name, prefix));
        const Outcome r = vindrakel(dir.path(), pgArgs(pg, "Datasett", name, "5"), password);
        EXPECT_EQ(r.exitCode, 1) << show(r);
        for (const QString &t : DatasettTables)
            EXPECT_FALSE(Schema::tableExists(db, Dialect::PostgreSql, sqlNameOf(prefix, t)));
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare("SELECT count(*) FROM pg_class WHERE relname LIKE ?"));
        q.addBindValue(tag + "%");
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
}

TEST(VindrakelPostgres, PasswordComesFromStandardInput)
{
    PV_REQUIRE_POSTGRES(pg);
    const QString user = qEnvironmentVariable("PV_PG_SCRAM_USER");
    const QByteArray secret = qEnvironmentVariable("PV_PG_SCRAM_PASSWORD").toUtf8();
    if (user.isEmpty())
        GTEST_SKIP() << "no password-checked role on this server";
    QTemporaryDir dir;
    QStringList args = pgArgs(pg, "Datasett", "Finnes ikke " + uniquePrefix(), "5");
    args.replaceInStrings(QRegularExpression("^Bruker=.*"), "Bruker=" + user);

    const Outcome wrong = vindrakel(dir.path(), args, "wrong password\n");
    EXPECT_EQ(wrong.exitCode, 1) << show(wrong);
    EXPECT_TRUE(wrong.err.contains("koble til")) << show(wrong);

    // The right one, once with Passord=- and once without Passord at all. The
    // run then gets past the connection (and stops at the unknown datasett).
    const Outcome right = vindrakel(dir.path(), args, secret + "\n");
    EXPECT_EQ(right.exitCode, 1) << show(right);
    EXPECT_FALSE(right.err.contains("koble til")) << show(right);
    args.removeIf([](const QString &a) { return a.startsWith("Passord="); });
    const Outcome absent = vindrakel(dir.path(), args, secret + "\r\n");
    EXPECT_FALSE(absent.err.contains("koble til")) << show(absent);
}
}
