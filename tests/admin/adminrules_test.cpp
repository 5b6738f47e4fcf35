// The administrator's rules that need no window, and the start of the
// table-creation program.
#include "admin/adminrules.h"
#include "admin/tablecreation.h"
#include "app/login.h"
#include "app/rights.h"
#include "data/dictionary.h"
#include "support/regiondb.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using TestSupport::direct;

TEST(AdminRules, PrefixFollowsTheTableLayersCharacterRule)
{
    const std::pair<const char *, int> cases[] = {
        {"Avd_1", -1},        {"AB-CD", -1},  {"HK   ", -1},  // trailing spaces are cut
        {"", -1},             {"   ", -1},    // blank: the plain table names
        {"Avdø", 3},          {"æ", 0},       {"A B", 1},  {" AB", 0},
        {"A{", 1},            {"a|b", 1},     {"ab}", 2},  {"~", 0},
        {"A.B", 1},           {"A;DROP", 1},  {"A\"", 1},
    };
    for (const auto &[prefix, refused] : cases)
        EXPECT_EQ(AdminRules::refusedPrefixCharacter(QString::fromUtf8(prefix)), refused) << prefix;
}

TEST(AdminRules, PeriodCountOnlyFromOneToFiftyTwo)
{
    for (const char *ok : {"1", "12", "52", " 13 "})
        EXPECT_TRUE(AdminRules::periodCountAllowed(QString::fromLatin1(ok))) << ok;
    for (const char *refused : {"0", "53", "-1", "", "  ", "12a", "1.5", "999999999999"})
        EXPECT_FALSE(AdminRules::periodCountAllowed(QString::fromLatin1(refused))) << refused;
}

TEST(AdminRules, UsersFilterPasswordWidthAndWhoMayOpenOrDelete)
{
    const QVector<int> fields = AdminRules::userFilterFields();
    EXPECT_FALSE(fields.contains(SBH::PASSORD));
    EXPECT_FALSE(fields.contains(SBH::PASSORD_ENDRET));
    for (int f : {SBH::IDENT, SBH::NAVN, SBH::STILLING, SBH::AVDELING, SBH::SEKSJON, SBH::DATASETT})
        EXPECT_TRUE(fields.contains(f)) << f;
    // every password the form stores can be typed at the login, and no more
    EXPECT_EQ(AdminRules::passwordWidth(), LoginPasswordWidth);

    using AdminRules::userFormAccess;
    EXPECT_TRUE(userFormAccess(4, QStringLiteral("ANNEN"), QStringLiteral("OLA")).opens);
    EXPECT_EQ(userFormAccess(5, QStringLiteral("ANNEN"), QStringLiteral("ADMIN")).level, 5);
    // below level 4: the own row only, at level 3
    EXPECT_FALSE(userFormAccess(3, QStringLiteral("ANNEN"), QStringLiteral("OLA")).opens);
    EXPECT_FALSE(userFormAccess(0, QString(), QString()).opens);
    const auto own = userFormAccess(1, QStringLiteral("OLA   "), QStringLiteral("ola"));
    EXPECT_TRUE(own.opens);
    EXPECT_EQ(own.level, Rights::Slette);
    // ... and even there no delete
    EXPECT_FALSE(AdminRules::mayDeleteUser(own.level));
    EXPECT_TRUE(AdminRules::mayDeleteUser(Rights::System));
}

TEST(AdminRules, RightsTabOnlyOnTheStoredIdent)
{
    constexpr int I = ThreadContext::InsertRecord, C = ThreadContext::ChangeRecord, D = ThreadContext::DeleteRecord;
    struct Case {
        int request;
        quint8 level;
        const char *stored, *shown;
        bool enabled;
    };
    const Case cases[] = {
        {C, 4, "OLA", "OLA", true},   {D, 5, "OLA", "OLA  ", true},  {C, 4, "OLA", "ola", true},
        {C, 4, "OLA", "KARI", false},  // the ident changed and is not saved
        {I, 5, "", "NY", false},       // a new user before "Lagre"
        {C, 3, "OLA", "OLA", false},   // the own row below level 4
        {C, 5, "", "", false},         // a row stored without an ident
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdminRules::rightsTabEnabled(c.request, c.level, QString::fromLatin1(c.stored),
                                               QString::fromLatin1(c.shown)),
                  c.enabled)
            << c.request << " " << c.stored << "/" << c.shown;
}

TEST(TableCreationStart, ArgumentsAreNamedQuotedAndHoldNoPassword)
{
    installDictionary();
    Record inn(&tableDef(TableId::Innstillinger));
    inn.setText(INN::SERVERNAVN, QStringLiteral("pg-region  "));
    inn.setText(INN::DATABASENAVN, QStringLiteral("region 7"));
    inn.setText(INN::BRUKERNAVN, QStringLiteral("pv"));
    inn.setText(INN::PASSORD, QStringLiteral("hemmelig,\"med\" tegn"));
    const auto a = TableCreation::fromRegion(QStringLiteral("Datasett"), inn, QStringLiteral("Avd. Nord "), 4);
    EXPECT_EQ(TableCreation::argumentList(a),
              (QStringList{"Funksjon=\"Datasett\"", "Datasett=\"Avd. Nord\"", "Server=\"pg-region\"",
                           "Database=\"region 7\"", "Bruker=\"pv\"", "Passord=\"-\"", "Rettighet=\"4\""}));
    EXPECT_EQ(a.passord, QStringLiteral("hemmelig,\"med\" tegn"));
}

// The program is started with its argument list and the password on its
// standard input: a stand-in executable records both.
TEST(TableCreationStart, StandInRecordsArgumentsAndStandardInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("vindrakel"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n"
                "cat > stdin.txt\n"
                "pwd > cwd.txt\n"
                "exit 3\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TableCreation::setProgram(script);
    TableCreation::Arguments a;
    a.funksjon = QStringLiteral("Felles");
    a.server = QStringLiteral("sqlite");
    a.database = QStringLiteral("region.db");
    a.passord = QStringLiteral("s3cret ");
    a.rettighet = 5;
    const int status = TableCreation::run(a);
    TableCreation::setProgram(QString());
    QDir::setCurrent(old);
    EXPECT_EQ(status, 3);
    auto read = [&](const char *name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(f.readAll());
    };
    EXPECT_EQ(read("args.txt"), QStringLiteral("Funksjon=\"Felles\"\nDatasett=\"\"\nServer=\"sqlite\"\n"
                                               "Database=\"region.db\"\nBruker=\"\"\nPassord=\"-\"\nRettighet=\"5\"\n"));
    EXPECT_EQ(read("stdin.txt"), QStringLiteral("s3cret\n"));
    EXPECT_EQ(QDir(read("cwd.txt").trimmed()).canonicalPath(), QDir(dir.path()).canonicalPath());

    TableCreation::setProgram(dir.filePath(QStringLiteral("finnes-ikke")));
    EXPECT_EQ(TableCreation::run(a), -1);
    TableCreation::setProgram(QString());
}

// The region settings file holds the database password: the program makes
// it readable by its owner only, whatever the umask.
TEST(RegionSettingsFile, CreatedOwnerOnly)
{
    installDictionary();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const mode_t oldMask = ::umask(022);
    Table t(tableDef(TableId::Innstillinger));
    const bool made = t.create();
    ::umask(oldMask);
    EXPECT_TRUE(made) << ThreadContext::current().errorText().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat("Innstillinger.zrb", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // and it is a settings file the table layer opens and writes
    t.open();
    EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    t.rec().clear();
    t.rec().setText(INN::REGION_NR, QStringLiteral("QX"));
    t.rec().setText(INN::PASSORD, QStringLiteral("hemmelig"));
    t.add();
    EXPECT_EQ(err(), 0);
    t.close();
    ASSERT_EQ(::stat("Innstillinger.zrb", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // the other local files are made as before
    Table r(tableDef(TableId::Rapport));
    ::umask(022);
    EXPECT_TRUE(r.create());
    ::umask(oldMask);
    ASSERT_EQ(::stat("Rapport.zrb", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    QDir::setCurrent(old);
}

class DatasettPrefix : public TestSupport::RegionTestWith<TableId::Datasett> {};

TEST_P(DatasettPrefix, AnotherDatasettWithTheSamePrefixIsFoundWithoutRegardToCase)
{
    auto t = direct(TableId::Datasett);
    qint64 hovedkasse = 0;
    for (auto [name, prefix] : {std::pair{"Hovedkasse", "HK"}, {"Avdeling Nord", "NORD"}, {"Uten prefiks", ""}}) {
        t->rec().clear();
        t->rec().setText(DAT::DATASETT, QString::fromLatin1(name));
        t->rec().setText(DAT::DATAFILE, QString::fromLatin1(prefix));
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        if (QLatin1String(name) == QLatin1String("Hovedkasse"))
            hovedkasse = t->rowId();
    }
    // the shared buffer is not touched by the look-up
    rec(TableId::Datasett).clear();
    rec(TableId::Datasett).setText(DAT::DATASETT, QStringLiteral("I arbeid"));
    EXPECT_EQ(AdminRules::datasettSharingPrefix(QStringLiteral("hk  "), 0), QStringLiteral("Hovedkasse"));
    EXPECT_EQ(AdminRules::datasettSharingPrefix(QStringLiteral("Nord"), hovedkasse), QStringLiteral("Avdeling Nord"));
    EXPECT_EQ(AdminRules::datasettSharingPrefix(QStringLiteral("HK"), hovedkasse), QString());   // itself
    EXPECT_EQ(AdminRules::datasettSharingPrefix(QStringLiteral("HK2"), 0), QString());
    EXPECT_EQ(AdminRules::datasettSharingPrefix(QString(), 0), QString());   // blank prefixes are not compared
    EXPECT_EQ(rec(TableId::Datasett).text(DAT::DATASETT), QStringLiteral("I arbeid"));
    EXPECT_EQ(err(), 0);
    EXPECT_TRUE(AdminRules::sharedPrefixQuestion(QStringLiteral("hk "), QStringLiteral("Hovedkasse"))
                    .startsWith(QStringLiteral("Prefikset hk brukes allerede av datasettet Hovedkasse.")));
}

PV_ON_BOTH_DATABASES(DatasettPrefix);
