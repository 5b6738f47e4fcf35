// The frame's start road, case by case, through scripted message boxes and
// stand-in windows: region, directories, login, password ageing, rights,
// datasett; and what the close-down writes.
#include "startfixture.h"
#include "app/adminaccess.h"
#include "app/rights.h"
#include "platform/printqueue.h"
#include "platform/table/reservations.h"
#include "support/printstandin.h"
#include "platform/table/schema.h"
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QDate Today(2024, 3, 15);
const QByteArray SiteKey = "5f1c0a9e3b7d24e8a6c1f0b9d3e7a2c4";
qint32 today() { return DayDate::fromDate(Today); }

const QString Cancel = QStringLiteral("<avbryt>");
const QString Keep = QStringLiteral("<behold>");

struct Box {
    QString text;
    QString answer = QStringLiteral("OK");
    QString caption = QString();
};

struct Attempt {
    QString ident;
    QString password;
};

struct Case {
    const char *name;
    // --- the start directory and the region ---
    QByteArray sharedIni = QByteArray();        // "%DIR%" stands for the start directory
    QStringList arguments = {};
    bool keyFile = true;                         // the site key beside the shared settings file
    QByteArray keyText = SiteKey + "\n";         // what the key file holds
    bool regionQX = true;
    QString archive = QStringLiteral("arkiv");
    int validity = 0;
    int warning = 0;
    int changedDaysAgo = -1;                     // -1: no password date
    // --- the user ---
    int level = 3;                               // the "Alle" row
    QString userDatasett = QStringLiteral("Kasse A");
    // --- what the windows answer ---
    QStringList regionAnswers = {};              // the region window, in order; Cancel cancels
    std::vector<Attempt> logins = {{"ola", "HEMMELIG"}};   // all failing: the user cancels
    QString regionList = QString();              // admin route: the region chosen, or Cancel
    QString datasettList = Keep;                 // level 4: a name, Cancel, or Keep (the user's own)
    int passwordForm = -1;                       // -1 stand-in; otherwise completed, with the date set this many days ago
    // --- what must happen ---
    std::vector<Box> boxes = {};
    FrameStart::Outcome outcome = FrameStart::Outcome::Started;
    quint8 frameLevel = 3;
    bool adminShown = false;
    QString datasett = QStringLiteral("Kasse A");
    bool shared = false;
    bool local = true;
    std::vector<LoginResult> loginResults = {LoginResult::Ok};
};

const QString Expired = QStringLiteral("Passordet er utløpt!|Vil du endre passordet nå?");
QString expiresIn(const char *days) { return QStringLiteral("Passordet utløper om %1 dager!|Vil du endre passordet nå?").arg(QLatin1String(days)); }
const QString NoDatasett = QStringLiteral("Det må angis et datasett!");

class StartRoad : public StartFixture {
protected:
    void prepare(const Case &c)
    {
        if (!c.sharedIni.isEmpty()) {
            QFile f(settingsFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(c.sharedIni).replace("%DIR%", startDirectory.toUtf8()));
        }
        if (c.keyFile) {
            QFile key(startDirectory + QLatin1Char('/') + QLatin1String(AdminAccess::KeyFileName));
            ASSERT_TRUE(key.open(QIODevice::WriteOnly));
            key.write(c.keyText);
        }
        createTables(QStringLiteral("T1"));
        createTables(QStringLiteral("T2"));
        if (c.regionQX)
            addRegion(QStringLiteral("QX"), c.archive, c.validity, c.warning);
        addRegion(QStringLiteral("QY"));
        addRegion(QStringLiteral("BL"), QStringLiteral("arkiv"), 0, 0, QString());   // no common directory
        addDatasett(QStringLiteral("Kasse A"), QStringLiteral("T1"));
        addDatasett(QStringLiteral("Kasse B"), QStringLiteral("T2"));
        addDatasett(QStringLiteral("Kasse C"), QString());
        addDatasett(QStringLiteral("Kasse D"), QStringLiteral("H K"));
        addUser(QStringLiteral("OLA"), QStringLiteral("HEMMELIG"), c.userDatasett,
                c.changedDaysAgo < 0 ? 0 : today() - c.changedDaysAgo);
        addRight(QStringLiteral("OLA"), QStringLiteral("Alle"), c.level);
        addRight(QStringLiteral("OLA"), QStringLiteral("Saksbehandler"), 1);

        for (const Box &b : c.boxes)
            dialogs.expectMessage(b.text, b.answer, b.caption);

        setRegionWindow([this, c](QString &nr) {
            EXPECT_LT(qsizetype(regionCalls), c.regionAnswers.size()) << "the region window opened once too often";
            if (qsizetype(regionCalls) >= c.regionAnswers.size())
                return false;
            const QString answer = c.regionAnswers[regionCalls++];
            if (answer == Cancel)
                return false;
            nr = answer;
            return true;
        });
        setLoginWindow([this, c](qint32 day) {
            EXPECT_EQ(day, today());
            for (const Attempt &a : c.logins) {
                const LoginResult r = checkLogin(a.ident, a.password, day);
                loginResults.push_back(r);
                if (r == LoginResult::Ok)
                    return true;
            }
            return false;
        });
        Procedures::setCall(Procedure::BrowInnstillinger, [c] {
            ThreadContext &ctx = ThreadContext::current();
            EXPECT_EQ(ctx.request, ThreadContext::SelectRecord);
            EXPECT_EQ(ctx.rights, Rights::Admin);
            if (c.regionList == Cancel) {
                ctx.response = ThreadContext::RequestCancelled;
                return;
            }
            FileManager &f = fm(TableId::Innstillinger);
            f.rec().setText(INN::REGION_NR, c.regionList);
            if (f.fetch(INN::INNSTILLINGER_KEY) != Level::Benign)
                f.rec().clear();   // a row without a number
            ctx.response = ThreadContext::RequestCompleted;
        });
        if (c.datasettList != Keep)
            Procedures::setCall(Procedure::BrowDatasett, [c] {
                ThreadContext &ctx = ThreadContext::current();
                EXPECT_EQ(ctx.request, ThreadContext::SelectRecord);
                if (c.datasettList == Cancel) {
                    ctx.response = ThreadContext::RequestCancelled;
                    return;
                }
                FileManager &f = fm(TableId::Datasett);
                f.rec().setText(DAT::DATASETT, c.datasettList);
                f.fetch(DAT::DATASETTKEY);
                ctx.rights = 1;   // the list asks its own level; the frame's comes back
                ctx.response = ThreadContext::RequestCompleted;
            });
        if (c.passwordForm >= 0)
            Procedures::setCall(Procedure::FormSaksbehandler, [c] {
                ThreadContext &ctx = ThreadContext::current();
                EXPECT_EQ(ctx.request, ThreadContext::ChangeRecord);
                EXPECT_EQ(glo().PASSORD_ENDRES, 1) << "only a forced change sets the flag";
                Table &t = tbl(TableId::Saksbehandler);
                EXPECT_EQ(t.rec().text(SBH::IDENT), "OLA") << "the user's own row";
                t.rec().setNum(SBH::PASSORD_ENDRET, today() - c.passwordForm);
                t.put();
                glo().PASSORD_ENDRES = 0;
                ctx.rights = 1;
                ctx.response = ThreadContext::RequestCompleted;
            });
    }

    size_t regionCalls = 0;
    std::vector<LoginResult> loginResults;
};

const QString NotBuiltDatasett =
    QStringLiteral("Vinduet BrowDatasett er ikke bygget ennå i denne versjonen av Pollendravikt.|Datasettet Kasse A brukes.");
const QString NotBuiltUserForm =
    QStringLiteral("Vinduet FormSaksbehandler er ikke bygget ennå i denne versjonen av Pollendravikt.");

std::vector<Case> cases()
{
    using O = FrameStart::Outcome;
    const QString admin = QStringLiteral("Admin=") + AdminAccess::code(SiteKey, Today);
    return {
        {.name = "rights 3: a plain start, administration hidden"},
        {.name = "rights 4: the datasett list picks, administration shown", .level = 4,
         .datasettList = "Kasse B", .frameLevel = 4, .adminShown = true, .datasett = "Kasse B", .shared = true},
        {.name = "rights 4 without the datasett list: the user's own datasett, said plainly", .level = 4,
         .boxes = {{NotBuiltDatasett, "OK", "Pollendravikt"}}, .frameLevel = 4, .adminShown = true, .shared = true},
        {.name = "region missing once: the region window gives another", .regionQX = false, .regionAnswers = {"qy"},
         .boxes = {{"Region QX er ikke registrert!", "OK", "Advarsel!"}}},
        {.name = "region missing twice", .regionQX = false, .regionAnswers = {"ZZ"},
         .boxes = {{"Region QX er ikke registrert!", "OK", "Advarsel!"},
                   {"Region ikke registrert. Ta kontakt med systemansvarlig!", "OK", "Advarsel!"}},
         .outcome = O::Stopped, .frameLevel = 0, .local = false, .loginResults = {}},
        {.name = "region missing, region window cancelled: no message", .regionQX = false, .regionAnswers = {Cancel},
         .boxes = {{"Region QX er ikke registrert!", "OK", "Advarsel!"}}, .outcome = O::Stopped, .frameLevel = 0,
         .local = false, .loginResults = {}},
        {.name = "region blank from the region list: the region window asks", .arguments = {admin},
         .regionAnswers = {"QX"}, .regionList = "", .datasettList = "Kasse A", .frameLevel = 5, .adminShown = true,
         .shared = true, .loginResults = {}},
        {.name = "no archive directory", .archive = "",
         .boxes = {{"Felleskatalog og Arkivkatalog må angis!|Kontakt systemansvarlig"}}, .outcome = O::Stopped,
         .frameLevel = 0, .local = false, .loginResults = {}},
        {.name = "no common directory but an archive directory starts", .regionQX = false, .regionAnswers = {"BL"},
         .boxes = {{"Region QX er ikke registrert!", "OK", "Advarsel!"}}},
        {.name = "Admin code right: region list, no login, level 5", .arguments = {admin}, .regionList = "QY",
         .datasettList = "Kasse A", .frameLevel = 5, .adminShown = true, .shared = true, .loginResults = {}},
        {.name = "Admin code right, region list cancelled: no message", .arguments = {admin}, .regionList = Cancel,
         .outcome = O::Stopped, .frameLevel = 5, .local = false, .loginResults = {}},
        {.name = "Admin code right, datasett list cancelled", .arguments = {admin}, .regionList = "QX",
         .datasettList = Cancel, .boxes = {{NoDatasett}}, .outcome = O::Stopped, .frameLevel = 5, .shared = true,
         .loginResults = {}},
        {.name = "Admin code wrong: the ordinary start", .arguments = {"Admin=" + QString(20, u'A')}},
        {.name = "Admin code of yesterday: the ordinary start",
         .arguments = {"admin=" + AdminAccess::code(SiteKey, Today.addDays(-1))}},
        {.name = "Admin code right in lower case: the administrator route", .arguments = {admin.toLower()},
         .regionList = "QX", .datasettList = "Kasse A", .frameLevel = 5, .adminShown = true, .shared = true,
         .loginResults = {}},
        {.name = "Admin code without the key file: refused with a message, the ordinary start",
         .arguments = {admin}, .keyFile = false,
         .boxes = {{"Administratorstart er ikke mulig: nøkkelfilen %DIR%/Pollendravikt.key finnes ikke.|Kontakt "
                    "systemansvarlig"}}},
        {.name = "Admin code with an empty key file: refused with a message, the ordinary start",
         .arguments = {admin}, .keyText = " \n",
         .boxes = {{"Administratorstart er ikke mulig: nøkkelfilen %DIR%/Pollendravikt.key er tom.|Kontakt "
                    "systemansvarlig"}}},
        {.name = "login cancelled: nothing written", .logins = {},
         .boxes = {{"Påmelding avbrutt!"}}, .outcome = O::LoginCancelled, .frameLevel = 0, .local = false,
         .loginResults = {}},
        {.name = "wrong password, unknown ident, then right", .logins = {{"OLA", "FEIL"}, {"PER", "HEMMELIG"},
                                                                        {"OLA", "HEMMELIG  "}},
         .loginResults = {LoginResult::WrongPassword, LoginResult::UnknownIdent, LoginResult::Ok}},
        {.name = "password in lower case is not the stored one", .logins = {{"OLA", "hemmelig"}},
         .boxes = {{"Påmelding avbrutt!"}}, .outcome = O::LoginCancelled, .frameLevel = 0, .local = false,
         .loginResults = {LoginResult::WrongPassword}},
        {.name = "password expired, Nei stops", .validity = 90, .warning = 14, .changedDaysAgo = 100,
         .boxes = {{Expired, "Nei", "Advarsel!"}}, .outcome = O::Stopped, .frameLevel = 0},
        {.name = "password expired, Ja and a new password", .validity = 90, .warning = 14, .changedDaysAgo = 100,
         .passwordForm = 0, .boxes = {{Expired, "Ja", "Advarsel!"}}},
        {.name = "password expired, Ja but the form changed nothing", .validity = 90, .warning = 14,
         .changedDaysAgo = 100, .passwordForm = 100, .boxes = {{Expired, "Ja", "Advarsel!"}}, .outcome = O::Stopped,
         .frameLevel = 0},
        {.name = "password expired, Ja, the user form refuses (not built)", .validity = 90, .warning = 14,
         .changedDaysAgo = 90, .boxes = {{Expired, "Ja", "Advarsel!"}, {NotBuiltUserForm, "OK", "Pollendravikt"}},
         .outcome = O::Stopped, .frameLevel = 0},
        {.name = "warning days: 5 of 14, Nei goes on", .validity = 90, .warning = 14, .changedDaysAgo = 85,
         .boxes = {{expiresIn("  5"), "Nei", "Advarsel!"}}},
        {.name = "warning days: Ja runs the form and goes on whatever it did", .validity = 90, .warning = 14,
         .changedDaysAgo = 80, .boxes = {{expiresIn(" 10"), "Ja", "Advarsel!"}, {NotBuiltUserForm, "OK"}}},
        {.name = "no password date: primed, warned at once", .validity = 90, .warning = 14,
         .boxes = {{expiresIn(" 14"), "Nei", "Advarsel!"}}},
        {.name = "no password date and no warning days: expired at once", .validity = 90, .warning = 0,
         .boxes = {{Expired, "Nei", "Advarsel!"}}, .outcome = O::Stopped, .frameLevel = 0},
        {.name = "outside the warning days: no question", .validity = 90, .warning = 14, .changedDaysAgo = 70},
        {.name = "validity 0: no ageing whatever the date", .validity = 0, .warning = 14, .changedDaysAgo = 4000},
        {.name = "a password date long ago counts as expired, never wraps", .validity = 30000, .warning = 14,
         .changedDaysAgo = 70000, .boxes = {{Expired, "Nei", "Advarsel!"}}, .outcome = O::Stopped, .frameLevel = 0},
        {.name = "no datasett chosen", .level = 4, .datasettList = Cancel, .boxes = {{NoDatasett}},
         .outcome = O::Stopped, .frameLevel = 4, .shared = true},
        {.name = "no datasett: the user has none and level 4", .level = 4, .userDatasett = "",
         .boxes = {{QStringLiteral("Vinduet BrowDatasett er ikke bygget ennå i denne versjonen av Pollendravikt.")},
                   {NoDatasett}},
         .outcome = O::Stopped, .frameLevel = 4, .datasett = "", .shared = true},
        {.name = "unknown datasett", .userDatasett = "Finnes ikke", .boxes = {{"Angitt datasett fines ikke!"}},
         .outcome = O::Stopped, .datasett = "Finnes ikke"},
        {.name = "datasett of another case: the key ignores case", .userDatasett = "kasse b", .datasett = "Kasse B"},
        {.name = "blank table prefix", .userDatasett = "Kasse C", .boxes = {{"Datafile ikke angitt!"}},
         .outcome = O::Stopped, .datasett = "Kasse C"},
        {.name = "a table prefix the tables cannot use", .userDatasett = "Kasse D",
         .boxes = {{"Datafile \"H K\" for datasettet Kasse D kan ikke brukes som prefiks for tabellene!|Bare bokstaver, "
                    "sifre, \"_\" og \"-\" er tillatt (ingen mellomrom eller punktum), høyst 20 tegn. Rett Datafile i "
                    "File + Datasett."}},
         .outcome = O::Stopped, .datasett = "Kasse D"},
        {.name = "\"$\" without \"Temp\"", .sharedIni = "[System]\nTemp_katalog=%DIR%/$/kasse\n",
         .boxes = {{"Det er angitt $ som del av \"sti\" for katalog i bildet \"Innstillinger\".| Det må derfor "
                    "angis en katalogreferanse som parameter (Temp=[ref]) ved oppstart!"}},
         .outcome = O::Stopped, .frameLevel = 0, .local = false, .loginResults = {}},
        {.name = "\"$\" in the document directory without \"Temp\"",
         .sharedIni = "[System]\nTemp_katalog_dokumenter=%DIR%/$/dok\n",
         .boxes = {{"Det må angis en katalogreferanse som parameter!"}}, .outcome = O::Stopped, .frameLevel = 0,
         .local = false, .loginResults = {}},
        {.name = "\"$\" with \"Temp\": the directory is made on consent",
         .sharedIni = "[System]\nTemp_katalog=%DIR%/$/kasse\n", .arguments = {"Temp=ola"},
         .boxes = {{"Obs! Katalogen: %DIR%/ola/kasse finnes ikke! Skal den opprettes?", "Ja", "Advarsel"}}},
        {.name = "temporary directory refused", .sharedIni = "[System]\nTemp_katalog_dokumenter=%DIR%/dok\n",
         .boxes = {{"Obs! Katalogen: %DIR%/dok finnes ikke! Skal den opprettes?", "Nei", "Advarsel"},
                   {"Kan ikke opprette temporær katalog: %DIR%/dok!"}},
         .outcome = O::Stopped, .frameLevel = 0, .local = false, .loginResults = {}},
    };
}

} // namespace

TEST_F(StartRoad, EveryCase)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        TearDown();
        dialogs.reset();
        regionCalls = 0;
        loginResults.clear();
        SetUp();
        // The boxes name the start directory.
        Case k = c;
        for (Box &b : k.boxes)
            b.text.replace(QLatin1String("%DIR%"), startDirectory);
        prepare(k);

        bool opened = false;
        bool adminShown = false;
        FrameStart start(CommandLine(k.arguments), Today);
        FrameStart::View view;
        view.open = [&] { opened = true; };
        view.showAdminEntries = [&] { adminShown = true; };
        start.setView(view);
        const FrameStart::Outcome outcome = start.initialise();
        const quint8 contextLevel = ThreadContext::current().rights;
        const QString title = FrameStart::title();
        start.closeDown();

        EXPECT_EQ(int(outcome), int(k.outcome));
        EXPECT_EQ(start.frameLevel(), k.frameLevel);
        EXPECT_EQ(adminShown, k.adminShown);
        EXPECT_EQ(loginResults, k.loginResults);
        EXPECT_EQ(sharedWritten(), k.shared) << "the shared settings file";
        EXPECT_EQ(localWritten(), k.local) << "the local settings file";
        EXPECT_EQ(opened, start.windowOpened());
        EXPECT_EQ(opened, start.sharedTablesOpened()) << "the window opens right after the shared tables";
        EXPECT_EQ(regionCalls, size_t(k.regionAnswers.size())) << "region window calls";
        EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
        if (outcome == FrameStart::Outcome::Started) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(contextLevel, k.frameLevel) << "the frame's own level is in force after the start";
            EXPECT_EQ(glo().DATASETT, k.datasett);
            const QString region = glo().REGION_NR;
            EXPECT_EQ(title, "Orv Pollendravikt [" + region + " Region " + region + " - " + k.datasett + "]");
            EXPECT_EQ(glo().VERSJON, "2.20 - 26.04.16");
            EXPECT_EQ(glo().TILKOBLING, "sqlite,region.db,,");
        }
        for (TableId id : {TableId::Datasett, TableId::Innstillinger, TableId::Rettigheter, TableId::Saksbehandler})
            EXPECT_EQ(fm(id).openCount(), 0) << "the close-down closes " << qPrintable(tableLabel(id));
        EXPECT_TRUE(ErrorManager::global().procedureName().isEmpty()) << "Main is unregistered";
    }
}

// A key file this user may not read (the site's key is the administrators'
// alone) is said to be that, not missing; the start goes on as the
// ordinary one.
TEST_F(StartRoad, AKeyFileThisUserCannotReadIsSaidSo)
{
    if (TestSupport::ranAsUnprivileged())   // root reads any file
        return;
    Case c{.name = "key file not readable",
           .arguments = {QStringLiteral("Admin=") + AdminAccess::code(SiteKey, Today)},
           .boxes = {{"Administratorstart er ikke mulig: nøkkelfilen %DIR%/Pollendravikt.key kan ikke leses: denne "
                      "brukeren har ikke lesetilgang til den.|Kontakt systemansvarlig"}}};
    c.boxes[0].text.replace(QLatin1String("%DIR%"), startDirectory);
    prepare(c);
    const QString key = startDirectory + QLatin1Char('/') + QLatin1String(AdminAccess::KeyFileName);
    ASSERT_TRUE(QFile::setPermissions(key, QFileDevice::WriteOwner));
    FrameStart start(CommandLine(c.arguments), Today);
    EXPECT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
    EXPECT_EQ(start.frameLevel(), 3) << "the ordinary start, not the administrator's";
    start.closeDown();
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
}

// A new station (no printer in its local settings) whose print system does
// not answer: the start asks it once, not once per printer setting, and
// shows the wait cursor meanwhile; the login comes after without it.
TEST_F(StartRoad, ASilentPrintSystemIsWaitedForOnceUnderTheWaitCursor)
{
    constexpr int LookupMs = 3000;
    TestSupport::PrintStandIn printing;
    printing.hang();
    PrintQueue::setTimeLimits(LookupMs, 20000);
    prepare(Case{.name = "silent print system"});
    bool waitCursorShown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (const QCursor *c = QApplication::overrideCursor(); c && c->shape() == Qt::WaitCursor)
            waitCursorShown = true;
    });
    probe.start(50);
    QElapsedTimer clock;
    clock.start();
    FrameStart start(CommandLine(QStringList()), Today);
    EXPECT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
    const qint64 took = clock.elapsed();
    probe.stop();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor ends with the look-up";
    start.closeDown();
    PrintQueue::setTimeLimits(5000, 20000);
    EXPECT_TRUE(waitCursorShown);
    EXPECT_GE(took, LookupMs * 9 / 10) << "the look-up's time limit (a coarse timer)";
    EXPECT_LT(took, 2 * LookupMs - 500) << "one look-up, not one per printer setting";
    EXPECT_TRUE(glo().PRINTERDEVICE.trimmed().isEmpty()) << "no queue is known";
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
}

TEST_F(StartRoad, FirstLoginPrimesThePasswordDate)
{
    prepare({.name = "", .validity = 90, .warning = 14});
    dialogs.reset();
    dialogs.expectMessage(expiresIn(" 14"), "Nei");
    FrameStart start(CommandLine(QStringList()), Today);
    ASSERT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
    EXPECT_EQ(storedPasswordDate("OLA"), today() - 76) << "today - validity + warning, written back at once";
    EXPECT_EQ(glo().ANTALL_DAGER, 14);
    start.closeDown();
}

// Numbers this station reserved and never saved (it stopped with a form
// open) are given back when it starts again; another machine's are kept.
TEST_F(StartRoad, TheStartGivesBackTheNumbersThisStationLeft)
{
    prepare({.name = ""});
    // the program that left it: one of this machine that has ended
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const qint64 pid = ended.processId();
    ASSERT_TRUE(TestSupport::processEnded(ended, QStringLiteral("the program true"), 10000));
    const QString leftBy = Reservations::station().section(QLatin1Char(' '), 0, -2) + QStringLiteral(" %1/1").arg(pid);
    {
        SqlSession &s = ThreadContext::current().session();
        QSqlDatabase db = s.database();
        QString error;
        ASSERT_TRUE(Schema::createTable(db, s.sqlDialect(), Reservations::definition(), Reservations::tableName(), &error))
            << error.toStdString();
        QSqlQuery q(db);
        for (const auto &[nr, station] : {std::pair{1, leftBy}, std::pair{2, QStringLiteral("en-annen")}}) {
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"T1_Kassebok\" (\"AAR\", \"PERIODE\", \"BILAGSNR\") "
                                              "VALUES ('2024', 1, %1)")
                                   .arg(nr)));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"Reservasjoner\" (\"TABELL\", \"RAD\", \"STASJON\") "
                                              "SELECT 'T1_Kassebok', \"ID\", '%1' FROM \"T1_Kassebok\" WHERE "
                                              "\"BILAGSNR\" = %2")
                                   .arg(station)
                                   .arg(nr)));
        }
    }
    ThreadContext::current().session().reset();
    FrameStart start(CommandLine(QStringList()), Today);
    ASSERT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
    start.closeDown();
    ASSERT_TRUE(ThreadContext::current().session().ensureOpen());
    QSqlDatabase db = ThreadContext::current().session().database();
    const auto column = [&](const QString &sql) {
        QStringList out;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql));
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    EXPECT_EQ(column(QStringLiteral("SELECT \"BILAGSNR\" FROM \"T1_Kassebok\"")), QStringList{"2"});
    EXPECT_EQ(column(QStringLiteral("SELECT \"STASJON\" FROM \"Reservasjoner\"")), QStringList{"en-annen"});
}

TEST_F(StartRoad, CloseDownWritesTheSharedFileOnlyAtFrameLevelFourOrMore)
{
    // The user form on the frame's context asks its own level; the frame
    // keeps its own for the close-down.
    for (int level : {3, 4}) {
        SCOPED_TRACE(level);
        TearDown();
        dialogs.reset();
        SetUp();
        Case c{.name = "", .validity = 90, .warning = 14, .changedDaysAgo = 80, .level = level,
               .datasettList = "Kasse A", .passwordForm = 0};
        prepare(c);
        dialogs.reset();
        dialogs.expectMessage(expiresIn(" 10"), "Ja");
        Procedures::setCall(Procedure::FormSaksbehandler, [] {
            ThreadContext::current().rights = 5;   // whatever the form did to the context's level
            ThreadContext::current().response = ThreadContext::RequestCancelled;
        });
        FrameStart start(CommandLine(QStringList()), Today);
        ASSERT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
        glo().WORDFILE = QStringLiteral("/usr/bin/ord");
        glo().PRINTERDEVICE = QStringLiteral("Skriver 2");
        start.closeDown();
        EXPECT_EQ(ProfileFile::read(settingsFile(), "System", "WordFile"), level >= 4 ? "/usr/bin/ord" : "");
        EXPECT_EQ(ProfileFile::read(settingsFile(), "System", "PrinterDevice"), "Skriver 2");
        EXPECT_EQ(ProfileFile::read(settingsFile(), "System", "Region_nr"), "QX");
        EXPECT_EQ(ProfileFile::read(settingsFile(), "System", "Datasett"), "Kasse A");
        EXPECT_EQ(ProfileFile::read(settingsFile(), "System", "Versjon"), "2.20 - 26.04.16");
    }
}

// A password form cancelled after it changed the shared record and the days
// (a new password typed and confirmed, not saved): the start goes on with the
// row and the days as stored.
TEST_F(StartRoad, ACancelledPasswordFormLeavesTheStoredDays)
{
    Case c{.name = "", .validity = 90, .warning = 14, .changedDaysAgo = 80, .passwordForm = 0};
    prepare(c);
    dialogs.reset();
    dialogs.expectMessage(expiresIn(" 10"), "Ja");
    Procedures::setCall(Procedure::FormSaksbehandler, [this] {
        rec(TableId::Saksbehandler).setNum(SBH::PASSORD_ENDRET, today());
        rec(TableId::Saksbehandler).setText(SBH::PASSORD, QStringLiteral("ULAGRET"));
        glo().ANTALL_DAGER = 90;
        ThreadContext::current().response = ThreadContext::RequestCancelled;
    });
    FrameStart start(CommandLine(QStringList()), Today);
    ASSERT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
    EXPECT_EQ(glo().ANTALL_DAGER, 10);
    EXPECT_EQ(storedPasswordDate("OLA"), today() - 80);
    EXPECT_EQ(rec(TableId::Saksbehandler).text(SBH::PASSORD), QStringLiteral("HEMMELIG"));
    start.closeDown();
}

