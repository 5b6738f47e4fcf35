// Texts reach the database as typed, or are refused, on SQLite and
// PostgreSQL: characters that a database's own conversion reads as
// something else never change the text around them.
#include "platform/table/schema.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include "support/testsupport.h"
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

enum Field : int { KODE, TEKST };

const TableDef &codeDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Tegn");
        d.prefix = QStringLiteral("TGN");
        d.fields = {
            {QStringLiteral("TGN:KODE"), QStringLiteral("KODE"), FieldType::CString, 9},
            {QStringLiteral("TGN:TEKST"), QStringLiteral("TEKST"), FieldType::PString, 40},
        };
        d.keys = {{.label = QStringLiteral("TGN:KEY"), .description = QStringLiteral("kode"), .fields = {KODE}, .primary = true}};
        return d;
    }();
    return def;
}

// One character (QString::fromUcs4 would read a leading U+FEFF or U+FFFE as
// a byte-order mark).
QString u(char32_t c)
{
    if (QChar::requiresSurrogates(c))
        return QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c));
    return QString(QChar(char16_t(c)));
}

class StoredText : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        const auto kind = GetParam() == "postgres" ? TestSupport::FreshDatabase::Kind::Postgres
                                                   : TestSupport::FreshDatabase::Kind::Sqlite;
        if (kind == TestSupport::FreshDatabase::Kind::Postgres && !TestSupport::postgres()) {
            if (TestSupport::requireServer())
                FAIL() << "CI=true but no PostgreSQL server was given";
            GTEST_SKIP() << "no PostgreSQL server for this run";
        }
        db = std::make_unique<TestSupport::FreshDatabase>(kind);
        ASSERT_TRUE(db->ok()) << db->error().toStdString();
        SqlSession &s = ThreadContext::current().session();
        ASSERT_TRUE(s.ensureOpen());
        QSqlDatabase sql = s.database();
        QString error;
        ASSERT_TRUE(Schema::createTable(sql, s.dialect(), codeDef(), name, &error)) << error.toStdString();
        table = std::make_unique<Table>(codeDef());
        table->setNameSource(&name);
        table->open();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    void TearDown() override
    {
        table.reset();
        db.reset();
    }

    void add(const QString &code, const QString &text)
    {
        table->rec().clear();
        table->rec().setText(KODE, code);
        table->rec().setText(TEKST, text);
        table->add();
    }

    // The text of the row with this code, looked up by its key.
    std::optional<QString> textOf(const QString &code)
    {
        table->rec().clear();
        table->rec().setText(KODE, code);
        table->get(0);
        if (err())
            return std::nullopt;
        return table->rec().text(TEKST);
    }

    QString name = QStringLiteral("Tegn");
    std::unique_ptr<TestSupport::FreshDatabase> db;
    std::unique_ptr<Table> table;
};

// Characters a database would not keep as typed are refused in every
// write, in a code as in a text, and the row keeps what it had. Before,
// SQLite stored "\uFFFEabc" byte-swapped ("愀戀挀") and dropped a leading
// U+FEFF, PostgreSQL read them back the same way, and on both half a
// surrogate pair swallowed the next character ("Ola\uD83DNordmann" became
// "Ola👎ordmann").
TEST_P(StoredText, CharactersNoDatabaseKeepsAreRefused)
{
    add(QStringLiteral("1"), QStringLiteral("Ola"));
    ASSERT_EQ(err(), 0);
    const QString bad[] = {
        u(0xFFFE) + QStringLiteral("abc"),
        u(0xFEFF) + QStringLiteral("abc"),
        u(0xFFFE),
        QStringLiteral("a") + u(0xFFFF),
        QStringLiteral("a") + u(0xFDD0) + QStringLiteral("b"),
        QStringLiteral("x") + u(0x1FFFE),
        QStringLiteral("Ola") + QChar(0xD83D) + QStringLiteral("Nordmann"),
        QStringLiteral("Ola") + QChar(0xDC4E) + QStringLiteral("Nordmann"),
        QStringLiteral("Ola") + QChar(0xD83D),
        QString(QChar(0xDC4E)) + QChar(0xD83D),
    };
    for (const QString &text : bad) {
        SCOPED_TRACE(text.toUcs4().size());
        add(QStringLiteral("2"), text);
        EXPECT_EQ(err(), TableError::InvalidCharacter);
        add(text, QStringLiteral("kode"));
        EXPECT_EQ(err(), TableError::InvalidCharacter);
        ASSERT_TRUE(textOf(QStringLiteral("1")));
        table->rec().setText(TEKST, text);
        table->put(true);
        EXPECT_EQ(err(), TableError::InvalidCharacter);
        EXPECT_EQ(textOf(QStringLiteral("1")), QStringLiteral("Ola"));
    }
    EXPECT_EQ(table->count(), 1);
}

// Characters outside the Basic Multilingual Plane and the replacement
// character are ordinary text: stored and found as typed.
TEST_P(StoredText, OtherCharactersAreStoredAsTyped)
{
    const QString texts[] = {
        u(0x1F44D) + QStringLiteral(" Ola Nordmann ") + u(0x10FFFD),
        u(0xFFFD) + QStringLiteral("abc") + u(0x2060),
        QStringLiteral("Blåbær ") + u(0xFFFC),
    };
    int nr = 0;
    for (const QString &text : texts) {
        const QString code = text.left(2) + QString::number(++nr);
        add(code, text);
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        EXPECT_EQ(textOf(code), text);
    }
}

PV_ON_BOTH_DATABASES(StoredText);

} // namespace
