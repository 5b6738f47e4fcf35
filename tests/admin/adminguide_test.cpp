// docs/ADMIN.md followed step by step, through the real frame and windows,
// from an empty start directory: the region made in "Tabell innstillinger",
// its shared tables, the first datasett made from the datasett list of the
// administrator start with its tables, master data, a user with the rights
// the guide names; the user registers the first period and saves a
// posting. On PostgreSQL the server is set up by the guide's own SQL
// (adminguide-server.sh), the region is reached through the guide's data
// source with a daily login that may only read and write rows, the tables
// are made by vindrakel as the owner, and a second station, set up as the
// guide says, saves a posting too.
#include "admin/adminprocs.h"
#include "admin/tablecreation.h"
#include "app/adminaccess.h"
#include "app/main_frame.h"
#include "app/programstart.h"
#include "app/startfixture.h"
#include "cashbook/cashbookprocs.h"
#include "masterdata/masterdataprocs.h"
#include "periods/periodprocs.h"
#include "platform/window/browsemanager.h"
#include "support/windowscript.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>

namespace {
using TestSupport::chooseRow;
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;
using TestSupport::type;

// The names the guide uses.
const QString GuideDatabase = QStringLiteral("region01");
const QString Owner = QStringLiteral("pv_eier");
const QString DailyLogin = QStringLiteral("pv_bruker");
const QString GuidePassword = QStringLiteral("...");
const QString Datasett = QStringLiteral("Hovedkasse");

class AdminGuide : public StartFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        m_server = GetParam() == "postgres";
        if (m_server && qEnvironmentVariable("PV_PG_SOCKET_DIR").isEmpty()) {
            if (TestSupport::requireServer())
                FAIL() << "CI=true but no PostgreSQL server was given";
            GTEST_SKIP() << "no PostgreSQL server for this run";
        }
        StartFixture::SetUp();
        ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
        installAdminProcedures();
        installCashbookProcedures();
        installPeriodProcedures();
        installMasterdataProcedures();
        TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
        // The site key of the administrator start (README.md).
        QFile key(QDir(startDirectory).filePath(QLatin1String(AdminAccess::KeyFileName)));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("0123456789abcdef0123456789abcdef\n");
        key.close();
        if (m_server) {
            m_odbcIni = QDir(startDirectory).filePath(QStringLiteral("odbc.ini"));
            ASSERT_EQ(server(QStringLiteral("setup"), {m_odbcIni}), 0);
            m_oldOdbcIni = qgetenv("ODBCINI");
            qputenv("ODBCINI", QFile::encodeName(m_odbcIni));
        }
        m_started = true;
    }
    void TearDown() override
    {
        if (!m_started)
            return;
        TableCreation::setProgram(QString());
        ProgramStart::setDictionaryHooks({}, {});
        StartFixture::TearDown();
        if (m_server) {
            qputenv("ODBCINI", m_oldOdbcIni);
            EXPECT_EQ(server(QStringLiteral("cleanup")), 0);
        }
    }

    // adminguide-server.sh with the guide; its exit status.
    static int server(const QString &action, const QStringList &more = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(PV_ADMINGUIDE_SERVER), action,
                                                    QStringLiteral(PV_ADMIN_GUIDE)} + more);
        const bool ended = p.waitForFinished(60000);
        const QByteArray output = p.readAll();
        EXPECT_TRUE(ended && p.exitCode() == 0) << action.toStdString() << ": " << output.toStdString();
        return ended ? p.exitCode() : -1;
    }

    // vindrakel by hand, with the command line the guide writes for this
    // function (section 4), run in the start directory with the owner's
    // password on standard input.
    void vindrakelAsGuideSays(const QString &funksjon)
    {
        QFile guide(QStringLiteral(PV_ADMIN_GUIDE));
        ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
        QStringList arguments;
        for (const QString &line : QString::fromUtf8(guide.readAll()).split(u'\n')) {
            const QStringList words = line.simplified().split(u' ');
            if (words.size() > 1 && words[0].endsWith(QStringLiteral("/vindrakel"))
                && words[1] == QStringLiteral("Funksjon=") + funksjon)
                arguments = words.mid(1);
        }
        ASSERT_FALSE(arguments.isEmpty()) << "no vindrakel Funksjon=" << funksjon.toStdString() << " in the guide";
        EXPECT_TRUE(arguments.contains(QStringLiteral("Bruker=") + Owner)) << "the owner makes the tables";
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(startDirectory);
        p.start(QStringLiteral(PV_VINDRAKEL), arguments);
        p.write(GuidePassword.toUtf8() + '\n');
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << arguments.join(u' ').toStdString() << ": " << p.readAll().toStdString();
    }

    QString accessCode() const
    {
        QFile f(QDir::current().filePath(QLatin1String(AdminAccess::KeyFileName)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QStringLiteral("Admin=") + AdminAccess::code(f.readAll().trimmed(), QDate::currentDate());
    }

    // Rows typed into a list that adds them in place ("Ny", the cells, Enter),
    // in a window running in the program's loop.
    static void addRows(WindowController *w, const char *list, const QList<QList<std::pair<int, QString>>> &rows)
    {
        ASSERT_TRUE(w);
        for (const auto &cells : rows) {
            pressIn(w, "ny");
            ContextScope scope(*w->context());
            auto *l = w->control<BrowseManager>(QString::fromLatin1(list));
            ASSERT_TRUE(l && l->editing()) << list;
            for (const auto &[column, text] : cells)
                l->browseModel().setData(l->browseModel().index(l->currentRow(), column), text);
            EXPECT_TRUE(l->writeEditedRow()) << ThreadContext::current().errorText().toStdString();
        }
    }

    // A rights row added in the user form: table name and level, Enter.
    static void writeRight(WindowController &w, const QString &table, int level)
    {
        auto *list = w.control<BrowseManager>(QStringLiteral("rettighetListe"));
        ASSERT_TRUE(list && list->editing());
        BrowseModel &m = list->browseModel();
        m.setData(m.index(list->currentRow(), 0), table);
        m.setData(m.index(list->currentRow(), 1), level);
        EXPECT_TRUE(list->writeEditedRow());
    }

    // Every message box came as scripted; the script starts anew.
    void checkBoxes()
    {
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(u'\n').toStdString();
    dialogs.reset();
    }

    // The administrator's first session (sections 2 and 5 of the guide).
    void administratorSession();
    // The user's session on this station: the first period when asked, a posting.
    void userPosts(bool firstPeriod, const QString &text);
    // The second station set up as the guide says (section 5, step 6).
    void secondStation(const QString &station2);
    // The postings of the datasett, "number:text", read past every buffer.
    QStringList postings();

    bool m_server = false;
    bool m_started = false;
    QString m_odbcIni;
    QByteArray m_oldOdbcIni;
};

enum PeriodColumn { ColAar = 1, ColPeriode = 2, ColTekst = 3 };

void AdminGuide::administratorSession()
{
    const QString dir = startDirectory;
    int regionList = 0, regionForm = 0, datasettList = 0, datasettForm = 0, userForm = 0, frameStep = 0;
    FrameWindow frame(CommandLine(QStringList{accessCode()}), QDate::currentDate());
    WindowController::setTestDriver([&](WindowController &w) -> bool {
        const QString name = w.procedureName();
        if (name == QLatin1String("BrowInnstillinger")) {
            switch (regionList++) {
            case 0:   // 1. the region: "&Ny"
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ny"));
                return true;
            case 1:   // 2. the shared tables
                if (m_server) {
                    vindrakelAsGuideSays(QStringLiteral("Felles"));
                    chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                } else {
                    chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "endre"));
                }
                return true;
            default:
                chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
        }
        if (name == QLatin1String("FormInnstillinger")) {
            switch (regionForm++) {
            case 0:
                type(w, "regionNr", QStringLiteral("QX"));
                type(w, "beskrivelse", QStringLiteral("Region en"));
                type(w, "servernavn", m_server ? GuideDatabase : QStringLiteral("sqlite"));
                type(w, "databasenavn", m_server ? GuideDatabase : QStringLiteral("region-01.db"));
                type(w, "brukernavn", m_server ? DailyLogin : QString());
                type(w, "passord", m_server ? GuidePassword : QString());
                type(w, "felleskatalog", dir + QStringLiteral("/felles"));
                type(w, "arkivkatalog", dir + QStringLiteral("/arkiv"));
                return true;
            case 1:   // both directories are made when asked
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            case 2:   // SQLite: "&Endre", "Opprett fellestabeller"
                EXPECT_TRUE(ctl(w, "opprettFellestabeller")->isEnabled());
                dialogs.expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                                      QStringLiteral("Opprett fellestabeller"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "opprettFellestabeller"));
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (name == QLatin1String("BrowDatasett")) {   // 3. the datasett list of the start
            if (datasettList++ == 0) {
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ny"));
            } else {
                chooseRow(w, "liste", DAT::DATASETT, Datasett);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
            }
            return true;
        }
        if (name == QLatin1String("FormDatasett")) {
            switch (datasettForm++) {
            case 0:
                type(w, "datasett", Datasett);
                type(w, "datafile", QStringLiteral("HK"));
                type(w, "dokumentkatalog", dir + QStringLiteral("/hk/dokumenter"));
                type(w, "arkivkatalog", dir + QStringLiteral("/hk/arkiv"));
                return true;
            case 1:
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
                type(w, "uHovedbokkonto", QStringLiteral("6800"));
                return true;
            case 2:
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(2);
                type(w, "kasseHovedbokkonto", QStringLiteral("1900"));
                type(w, "kasseKoststed", QStringLiteral("100"));
                return true;
            case 3:
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "lagre"));
                return true;
            case 4:   // the datasett's tables
                if (m_server) {
                    vindrakelAsGuideSays(QStringLiteral("Datasett"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                } else {
                    EXPECT_TRUE(ctl(w, "vindrakel")->isEnabled());
                    dialogs.expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                                          QStringLiteral("Vindrakel."));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "vindrakel"));
                }
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (name == QLatin1String("FormSaksbehandler")) {   // 4. the user
            switch (userForm++) {
            case 0:
                type(w, "ident", QStringLiteral("kari"));
                return true;
            case 1:
                type(w, "navn", QStringLiteral("Kari Nordmann"));
                type(w, "datasett", Datasett);
                return true;
            case 2:
                type(w, "passord", QStringLiteral("sommer"));
                type(w, "bekreftPassord", QStringLiteral("sommer"));
                return true;
            case 3:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "lagre"));
                return true;
            case 4:   // the rights tab: "Alle" level 2, "Periode" level 4
                ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "nyRettighet"));
                return true;
            case 5:
                writeRight(w, QStringLiteral("Alle"), 2);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "nyRettighet"));
                return true;
            case 6:
                writeRight(w, QStringLiteral("Periode"), 4);
                return true;
            default:
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                return true;
            }
        }
        if (&w != &frame)
            return false;
        switch (frameStep++) {
        case 0:   // master data
            frame.action(QStringLiteral("actHovedbokkonto"))->trigger();
            return true;
        case 1:
            addRows(running(QStringLiteral("BrowHovedbokkonto")), "liste",
                    {{{0, QStringLiteral("1900")}, {1, QStringLiteral("Kasse")}},
                     {{0, QStringLiteral("6800")}, {1, QStringLiteral("Kontorrekvisita")}}});
            pressIn(running(QStringLiteral("BrowHovedbokkonto")), "lukk");
            frame.action(QStringLiteral("actKoststed"))->trigger();
            return true;
        case 2:
            addRows(running(QStringLiteral("BrowKoststed")), "liste",
                    {{{0, QStringLiteral("100")}, {1, QStringLiteral("Administrasjon")}},
                     {{0, QStringLiteral("200")}, {1, QStringLiteral("Drift")}}});
            pressIn(running(QStringLiteral("BrowKoststed")), "lukk");
            frame.action(QStringLiteral("actFormaal"))->trigger();
            return true;
        case 3:
            addRows(running(QStringLiteral("BrowFormaal")), "liste",
                    {{{0, QStringLiteral("01")}, {1, QStringLiteral("Drift")}}});
            pressIn(running(QStringLiteral("BrowFormaal")), "lukk");
            frame.action(QStringLiteral("actSaksbehandlere"))->trigger();
            return true;
        case 4:
            pressIn(running(QStringLiteral("BrowSaksbehandler")), "ny");   // the form runs here
            return true;
        case 5:
            pressIn(running(QStringLiteral("BrowSaksbehandler")), "lukk");
            return true;
        default:
            w.post(WindowEvent::CloseWindow);
            return true;
        }
    });
    runToEnd(frame);
    EXPECT_GE(frameStep, 6);
    EXPECT_GE(userForm, 8);
    checkBoxes();
}

void AdminGuide::userPosts(bool firstPeriod, const QString &text)
{
    resetGlobals();
    WindowDatasett::reset();
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("kari"), QStringLiteral("SOMMER"), day) == LoginResult::Ok;
    });
    int step = 0;
    int form = 0;
    FrameWindow frame(CommandLine(QStringList()), QDate::currentDate());
    WindowController::setTestDriver([&](WindowController &w) -> bool {
        if (w.procedureName() == QLatin1String("FormKasseBok")) {
            if (form++ == 0) {
                type(w, "hovedbokkonto", QStringLiteral("6800"));
                type(w, "koststed", QStringLiteral("200"));
                type(w, "formaal", QStringLiteral("01"));
                ctl<QPlainTextEdit>(w, "tekst")->setPlainText(text);
                w.post(WindowEvent::Accepted, ctl(w, "tekst"));
                type(w, "debet", QStringLiteral("150"));
            } else if (form == 2) {
                EXPECT_TRUE(ctl(w, "ok")->isEnabled()) << "the expense account needs no voucher file";
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
            } else {
                QStringList shown;
                for (const ScriptedDialogs::Shown &s : dialogs.shown())
                    shown << s.text;
                ADD_FAILURE() << "the posting was not saved: " << shown.join(u'\n').toStdString();
                dialogs.expectMessage(QStringLiteral("Do you want to save the changes to this record?"),
                                      QStringLiteral("No"));
                w.post(WindowEvent::CloseWindow);
            }
            return true;
        }
        if (&w != &frame)
            return false;
        switch (step++) {
        case 0:
            EXPECT_EQ(glo().IDENT, QStringLiteral("KARI"));
            if (firstPeriod) {   // 5. the first period
                frame.action(QStringLiteral("toolPerioder"))->trigger();
                return true;
            }
            ++step;
            [[fallthrough]];
        case 1:
            if (firstPeriod) {
                addRows(running(QStringLiteral("BrowPeriode")), "periodeListe",
                        {{{ColPeriode, QStringLiteral("1")}, {ColTekst, QStringLiteral("Første periode")}}});
                pressIn(running(QStringLiteral("BrowPeriode")), "lukk");
            }
            frame.action(QStringLiteral("toolKassebok"))->trigger();
            return true;
        case 2:
            pressIn(running(QStringLiteral("BrowKassebok")), "ny");   // the form runs here
            return true;
        case 3:
            pressIn(running(QStringLiteral("BrowKassebok")), "lukk");
            return true;
        default:
            w.post(WindowEvent::CloseWindow);
            return true;
        }
    });
    runToEnd(frame);
    EXPECT_GE(step, 4);
    EXPECT_GE(form, 2);
    checkBoxes();
}

void AdminGuide::secondStation(const QString &station2)
{
    // The start directory's two settings files, and the site key for the
    // administrator's visit; the local directory set for this station.
    for (const QString &file : {QStringLiteral("Innstillinger.zrb"), QStringLiteral("Pollendravikt.ini"),
                                QString::fromLatin1(AdminAccess::KeyFileName)})
        ASSERT_TRUE(QFile::copy(QDir(startDirectory).filePath(file), QDir(station2).filePath(file))) << file.toStdString();
    ASSERT_TRUE(QDir::setCurrent(station2));
    resetGlobals();
    WindowDatasett::reset();
    int step = 0;
    {
        FrameWindow frame(CommandLine(QStringList{accessCode()}), QDate::currentDate());
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            const QString name = w.procedureName();
            if (name == QLatin1String("BrowInnstillinger")) {
                chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("BrowDatasett")) {
                chooseRow(w, "liste", DAT::DATASETT, Datasett);
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (&w != &frame)
                return false;
            switch (step++) {
            case 0:
                frame.action(QStringLiteral("actLokaleInnstillinger"))->trigger();
                return true;
            case 1: {
                WindowController *local = running(QStringLiteral("FormLokaleInnstillinger"));
                EXPECT_TRUE(local);
                if (local) {
                    ContextScope scope(*local->context());
                    local->processPending();
                    EXPECT_EQ(ctl<QLineEdit>(*local, "tempKatalogIni")->text(), startDirectory)
                        << "the copied file names the first station's directory";
                    type(*local, "tempKatalogIni", station2);
                }
                pressIn(local, "ok");
                return true;
            }
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        runToEnd(frame);
    }
    EXPECT_GE(step, 2);
    checkBoxes();
    QFile shared(QDir(station2).filePath(QStringLiteral("Pollendravikt.ini")));
    ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(shared.readAll()).contains(QStringLiteral("Temp_katalog=") + station2 + u'\n'));
}

QStringList AdminGuide::postings()
{
    ThreadContext::current().session().reset();
    Table t(tableDef(TableId::Kassebok));
    const QString name = TableNames::nameFor(TableId::Kassebok, QStringLiteral("HK"));
    t.setNameSource(&name);
    t.open(AccessMode::ReadOnly);
    EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    QStringList out;
    t.rec().clear();
    t.set(K_B::KASSEBOK_KEY3, false);
    for (t.next(); err() == 0; t.next())
        out << QString::number(t.rec().num(K_B::BILAGSNR)) + u':' + rightTrimmed(t.rec().text(K_B::TEKST));
    ThreadContext::current().clearError();
    t.close();
    return out;
}

} // namespace

TEST_P(AdminGuide, FromAnEmptyStartDirectoryToPostingStations)
{
    administratorSession();
    if (HasFailure())
        return;
    userPosts(true, QStringLiteral("Stasjon en"));
    if (HasFailure())
        return;
    EXPECT_EQ(postings(), QStringList{QStringLiteral("1:Stasjon en")});
    if (!m_server)
        return;   // SQLite serves one station
    QTemporaryDir station2;
    ASSERT_TRUE(station2.isValid());
    const QString second = QDir(station2.path()).canonicalPath();
    secondStation(second);
    userPosts(false, QStringLiteral("Stasjon to"));
    EXPECT_EQ(postings(), (QStringList{QStringLiteral("1:Stasjon en"), QStringLiteral("2:Stasjon to")}));
    QDir::setCurrent(startDirectory);
}

INSTANTIATE_TEST_SUITE_P(Databases, AdminGuide, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });
