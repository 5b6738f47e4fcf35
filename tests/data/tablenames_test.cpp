#include "data/tablenames.h"
#include "platform/table/record.h"
#include "platform/table/sqlsession.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"
#include <gtest/gtest.h>

namespace {

const TableId DatasettTables[] = {TableId::Konto_Koststed, TableId::Konto_Prosjekt, TableId::Kassebok,
                                  TableId::Periode,        TableId::Sammendrag,     TableId::Standardposteringer,
                                  TableId::Telleliste};

class TableNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableNames::reset();
        setDatasettSource(nullptr);
    }
    void TearDown() override
    {
        TableNames::reset();
        setDatasettSource(nullptr);
    }

    static Record datasett(const QString &datafile)
    {
        Record r(&tableDef(TableId::Datasett));
        r.setText(DAT::DATAFILE, datafile);
        return r;
    }

    static QString name(TableId id) { return TableNames::sqlName(id); }

    static void expectShared()
    {
        EXPECT_EQ(name(TableId::Konto_Hovedbokkonto), "Hovedbokkonto");
        EXPECT_EQ(name(TableId::Konto_Formaal), "Formaal");
        EXPECT_EQ(name(TableId::Kappost), "Kappost");
    }
};

TEST_F(TableNamesTest, PrefixNamesTheSevenDatasettTables)
{
    // Names left by an earlier datasett or set by someone else.
    TableNames::sqlName(TableId::Konto_Hovedbokkonto) = "Stale";
    TableNames::sqlName(TableId::Datasett) = "FrameSetsThis";

    SettTabellnavn(datasett("ABC"));

    EXPECT_EQ(name(TableId::Kassebok), "ABC_Kassebok");
    EXPECT_EQ(name(TableId::Konto_Koststed), "ABC_Koststed");
    EXPECT_EQ(name(TableId::Konto_Prosjekt), "ABC_Prosjekt");
    EXPECT_EQ(name(TableId::Periode), "ABC_Periode");
    EXPECT_EQ(name(TableId::Sammendrag), "ABC_Sammendrag");
    EXPECT_EQ(name(TableId::Standardposteringer), "ABC_Standardposteringer");
    EXPECT_EQ(name(TableId::Telleliste), "ABC_Telleliste");
    expectShared();
    // Not SettTabellnavn's tables.
    EXPECT_EQ(name(TableId::Datasett), "FrameSetsThis");
    EXPECT_EQ(name(TableId::Saksbehandler), "Saksbehandler");
    EXPECT_EQ(name(TableId::Innstillinger), "Innstillinger");
}

TEST_F(TableNamesTest, TrailingSpacesAreCutAndBlankGivesThePlainNames)
{
    // The rule on raw DAT:DATAFILE values, and through a record buffer.
    EXPECT_EQ(TableNames::nameFor(TableId::Kassebok, "ABC   "), "ABC_Kassebok");
    EXPECT_EQ(TableNames::prefixOf("  AB  "), "  AB");
    SettTabellnavn(datasett("ABC   "));
    EXPECT_EQ(name(TableId::Telleliste), "ABC_Telleliste");

    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        SettTabellnavn(datasett("XYZ"));
        SettTabellnavn(datasett(blank));
        EXPECT_EQ(name(TableId::Kassebok), "Kassebok");
        EXPECT_EQ(name(TableId::Konto_Koststed), "Koststed");
        EXPECT_EQ(name(TableId::Konto_Prosjekt), "Prosjekt");
        EXPECT_EQ(name(TableId::Standardposteringer), "Standardposteringer");
        EXPECT_EQ(TableNames::nameFor(TableId::Periode, blank), "Periode");
        expectShared();
    }
    // Valid at the limits: 20 characters, hyphen, underscore, digits.
    SettTabellnavn(datasett("Av-d_1234567890ABCDE"));
    EXPECT_EQ(name(TableId::Periode), "Av-d_1234567890ABCDE_Periode");
}

TEST_F(TableNamesTest, AnUnusablePrefixIsRefusedInWordsNamingTheDatasett)
{
    for (const QString prefix : {"H K", " T1", "T1.X"}) {
        const QString refusal = TableNames::prefixRefusal(QStringLiteral("Kasse D "), prefix + QStringLiteral("   "));
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Datafile \"") + prefix + QStringLiteral("\" for datasettet Kasse D ")))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("høyst 20 tegn"))) << refusal.toStdString();
    }
    for (const QString usable : {"T1", "T1   ", "", "   ", "Av-d_1"})
        EXPECT_EQ(TableNames::prefixRefusal(QStringLiteral("Kasse A"), usable), QString()) << usable.toStdString();
}

TEST_F(TableNamesTest, InvalidPrefixNeverReachesSql)
{
    const QString invalid[] = {"A;B", "AB\"C", "AB'C", "AB[C]", " ABC", "AB C", "AB\tC",
                               "A23456789012345678901", "x\";DROP TABLE t;--"};
    for (const QString &prefix : invalid) {
        SCOPED_TRACE(prefix.toStdString());
        SettTabellnavn(datasett("ABC"));
        SettTabellnavn(datasett(prefix));
        EXPECT_FALSE(TableNames::isUsablePrefix(prefix));
        for (TableId id : DatasettTables) {
            EXPECT_TRUE(name(id).isEmpty()) << name(id).toStdString();
            EXPECT_FALSE(isSafeTableName(name(id)));
            EXPECT_TRUE(TableNames::nameFor(id, prefix).isEmpty());
        }
        expectShared();
    }
    // A valid datasett afterwards gets its names back.
    SettTabellnavn(datasett("OK1"));
    EXPECT_EQ(name(TableId::Kassebok), "OK1_Kassebok");
}

TEST_F(TableNamesTest, TableLayerRefusesTheNameOfAnInvalidPrefix)
{
    SettTabellnavn(datasett("A;DROP"));
    Table t(tableDef(TableId::Kassebok));
    t.setNameSource(&TableNames::sqlName(TableId::Kassebok));
    t.open();
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(ThreadContext::current().errorCode(), TableError::BadPrefix);
}

TEST_F(TableNamesTest, NoArgumentFormReadsTheDatasettSource)
{
    SettTabellnavn(datasett("ABC"));
    SettTabellnavn();   // no source: a blank buffer
    EXPECT_EQ(name(TableId::Kassebok), "Kassebok");

    Record shared = datasett("REG7");
    setDatasettSource([&shared]() -> const Record & { return shared; });
    SettTabellnavn();
    EXPECT_EQ(name(TableId::Sammendrag), "REG7_Sammendrag");
    // The buffer in its state at the call, not when the source was set.
    shared.setText(DAT::DATAFILE, "REG8");
    SettTabellnavn();
    EXPECT_EQ(name(TableId::Sammendrag), "REG8_Sammendrag");

    // A buffer of another table names no datasett.
    Record other(&tableDef(TableId::Kappost));
    SettTabellnavn(other);
    EXPECT_TRUE(name(TableId::Kassebok).isEmpty());
    expectShared();
}
}
