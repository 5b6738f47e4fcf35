// The PostgreSQL server reached through Qt's QODBC driver, unixODBC and
// psqlODBC, as the table layer uses it. Each test pins down one behaviour of
// that chain which the table layer depends on or has to work around.
#include "platform/table/dialect.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <sql.h>
#include <sqlext.h>

namespace {

// One QODBC connection, removed again when it goes out of scope.
class Connection {
public:
    Connection(const QString &databaseName, const QString &user, const QString &password)
        : m_name(QStringLiteral("odbc_smoke_%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        db.setDatabaseName(databaseName);
        db.setUserName(user);
        db.setPassword(password);
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        m_open = db.open();
        if (!m_open)
            m_error = db.lastError().text();
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    static inline int s_count = 0;
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The form of connection that works through QODBC and psqlODBC: the data
// source name as the database name (QODBC puts "DSN=" in front of it), the
// database as a plain attribute, the user through setUserName and the
// password through setPassword, brace-quoted where it needs it (QODBC
// appends both as they are).
std::unique_ptr<Connection> connectTo(const ConnectionSettings &s)
{
    QString name = s.server;
    if (!s.database.isEmpty())
        name += QStringLiteral(";DATABASE=") + s.database;
    return std::make_unique<Connection>(name, s.user, odbcQuote(s.password));
}

QString uniqueSuffix()
{
    return QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

class OdbcSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        PV_REQUIRE_POSTGRES(pg);
        m_settings = pg;
        m_conn = connectTo(pg);
        ASSERT_TRUE(m_conn->isOpen()) << m_conn->error().toStdString();
    }

    QSqlDatabase db() const { return m_conn->db(); }

    // Runs a statement that must succeed; bound values are positional.
    QSqlQuery run(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = attempt(sql, values);
        EXPECT_FALSE(q.lastError().isValid()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return q;
    }
    // Runs a statement that may fail; the caller looks at lastError().
    QSqlQuery attempt(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (values.isEmpty()) {
            q.exec(sql);
        } else if (q.prepare(sql)) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            q.exec();
        }
        return q;
    }
    QVariant single(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = run(sql, values);
        EXPECT_TRUE(q.next()) << sql.toStdString();
        return q.value(0);
    }

    ConnectionSettings m_settings;
    std::unique_ptr<Connection> m_conn;
};

TEST_F(OdbcSmoke, SelectsOneAsTheGivenUserOnPostgreSql15)
{
    EXPECT_EQ(single(QStringLiteral("SELECT 1")).toInt(), 1);
    EXPECT_EQ(single(QStringLiteral("SELECT current_user")).toString(), m_settings.user);
    EXPECT_EQ(single(QStringLiteral("SELECT current_database()")).toString(), m_settings.database);
    EXPECT_GE(single(QStringLiteral("SELECT current_setting('server_version_num')")).toInt(), 150000);
    EXPECT_EQ(db().driverName(), QStringLiteral("QODBC"));
}

// Which spellings of a data source connection get through. QODBC passes the
// database name on unchanged only when it contains "DRIVER=" or "SERVER="
// (and treats any ".dsn" in it as a file data source); otherwise it puts
// "DSN=" in front. psqlODBC takes braces off PWD only: a braced UID or
// DATABASE reaches the server with its braces, and a braced data source
// name is not found.
TEST(OdbcSmokeConnect, DataSourceSpellings)
{
    PV_REQUIRE_POSTGRES(pg);
    const QString dsn = pg.server, database = pg.database, user = pg.user;
    struct Case {
        const char *what;
        QString databaseName, user;
        bool connects;
    } cases[] = {
        {"name only, user apart", dsn, user, true},
        {"name;DATABASE=db, user apart", dsn + ";DATABASE=" + database, user, true},
        {"name;DATABASE=db;UID=user", dsn + ";DATABASE=" + database + ";UID=" + user, {}, true},
        {"DSN=name (QODBC adds a second DSN=)", "DSN=" + dsn + ";UID=" + user, {}, false},
        {"braced DSN", "{" + dsn + "};UID=" + user, {}, false},
        {"braced UID", dsn + ";UID={" + user + "}", {}, false},
        {"braced DATABASE", dsn + ";DATABASE={" + database + "}", user, false},
    };
    for (const Case &c : cases) {
        Connection conn(c.databaseName, c.user, QString());
        EXPECT_EQ(conn.isOpen(), c.connects) << c.what << ": " << conn.error().toStdString();
        if (conn.isOpen()) {
            QSqlQuery q(conn.db());
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT current_user, current_database()")) && q.next()) << c.what;
            EXPECT_EQ(q.value(0).toString(), user) << c.what;
            EXPECT_EQ(q.value(1).toString(), database) << c.what;
        }
    }
}

// A password holding ; } { = , ".dsn", "SERVER=" and letters beyond ASCII
// reaches the server intact when brace-quoted through setPassword. The role
// used here must give its password (the main test role is trusted).
TEST(OdbcSmokeConnect, BraceQuotedPasswordReachesTheServerIntact)
{
    PV_REQUIRE_POSTGRES(pg);
    const QString user = qEnvironmentVariable("PV_PG_SCRAM_USER");
    const QString password = qEnvironmentVariable("PV_PG_SCRAM_PASSWORD");
    if (user.isEmpty()) {
        if (TestSupport::requireServer())
            FAIL() << "CI=true but PV_PG_SCRAM_USER is unset";
        GTEST_SKIP() << "no password-checked role on this server";
    }
    ASSERT_TRUE(password.contains(QLatin1Char(';')) && password.contains(QLatin1Char('}')));

    ConnectionSettings s = pg;
    s.user = user;
    s.password = password;
    {
        auto conn = connectTo(s);
        ASSERT_TRUE(conn->isOpen()) << conn->error().toStdString();
        QSqlQuery q(conn->db());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT current_user")) && q.next());
        EXPECT_EQ(q.value(0).toString(), user);
    }
    {
        Connection unquoted(pg.server, user, password);
        EXPECT_FALSE(unquoted.isOpen()) << "an unquoted password with ';' must not get through";
    }
    {
        s.password = QStringLiteral("wrong");
        auto conn = connectTo(s);
        EXPECT_FALSE(conn->isOpen());
        EXPECT_TRUE(conn->error().contains(QLatin1String("password authentication failed"))) << conn->error().toStdString();
    }
}

TEST_F(OdbcSmoke, BoundParametersRoundTrip)
{
    run(QStringLiteral("CREATE TEMP TABLE p (t VARCHAR(40) NOT NULL DEFAULT '', s SMALLINT NOT NULL DEFAULT 0, "
                       "i INTEGER NOT NULL DEFAULT 0, b BIGINT NOT NULL DEFAULT 0)"));
    const QString text = QStringLiteral("Æ'ø\"å;?\\ {x} €—");
    run(QStringLiteral("INSERT INTO p (t, s, i, b) VALUES (?, ?, ?, ?)"),
        {text, -32768, 2147483647, Q_INT64_C(-9007199254740993)});

    QSqlQuery q = run(QStringLiteral("SELECT t, s, i, b FROM p WHERE t = ?"), {text});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), text);
    EXPECT_EQ(q.value(1).toInt(), -32768);
    EXPECT_EQ(q.value(2).toInt(), 2147483647);
    EXPECT_EQ(q.value(3).toLongLong(), Q_INT64_C(-9007199254740993));
    EXPECT_EQ(q.value(1).typeId(), QMetaType::Int);
    EXPECT_EQ(q.value(2).typeId(), QMetaType::Int);
    EXPECT_EQ(q.value(3).typeId(), QMetaType::LongLong);

