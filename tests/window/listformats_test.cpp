// The list-format store in "Formats.FDB" (current directory): named
// layouts per list and the layout in use, kept apart per list.
#include "support/scripteddialogs.h"
#include "platform/table/tabledef.h"
#include "platform/window/listformats.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The layout the program declares for "Formats.FDB".
const TableDef &formatsDef()
{
    static const TableDef def = [] {
        TableDef d;
        d.name = QStringLiteral("Formats");
        d.prefix = QStringLiteral("FMT");
        d.storage = TableDef::Storage::LocalFile;
        d.fileName = QStringLiteral("Formats.FDB");
        const auto f = [](const char *name, FieldType t, int w) {
            return FieldDef{QStringLiteral("FMT:") + QLatin1String(name), QLatin1String(name), t, w};
        };
        d.fields = {f("APPLICATION", FieldType::PString, 30), f("PROCEDURE_NAME", FieldType::PString, 30),
                    f("USER_NR", FieldType::Short, 0),        f("LIST_NR", FieldType::Short, 0),
                    f("FORMAT_NR", FieldType::Short, 0),      f("FORMAT_NAME", FieldType::PString, 30),
                    f("FLAG", FieldType::Byte, 0),            f("FORMAT_TEXT", FieldType::PString, 5120),
                    f("VARIABLES", FieldType::PString, 2048)};
        d.keys = {{QStringLiteral("FMT:FORMATS_KEY"), QStringLiteral("Formats_Key"), QString(), {0, 1, 2, 3, 4}, true,
                   true, 0}};
        return d;
    }();
    return def;
}

class FormatStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        store.setDefinition(&formatsDef());
        m_dialogs = std::make_unique<DialogsScope>(script);
    }
    void TearDown() override
    {
        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(QLatin1Char('\n')).toStdString();
        m_dialogs.reset();
        QDir::setCurrent(m_old);
    }
    ListFormatStore store;
    ScriptedDialogs script;
    const ListFormatStore::ListId list{QStringLiteral("BrowKappost"), 7, 1};

private:
    QTemporaryDir m_dir;
    QString m_old;
    std::unique_ptr<DialogsScope> m_dialogs;
};

TEST_F(FormatStore, NothingStoredReadsEmptyWithoutMakingTheFile)
{
    EXPECT_TRUE(store.formats(list).isEmpty());
    EXPECT_FALSE(store.current(list).has_value());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Formats.FDB")));
}

TEST_F(FormatStore, NamedFormatsAndTheCurrentOnePerList)
{
    ListFormatStore::Format wide{0, QStringLiteral("Bred"), QStringLiteral("0:200;1:300")};
    ListFormatStore::Format narrow{0, QStringLiteral("Smal"), QStringLiteral("1:90")};
    ASSERT_TRUE(store.save(list, wide));
    ASSERT_TRUE(store.save(list, narrow));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("Formats.FDB"))) << "made on the first write";
    EXPECT_EQ(wide.number, 1);
    EXPECT_EQ(narrow.number, 2);

    narrow.layout = QStringLiteral("1:95;0:40");
    ASSERT_TRUE(store.save(list, narrow));   // a change keeps its number
    const QVector<ListFormatStore::Format> got = store.formats(list);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].name, QStringLiteral("Smal"));
    EXPECT_EQ(got[1].layout, QStringLiteral("1:95;0:40"));

    ASSERT_TRUE(store.setCurrent(list, narrow));
    const auto current = store.current(list);
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->number, 2);
    EXPECT_EQ(current->layout, QStringLiteral("1:95;0:40"));
    EXPECT_EQ(current->name, ListFormatStore::currentFormatName());

    // other lists, users and list numbers are apart
    EXPECT_TRUE(store.formats({QStringLiteral("BrowKappost"), 8, 1}).isEmpty());
    EXPECT_TRUE(store.formats({QStringLiteral("BrowKappost"), 7, 2}).isEmpty());
    EXPECT_TRUE(store.formats({QStringLiteral("BrowFormaal"), 7, 1}).isEmpty());

    ASSERT_TRUE(store.remove(list, 1));
    ASSERT_EQ(store.formats(list).size(), 1);
    ListFormatStore::Format third{0, QStringLiteral("Tredje"), QStringLiteral("0:10")};
    ASSERT_TRUE(store.save(list, third));
    EXPECT_EQ(third.number, 3) << "numbers are not given out twice while higher ones exist";
    ASSERT_TRUE(store.removeAll(list));
    EXPECT_TRUE(store.formats(list).isEmpty());
    EXPECT_TRUE(store.current(list).has_value()) << "the layout in use is not a named format";
}

TEST_F(FormatStore, AFileThatIsNoStoreIsReportedUnderTheStoresCaption)
{
    {
        QFile junk(QStringLiteral("Formats.FDB"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("this is not a database file at all, just some text");
    }
    script.expectMessageContaining(QStringLiteral("could not be opened"), 1, ListFormatStore::caption());
    EXPECT_TRUE(store.formats(list).isEmpty());
}

TEST(ListLayoutText, RoundTripAndDamagedEntries)
{
    const QVector<LayoutColumn> cols{{2, 80}, {0, 120}};
    EXPECT_EQ(ListLayout::toText(cols), QStringLiteral("2:80;0:120"));
    EXPECT_EQ(ListLayout::fromText(QStringLiteral("2:80;0:120"), 3), cols);
    // unknown columns, duplicates and junk are dropped
    EXPECT_EQ(ListLayout::fromText(QStringLiteral("2:80;9:10;x;0:120;2:5;1:-3"), 3), cols);
}

} // namespace