TEST(AdminAccessCode, KeyedDailyCode)
{
    // HMAC-SHA256 of "2024-03-15" under the key "key", as the
    // administrator's openssl command computes it.
    EXPECT_EQ(AdminAccess::code("key", QDate(2024, 3, 15)), "7B833E5151196C97F42B");
    const QString a = AdminAccess::code(SiteKey, QDate(2024, 3, 15));
    EXPECT_EQ(a.size(), 20);
    EXPECT_NE(a, AdminAccess::code(SiteKey, QDate(2024, 3, 16)));
    EXPECT_NE(a, AdminAccess::code(SiteKey + "x", QDate(2024, 3, 15))) << "another site, another code";
    for (QChar ch : a)
        EXPECT_TRUE(ch.isDigit() || (ch >= u'A' && ch <= u'F')) << qPrintable(a);
}

TEST(AdminAccessCode, KeyFileMissingEmptyOrPadded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Pollendravikt.key");
    EXPECT_FALSE(AdminAccess::readKey(path)) << "missing";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(" \n");
    f.close();
    EXPECT_FALSE(AdminAccess::readKey(path)) << "only white space";
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("abc123\n");
    f.close();
    EXPECT_EQ(AdminAccess::readKey(path).value_or(QByteArray()), "abc123") << "the line end is not part of the key";
}

TEST(PasswordDays, HeldWithinSixteenBits)
{
    EXPECT_EQ(passwordDaysLeft(90, 1000, 1080), 10);
    EXPECT_EQ(passwordDaysLeft(90, 1000, 1090), 0);
    EXPECT_EQ(passwordDaysLeft(90, 0, 81453), -32768) << "never wraps to a long validity";
    EXPECT_EQ(passwordDaysLeft(32767, 81453, 0), 32767);
}

// The same start on a region whose database is the PostgreSQL server: the
// connection is built from the region's four settings.
TEST_F(StartRoad, StartsOnAServerRegion)
{
    PV_REQUIRE_POSTGRES(server);
    TestSupport::FreshDatabase db(TestSupport::FreshDatabase::Kind::Postgres);
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    createTables(QString());
    createTables(QStringLiteral("T1"));
    add(TableId::Innstillinger, [&](Record &r) {
        r.setText(INN::REGION_NR, QStringLiteral("QX"));
        r.setText(INN::BESKRIVELSE, QStringLiteral("Tjener"));
        r.setText(INN::SERVERNAVN, db.settings().server);
        r.setText(INN::DATABASENAVN, db.settings().database);
        r.setText(INN::BRUKERNAVN, db.settings().user);
        r.setText(INN::PASSORD, db.settings().password);
        r.setText(INN::ARKIVKATALOG, QStringLiteral("arkiv"));
    });
    addDatasett(QStringLiteral("Kasse A"), QStringLiteral("T1"));
    addUser(QStringLiteral("OLA"), QStringLiteral("HEMMELIG"), QStringLiteral("Kasse A"));
    addRight(QStringLiteral("OLA"), QStringLiteral("Alle"), 3);
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("OLA"), QStringLiteral("HEMMELIG"), day) == LoginResult::Ok;
    });
    // Nothing of the SQLite file: every SQL table is on the server.
    ConnectionSettings::current() = ConnectionSettings();
    ThreadContext::current().session().reset();

    FrameStart start(CommandLine(QStringList()), Today);
    EXPECT_EQ(int(start.initialise()), int(FrameStart::Outcome::Started));
    EXPECT_EQ(ConnectionSettings::current().server, db.settings().server);
    EXPECT_EQ(ConnectionSettings::current().database, db.settings().database);
    EXPECT_EQ(glo().TILKOBLING, Glo::fit(db.settings().ownerText(), GloWidth::TILKOBLING));
    EXPECT_EQ(FrameStart::title(), "Orv Pollendravikt [QX Tjener - Kasse A]");
    start.closeDown();
    ThreadContext::current().session().reset();
}