    // A "?" inside a string literal is not a placeholder.
    EXPECT_EQ(single(QStringLiteral("SELECT '?' || ?"), {QStringLiteral("x")}).toString(), QStringLiteral("?x"));
}

// A null QString or QByteArray is bound as SQL NULL, which NOT NULL columns
// refuse; an empty but non-null one is stored as the empty value.
TEST_F(OdbcSmoke, NullQStringAndQByteArrayBindAsSqlNull)
{
    run(QStringLiteral("CREATE TEMP TABLE n (t VARCHAR(10) NOT NULL DEFAULT '', b BYTEA NOT NULL DEFAULT ''::bytea)"));
    QSqlQuery q = attempt(QStringLiteral("INSERT INTO n (t) VALUES (?)"), {QString()});
    EXPECT_TRUE(q.lastError().isValid());
    EXPECT_EQ(odbcState(q), QStringLiteral("23502"));
    q = attempt(QStringLiteral("INSERT INTO n (b) VALUES (?)"), {QByteArray()});
    EXPECT_TRUE(q.lastError().isValid());
    EXPECT_EQ(odbcState(q), QStringLiteral("23502"));

    run(QStringLiteral("INSERT INTO n (t, b) VALUES (?, ?)"), {QString(QLatin1String("")), QByteArray("")});
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM n WHERE t = '' AND b = ''::bytea")).toInt(), 1);
}

// NUMERIC comes back as its exact decimal text, scale digits included, when
// the precision policy is HighPrecision; bound decimal text is read exactly;
// out-of-range values fail, and excess decimals are rounded by the server.
TEST_F(OdbcSmoke, NumericIsReadAsExactDecimalText)
{
    run(QStringLiteral("CREATE TEMP TABLE m (k INTEGER NOT NULL, v NUMERIC(11,2) NOT NULL DEFAULT 0)"));
    const struct {
        QVariant bound;
        const char *stored;
    } cases[] = {
        {QStringLiteral("123456789.01"), "123456789.01"},
        {QStringLiteral("999999999.99"), "999999999.99"},
        {QStringLiteral("-999999999.99"), "-999999999.99"},
        {QStringLiteral("-0.05"), "-0.05"},
        {QStringLiteral("0.10"), "0.10"},
        {QStringLiteral("0.005"), "0.01"},
        {QVariant(qlonglong(7)), "7.00"},
    };
    int k = 0;
    for (const auto &c : cases)
        run(QStringLiteral("INSERT INTO m (k, v) VALUES (?, ?)"), {++k, c.bound});
    QSqlQuery q = run(QStringLiteral("SELECT v FROM m ORDER BY k"));
    for (const auto &c : cases) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).typeId(), QMetaType::QString);
        EXPECT_EQ(q.value(0).toString(), QLatin1String(c.stored)) << c.bound.toString().toStdString();
    }
    // Sums keep their exactness too.
    EXPECT_EQ(single(QStringLiteral("SELECT sum(v) FROM m WHERE k <= 2")).toString(), QStringLiteral("1123456789.00"));

    // The same column as a double under the low precision policy.
    QSqlQuery d(db());
    d.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    ASSERT_TRUE(d.exec(QStringLiteral("SELECT v FROM m WHERE k = 5")) && d.next());
    EXPECT_EQ(d.value(0).typeId(), QMetaType::Double);

    QSqlQuery over = attempt(QStringLiteral("INSERT INTO m (k, v) VALUES (?, ?)"), {99, QStringLiteral("1000000000.00")});
    EXPECT_EQ(odbcState(over), QStringLiteral("22003"));
    QSqlQuery comma = attempt(QStringLiteral("INSERT INTO m (k, v) VALUES (?, ?)"), {99, QStringLiteral("1,50")});
    EXPECT_EQ(odbcState(comma), QStringLiteral("22P02"));
}

TEST_F(OdbcSmoke, ByteaRoundTrip)
{
    run(QStringLiteral("CREATE TEMP TABLE bl (k INTEGER NOT NULL, b BYTEA NOT NULL DEFAULT ''::bytea)"));
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every.append(char(i));
    QByteArray large(1 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7 + i / 251) & 0xff);
    const QByteArray values[] = {QByteArray(""), every, large};

    int k = 0;
    for (const QByteArray &v : values)
        run(QStringLiteral("INSERT INTO bl (k, b) VALUES (?, ?)"), {++k, v});
    QSqlQuery q = run(QStringLiteral("SELECT b, length(b) FROM bl ORDER BY k"));
    for (const QByteArray &v : values) {
        ASSERT_TRUE(q.next());
        EXPECT_FALSE(q.isNull(0));
        EXPECT_EQ(q.value(0).typeId(), QMetaType::QByteArray);
        EXPECT_EQ(q.value(1).toInt(), v.size());
        EXPECT_TRUE(q.value(0).toByteArray() == v) << "size " << v.size();
    }
}

// INSERT ... RETURNING works as a prepared statement with bound values: it
// is a select whose one row holds the new identity. lastInsertId() works as
// well (QODBC asks the server for lastval()), but it reports the session's
// last sequence value of any table.
TEST_F(OdbcSmoke, InsertReturningGivesTheNewId)
{
    run(QStringLiteral("CREATE TEMP TABLE r (\"ID\" BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, t VARCHAR(10) NOT NULL DEFAULT '')"));
    qlonglong previous = 0;
    for (const char *t : {"a", "b"}) {
        QSqlQuery q = run(QStringLiteral("INSERT INTO r (t) VALUES (?) RETURNING \"ID\""), {QString::fromLatin1(t)});
        EXPECT_TRUE(q.isSelect());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).typeId(), QMetaType::LongLong);
        const qlonglong id = q.value(0).toLongLong();
        EXPECT_GT(id, previous);
        EXPECT_EQ(q.lastInsertId().toLongLong(), id);
        previous = id;
    }
    EXPECT_TRUE(db().driver()->hasFeature(QSqlDriver::LastInsertId));
}

// A unique violation: QSqlError's native code is psqlODBC's own error
// number (the same "1" for every server error) and its text is the
// server's message; the SQLSTATE 23505 is only on the statement handle.
// psqlODBC rolls back just the failed statement, so a transaction goes on.
// INSERT ... ON CONFLICT DO NOTHING RETURNING gives no row instead of an
// error.
TEST_F(OdbcSmoke, UniqueViolation)
{
    run(QStringLiteral("CREATE TEMP TABLE u (\"ID\" BIGINT GENERATED BY DEFAULT AS IDENTITY, k VARCHAR(10) NOT NULL DEFAULT '')"));
    run(QStringLiteral("CREATE UNIQUE INDEX u_k ON u (k)"));
    run(QStringLiteral("INSERT INTO u (k) VALUES (?)"), {QStringLiteral("a")});

    ASSERT_TRUE(db().transaction());
    QSqlQuery dup = attempt(QStringLiteral("INSERT INTO u (k) VALUES (?)"), {QStringLiteral("a")});
    ASSERT_TRUE(dup.lastError().isValid());
    EXPECT_EQ(dup.lastError().type(), QSqlError::StatementError);
    EXPECT_EQ(dup.lastError().nativeErrorCode(), QStringLiteral("1"));
    EXPECT_TRUE(dup.lastError().databaseText().contains(QLatin1String("duplicate key value violates unique constraint")))
        << dup.lastError().databaseText().toStdString();
    EXPECT_EQ(odbcState(dup), QStringLiteral("23505"));

    run(QStringLiteral("INSERT INTO u (k) VALUES (?)"), {QStringLiteral("b")});
    ASSERT_TRUE(db().commit()) << db().lastError().text().toStdString();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM u")).toInt(), 2);

    QSqlQuery skipped = run(QStringLiteral("INSERT INTO u (k) VALUES (?) ON CONFLICT DO NOTHING RETURNING \"ID\""), {QStringLiteral("a")});
    EXPECT_FALSE(skipped.next());
    QSqlQuery added = run(QStringLiteral("INSERT INTO u (k) VALUES (?) ON CONFLICT DO NOTHING RETURNING \"ID\""), {QStringLiteral("c")});
    EXPECT_TRUE(added.next());
}

// A nondeterministic ICU collation at secondary strength: case is ignored
// (æøå included), accents and letters are not. Trailing spaces count, so
// texts must be stored right-trimmed. LIKE refuses such a column unless the
// comparison is given a deterministic collation.
TEST_F(OdbcSmoke, IcuCaseInsensitiveCollation)
{
    run(QStringLiteral("CREATE COLLATION pg_temp.pv_ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
    run(QStringLiteral("CREATE TEMP TABLE c (k VARCHAR(20) COLLATE pg_temp.pv_ci NOT NULL DEFAULT '')"));
    run(QStringLiteral("CREATE UNIQUE INDEX c_k ON c (k)"));
    const struct {
        const char *first, *second;
        bool clash;
    } cases[] = {
        {"æ", "Æ", true},   {"abc", "ABC", true}, {"ø", "Ø", true}, {"å", "Å", true},
        {"Søknad", "SØKNAD", true},
        {"ae", "æ", false}, {"o", "ø", false}, {"e", "é", false}, {"aa", "å", false},
        {"abc", "abc ", false},
    };
    for (const auto &c : cases) {
        run(QStringLiteral("DELETE FROM c"));
        run(QStringLiteral("INSERT INTO c (k) VALUES (?)"), {QString::fromUtf8(c.first)});
        QSqlQuery q = attempt(QStringLiteral("INSERT INTO c (k) VALUES (?)"), {QString::fromUtf8(c.second)});
        EXPECT_EQ(q.lastError().isValid(), c.clash) << c.first << " / " << c.second;
        if (c.clash) {
            EXPECT_EQ(odbcState(q), QStringLiteral("23505")) << c.first << " / " << c.second;
        }
    }

    run(QStringLiteral("DELETE FROM c"));
    run(QStringLiteral("INSERT INTO c (k) VALUES (?)"), {QStringLiteral("æbc")});
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM c WHERE k = ?"), {QStringLiteral("ÆBC")}).toInt(), 1);
    EXPECT_EQ(single(QStringLiteral("SELECT k FROM c WHERE k >= ? ORDER BY k"), {QStringLiteral("ÆB")}).toString(), QStringLiteral("æbc"));

    QSqlQuery like = attempt(QStringLiteral("SELECT k FROM c WHERE k LIKE 'æ%'"));
    EXPECT_TRUE(like.lastError().databaseText().contains(QLatin1String("nondeterministic collations are not supported for LIKE")))
        << like.lastError().databaseText().toStdString();
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM c WHERE k COLLATE \"C\" LIKE 'æ%'")).toInt(), 1);
}

// Key order: the root locale files æ, ø and å among a and o; the Norwegian
// locale puts them after z as the program's own key comparison does, but
// orders spaces and punctuation differently from it (and "aa" after "å").
TEST_F(OdbcSmoke, IcuCollationOrder)
{
    run(QStringLiteral("CREATE COLLATION pg_temp.pv_und (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
    run(QStringLiteral("CREATE COLLATION pg_temp.pv_nb (provider = icu, locale = 'nb-u-ks-level2', deterministic = false)"));
    const QString words = QStringLiteral("ARRAY['z','Æ','ø','Å','a','B','aa','ab','a b','a-c']");
    auto ordered = [&](const char *collation) {
        return single(QStringLiteral("SELECT string_agg(w, ' ' ORDER BY w COLLATE pg_temp.%1) FROM unnest(%2) w")
                          .arg(QLatin1String(collation), words))
            .toString();
    };
    EXPECT_EQ(ordered("pv_und"), QStringLiteral("a Å a b a-c aa ab Æ B ø z"));
    EXPECT_EQ(ordered("pv_nb"), QStringLiteral("a a b a-c ab B z Æ ø Å aa"));
}

// Booleans come back as the text "1" / "0" (psqlODBC's default), DATE
// columns as QDate.
TEST_F(OdbcSmoke, OtherResultTypes)
{
    QSqlQuery q = run(QStringLiteral("SELECT true, false, DATE '2024-01-01'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("1"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("0"));
    EXPECT_EQ(q.value(2).toDate(), QDate(2024, 1, 1));
}

// A transaction that may wait at most a given time for a lock: SET LOCAL
// lock_timeout inside it works through QODBC, and a blocked update fails
// with SQLSTATE 55P03 after about that time.
TEST_F(OdbcSmoke, LockTimeoutEndsAWaitingUpdate)
{
    const QString table = QStringLiteral("pv_smoke_lock_%1").arg(uniqueSuffix());
    run(QStringLiteral("CREATE TABLE \"%1\" (k INTEGER PRIMARY KEY, v INTEGER NOT NULL)").arg(table));
    run(QStringLiteral("INSERT INTO \"%1\" VALUES (1, 0)").arg(table));
    {
        auto other = connectTo(m_settings);
        ASSERT_TRUE(other->isOpen()) << other->error().toStdString();
        ASSERT_TRUE(db().transaction());
        run(QStringLiteral("UPDATE \"%1\" SET v = 1 WHERE k = 1").arg(table));

        QSqlDatabase second = other->db();
        ASSERT_TRUE(second.transaction());
        QSqlQuery q(second);
        EXPECT_TRUE(q.exec(QStringLiteral("SET LOCAL lock_timeout = '300ms'"))) << q.lastError().text().toStdString();
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(q.exec(QStringLiteral("UPDATE \"%1\" SET v = 2 WHERE k = 1").arg(table)));
        const qint64 waited = timer.elapsed();
        EXPECT_EQ(odbcState(q), QStringLiteral("55P03")) << q.lastError().text().toStdString();
        EXPECT_GE(waited, 250);
        EXPECT_LT(waited, 5000);
        EXPECT_TRUE(second.rollback());
        EXPECT_TRUE(db().rollback());
    }
    run(QStringLiteral("DROP TABLE \"%1\"").arg(table));
}

} // namespace
