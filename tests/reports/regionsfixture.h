#pragma once
#include "reportfixture.h"
#include "reports/regionvisit.h"
#include <QDir>
#include <functional>

// Three regions in the local settings, stored in the order 2, 1, 3: the
// user's own ("Region Vest", number 2, the fixture region with datasett
// "Nord" current), a second database ("Region Nord", number 1) and one
// whose database does not exist ("Sør-Øst", number 3). The settings file
// lives in a directory of its own made current for the test.
namespace ReportTest {

class ThreeRegions : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        ASSERT_TRUE(dir.isValid());
        old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        fx = std::make_unique<Region>(TestSupport::kindOf(GetParam()));
        ASSERT_TRUE(fx->ok()) << fx->region.error().toStdString();
        own = fx->region.database().settings();
        // A second database; the user's connection is then put back.
        other = std::make_unique<TestSupport::FreshDatabase>(TestSupport::kindOf(GetParam()));
        ASSERT_TRUE(other->ok()) << other->error().toStdString();
        ConnectionSettings::current() = own;
        ThreadContext::current().session().reset();

        Record &inn = sharedTable(TableId::Innstillinger).rec();
        inn.clear();
        inn.setText(INN::REGION_NR, QStringLiteral("2"));
        inn.setText(INN::BESKRIVELSE, QStringLiteral("Region Vest"));
        Table settings(tableDef(TableId::Innstillinger));
        ASSERT_TRUE(settings.create());
        settings.open();
        ConnectionSettings missing;
        missing.server = QStringLiteral("sqlite");
        missing.database = dir.filePath(QStringLiteral("finnes-ikke/region.db"));
        const std::tuple<const char *, const char *, ConnectionSettings> rows[] = {
            {"2", "Region Vest", own}, {"1", "Region Nord", other->settings()}, {"3", "Sør-Øst", missing}};
        for (const auto &[nr, navn, cs] : rows) {
            Record &r = settings.rec();
            r.clear();
            r.setText(INN::REGION_NR, QString::fromLatin1(nr));
            r.setText(INN::BESKRIVELSE, QString::fromUtf8(navn));
            r.setText(INN::SERVERNAVN, cs.server);
            r.setText(INN::DATABASENAVN,
                      cs.kind() == ConnectionSettings::Kind::Sqlite ? cs.sqliteFile() : cs.database);
            r.setText(INN::BRUKERNAVN, cs.user);
            r.setText(INN::PASSORD, cs.password);
            settings.add();
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
        settings.close();
        fx->region.open(TableId::Datasett);
    }
    void TearDown() override
    {
        fx.reset();
        other.reset();
        if (!old.isEmpty())
            QDir::setCurrent(old);
    }

    // A row into a table of the user's region through its managers.
    static void addOwn(TableId id, const std::function<void(Record &)> &fill)
    {
        Table &t = tbl(id);
        t.rec().clear();
        fill(t.rec());
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    // A row into a table of the second region (made when missing), on a
    // connection of its own.
    void addOther(TableId id, const QString &sqlName, const std::function<void(Record &)> &fill)
    {
        Reports::Regions::Database db(other->settings(), AccessMode::ReadWrite);
        ASSERT_TRUE(db.connect()) << db.error().toStdString();
        Reports::Regions::RegionTable t(id, sqlName, db.session());
        t.table().open();
        if (!t.table().isOpen()) {
            ThreadContext::current().clearError();
            ASSERT_TRUE(t.table().create()) << ThreadContext::current().errorText().toStdString();
            t.table().open();
        }
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        t.rec().clear();
        fill(t.rec());
        t.table().add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    static std::function<void(Record &)> datasett(const char *name, const char *prefix, QDate created,
                                                  QDate stopped = {})
    {
        return [=](Record &r) {
            r.setText(DAT::DATASETT, QString::fromUtf8(name));
            r.setText(DAT::DATAFILE, QString::fromLatin1(prefix));
            r.setNum(DAT::OPPRETTET_DATO, DayDate::fromDate(created));
            if (stopped.isValid()) {
                r.setNum(DAT::IKKE_OPERATIVT, 1);
                r.setNum(DAT::IKKE_OPERATIVT_DATO, DayDate::fromDate(stopped));
            }
        };
    }

    // What the windows and the rest of the program see: the connection, the
    // current datasett and region, and the table names.
    struct Seen {
        ConnectionSettings connection;
        QString datasett, region, kassebok, datasettTable;
        bool operator==(const Seen &) const = default;
    };
    static Seen seen()
    {
        return {ConnectionSettings::current(), sharedTable(TableId::Datasett).rec().text(DAT::DATASETT),
                sharedTable(TableId::Innstillinger).rec().text(INN::REGION_NR),
                TableNames::sqlName(TableId::Kassebok), TableNames::sqlName(TableId::Datasett)};
    }

    QTemporaryDir dir;
    QString old;
    std::unique_ptr<Region> fx;
    ConnectionSettings own;
    std::unique_ptr<TestSupport::FreshDatabase> other;
};

}