// A region database without the shared tables: the table layer's fatal
// message ends the start; the close-down still closes what was opened.
TEST_F(StartRoad, MissingSharedTablesEndTheStart)
{
    {
        QFile empty(startDirectory + QStringLiteral("/tom.db"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    add(TableId::Innstillinger, [](Record &r) {
        r.setText(INN::REGION_NR, QStringLiteral("QX"));
        r.setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
        r.setText(INN::DATABASENAVN, QStringLiteral("tom.db"));
        r.setText(INN::ARKIVKATALOG, QStringLiteral("arkiv"));
    });
    dialogs.expectMessageContaining("could not be opened", 1, "File Access Error");
    FrameStart start(CommandLine(QStringList()), Today);
    EXPECT_THROW(start.initialise(), FatalError);
    EXPECT_FALSE(start.sharedTablesOpened());
    start.closeDown();
    EXPECT_FALSE(localWritten()) << "nothing is written before the shared tables are open";
    // (Rettigheter itself keeps the count of the open that failed: the
    // table layer counts an open before the fatal message of its failure.)
    for (TableId id : {TableId::Datasett, TableId::Innstillinger, TableId::Saksbehandler})
        EXPECT_EQ(fm(id).openCount(), 0) << qPrintable(tableLabel(id));
}

// A server name that is neither an ODBC data source nor a known host (most
// often a misspelt data source): the start says so, naming it, instead of
// the SQL Server driver's "unknown host".
TEST_F(StartRoad, AServerNameThatIsNoDataSourceIsNamed)
{
    const QString name = QStringLiteral("pvtest-feilstavet-datakilde");
    add(TableId::Innstillinger, [&](Record &r) {
        r.setText(INN::REGION_NR, QStringLiteral("QX"));
        r.setText(INN::SERVERNAVN, name);
        r.setText(INN::DATABASENAVN, QStringLiteral("kasse"));
        r.setText(INN::ARKIVKATALOG, QStringLiteral("arkiv"));
    });
    dialogs.expectMessageContaining(
        QStringLiteral("Ingen ODBC-datakilde med navnet \"%1\" er satt opp på denne maskinen, og ingen SQL "
                       "Server-maskin med det navnet er kjent. Kontroller servernavnet i regionens innstillinger og "
                       "datakildene i /etc/odbc.ini eller ~/.odbc.ini.")
            .arg(name));
    FrameStart start(CommandLine(QStringList()), Today);
    EXPECT_THROW(start.initialise(), FatalError);
    EXPECT_FALSE(start.sharedTablesOpened());
    start.closeDown();
    for (const auto &shown : dialogs.shown())
        EXPECT_FALSE(shown.text.contains(QLatin1String("Unknown host"))) << shown.text.toStdString();
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join('\n').toStdString();
}

// A SQLite database name that names no file: the start says which file is
// missing and makes none (an empty file would only move the failure on to
// the first table).
TEST_F(StartRoad, MissingDatabaseFileIsNamedAndNeverMade)
{
    add(TableId::Innstillinger, [](Record &r) {
        r.setText(INN::REGION_NR, QStringLiteral("QX"));
        r.setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
        r.setText(INN::DATABASENAVN, QStringLiteral("regoin.db"));
        r.setText(INN::ARKIVKATALOG, QStringLiteral("arkiv"));
    });
    const QString missing = startDirectory + QStringLiteral("/regoin.db");
    dialogs.expectMessage(QStringLiteral("Databasefilen %1 finnes ikke!|Kontroller databasenavnet for region QX i "
                                         "innstillingene.")
                              .arg(missing),
                          1, QStringLiteral("Advarsel!"));
    FrameStart start(CommandLine(QStringList()), Today);
    EXPECT_EQ(int(start.initialise()), int(FrameStart::Outcome::Stopped));
    EXPECT_FALSE(start.sharedTablesOpened());
    start.closeDown();
    EXPECT_FALSE(QFileInfo::exists(missing)) << "no empty database file is left behind";
}

// A region settings file that is empty or not a database at all is reported
// as that file, with its path; the start does not go on as if the region
// were merely unknown.
TEST_F(StartRoad, BrokenRegionSettingsFileIsReportedAsUnreadable)
{
    const QByteArray contents[] = {QByteArray(), QByteArray("dette er ingen database\n").repeated(200)};
    for (const QByteArray &content : contents) {
        SCOPED_TRACE(content.size());
        TearDown();
        dialogs.reset();
        SetUp();
        const QString path = startDirectory + QStringLiteral("/Innstillinger.zrb");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        bool regionWindow = false;
        setRegionWindow([&](QString &) {
            regionWindow = true;
            return false;
        });
        dialogs.expectMessage(QStringLiteral("Innstillingsfilen %1 kan ikke leses. Filen er tom eller skadet.|"
                                             "Kontakt systemansvarlig!")
                                  .arg(path),
                              1, QStringLiteral("Advarsel!"));
        FrameStart start(CommandLine(QStringList()), Today);
        EXPECT_EQ(int(start.initialise()), int(FrameStart::Outcome::Stopped));
        EXPECT_FALSE(regionWindow);
        start.closeDown();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << "the broken file is left as it was";
    }
}
