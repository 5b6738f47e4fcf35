// The upgrade of docs/ADMIN.md's section on installing a new version, on a
// region as the version before the reservation table left it (no
// "Reservasjoner"; on PostgreSQL the grants per table of the earlier
// guide and no default privileges, and a daily login that may not create
// tables): the region made as the guide says, turned back
// (adminguide-server.sh previous), then the section's steps as written,
// each station of the new version a process of its own.
#include "adminguidefixture.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <iostream>

namespace {
class AdminGuideUpgrade : public AdminGuide {
protected:
    // Every row of every table of the region but the reservations, by
    // table, and the sums of the cash book's amounts.
    QStringList regionData();
    // A station of the new version on this start directory, a process of
    // its own (GuideStation.Run): "ny" or "post" with the posting's text.
    // Its output.
    QString station(const QString &role, const QString &text = QString());
};

QStringList AdminGuideUpgrade::regionData()
{
    SqlSession &s = ThreadContext::current().session();
    s.reset();
    EXPECT_TRUE(s.ensureOpen()) << ThreadContext::current().errorText().toStdString();
    QStringList out;
    {
        QSqlDatabase db = s.database();
        const auto quoted = [&](TableId id) { return s.sqlDialect().quote(TableNames::nameFor(id, QStringLiteral("HK"))); };
        for (int i = 0; i < TableCount; ++i) {
            const TableId id = TableId(i);
            if (tableDef(id).storage != TableDef::Storage::Sql)
                continue;
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM ") + quoted(id) + QStringLiteral(" ORDER BY ")
                               + s.sqlDialect().quote(QStringLiteral("ID"))))
                << quoted(id).toStdString() << ": " << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList values;
                for (int c = 0; c < q.record().count(); ++c)
                    values << q.value(c).toString();
                out << quoted(id) + u':' + values.join(u'|');
            }
        }
        QSqlQuery sums(db);
        EXPECT_TRUE(sums.exec(QStringLiteral("SELECT count(*), sum(\"DEBET\"), sum(\"KREDIT\") FROM ")
                              + quoted(TableId::Kassebok)));
        if (sums.next())
            out << QStringLiteral("sums:%1|%2|%3").arg(sums.value(0).toString(), sums.value(1).toString(),
                                                       sums.value(2).toString());
    }
    s.reset();
    return out;
}

QString AdminGuideUpgrade::station(const QString &role, const QString &text)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PV_GUIDE_STATION"), role);
    env.insert(QStringLiteral("PV_GUIDE_STATION_DIR"), startDirectory);
    env.insert(QStringLiteral("PV_GUIDE_STATION_TEXT"), text);
    int status = -1;
    const QString output = TestSupport::runTestProcess(QStringLiteral("GuideStation.Run"), env, false, &status);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return output;
}

// A station of the upgrade test: the user's session on the start
// directory it is given; skipped unless started so.
class GuideStation : public GuideFixture {
protected:
    void SetUp() override
    {
        m_role = qEnvironmentVariable("PV_GUIDE_STATION");
        if (m_role.isEmpty())
            GTEST_SKIP() << "runs only as a station of the upgrade test";
        GuideFixture::SetUp();
        startDirectory = qEnvironmentVariable("PV_GUIDE_STATION_DIR");
        ASSERT_TRUE(QDir::setCurrent(startDirectory));
    }
    void TearDown() override
    {
        if (!m_role.isEmpty())
            GuideFixture::TearDown();
    }
    QString m_role;
};

} // namespace

// The guide's upgrade on a region the version before the reservation
// table made: on PostgreSQL the daily login's "Ny" says what the
// administrator must run, first the table creation, then the grants; the
// section's steps as written mend it, and the region's data is the same
// row for row afterwards.
TEST_P(AdminGuideUpgrade, RegionOfThePreviousVersionUpgradedAsTheGuideSays)
{
    const QString upgrade = QStringLiteral("Installing a new version");
    administratorSession();
    if (HasFailure())
        return;
    userPosts(true, QStringLiteral("Før oppgraderingen"));
    if (HasFailure())
        return;
    // The region as the previous version left it.
    ThreadContext::current().session().reset();
    if (m_server) {
        ASSERT_EQ(server(QStringLiteral("previous")), 0);
    } else {
        SqlSession &s = ThreadContext::current().session();
        ASSERT_TRUE(s.ensureOpen());
        QSqlQuery drop(s.database());
        ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE \"Reservasjoner\""))) << drop.lastError().text().toStdString();
        drop.finish();
        s.reset();
    }
    const QStringList before = regionData();
    ASSERT_GT(before.size(), 10);

    // What the section says the daily login meets, as the station shows it.
    const QString said = guideSection(upgrade).simplified();
    const auto quoted = [&](const QString &start) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\"") + QRegularExpression::escape(start) + QStringLiteral("[^\"]*\""))
                                              .match(said);
        EXPECT_TRUE(m.hasMatch()) << "the section quotes no message starting " << start.toStdString();
        return m.captured(0).mid(1).chopped(1);
    };
    const auto shows = [](const QString &output, const QString &message) {
        for (const QString &line : output.split(u'\n'))
            if (line.startsWith(QStringLiteral("shown: ")) && line.simplified().replace(u'|', u' ').contains(message))
                return true;
        return false;
    };
    if (m_server) {
        const QString missing = quoted(QStringLiteral("Tabellen Reservasjoner mangler"));
        const QString first = station(QStringLiteral("ny"));
        EXPECT_TRUE(shows(first, missing)) << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("permission denied for schema public"))) << first.toStdString();
    }
    // 3. the table creation as the owner
    vindrakelAsGuideSays(QStringLiteral("Felles"), upgrade);
    vindrakelAsGuideSays(QStringLiteral("Datasett"), upgrade);
    if (m_server) {
        // the table made, its rights not yet given
        const QString rights = quoted(QStringLiteral("Denne påloggingen har ikke rett"));
        const QString second = station(QStringLiteral("ny"));
        EXPECT_TRUE(shows(second, rights)) << second.toStdString();
        // 4. the grants
        ASSERT_EQ(server(QStringLiteral("section"), {upgrade}), 0);
    }
    EXPECT_EQ(regionData(), before) << "the upgrade changed the region's data";
    // 5. a posting on the new version
    const QString posted = station(QStringLiteral("post"), QStringLiteral("Etter oppgraderingen"));
    EXPECT_FALSE(posted.contains(QStringLiteral("shown: "))) << posted.toStdString();
    EXPECT_EQ(postings(), (QStringList{QStringLiteral("1:Før oppgraderingen"), QStringLiteral("2:Etter oppgraderingen")}));
}

TEST_F(GuideStation, Run)
{
    const bool nyFails = m_role == QLatin1String("ny");
    for (const QString &text : userPosts(false, qEnvironmentVariable("PV_GUIDE_STATION_TEXT"), nyFails))
        std::cout << "shown: " << QString(text).replace(u'\n', u' ').toStdString() << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Databases, AdminGuideUpgrade, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });
