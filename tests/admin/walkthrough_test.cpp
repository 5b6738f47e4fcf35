// A new administrator's first session on the prepared start directory of
// scripts/run, through the real frame and the real administration windows:
// "&Ny" with the region QX the directory has already is refused as a
// duplicate key (as docs/ADMIN.md warns) and cancelled, then a second datasett with its tables (the real vindrakel), a new user with
// rights; then that user logs in and switches datasett in the frame.
//
// Works on a copy of a start directory prepared by scripts/prepare-default:
// the one PV_WALKTHROUGH_START names, else one the test prepares itself.
// With PV_SCREENSHOT_DIR set it writes a picture of each step there (CTest
// runs it under Xvfb with PV_TEST_QPA=xcb, see on-display.sh).
#include "admin/adminprocs.h"
#include "admin/tablecreation.h"
#include "app/adminaccess.h"
#include "app/main_frame.h"
#include "app/programstart.h"
#include "app/startfixture.h"
#include "platform/window/browsemanager.h"
#include "support/windowscript.h"
#include <QCoreApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>

namespace {
using TestSupport::chooseRow;
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;

class Walkthrough : public StartFixture {
protected:
    void SetUp() override
    {
        m_source = qEnvironmentVariable("PV_WALKTHROUGH_START");
        if (m_source.isEmpty()) {
            ASSERT_TRUE(m_prepared.isValid());
            m_source = m_prepared.filePath(QStringLiteral("start"));
            QProcess prepare;
            prepare.setProcessChannelMode(QProcess::MergedChannels);
            prepare.start(QStringLiteral("bash"), {QStringLiteral(PV_PREPARE_DEFAULT), m_source, QStringLiteral(PV_BUILD_DIR)});
            ASSERT_TRUE(TestSupport::processEnded(prepare, QStringLiteral("scripts/prepare-default")));
            ASSERT_EQ(prepare.exitCode(), 0) << prepare.readAll().toStdString();
        }
        StartFixture::SetUp();
        // The prepared start directory, copied over the fixture's own.
        QDirIterator it(m_source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = QDir(startDirectory).filePath(QDir(m_source).relativeFilePath(from));
            if (it.fileInfo().isDir()) {
                QDir().mkpath(to);
            } else {
                QFile::remove(to);
                ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
            }
        }
        // Every context the frame starts gets its table managers, as in the program.
        ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
        installAdminProcedures();
        TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
        m_shots = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    }
    void TearDown() override
    {
        if (m_source.isEmpty())
            return;
        TableCreation::setProgram(QString());
        ProgramStart::setDictionaryHooks({}, {});
        StartFixture::TearDown();
    }
    void shot(QWidget *w, const QString &name)
    {
        if (m_shots.isEmpty() || !w)
            return;
        QDir().mkpath(m_shots);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(m_shots).filePath(name + QStringLiteral(".png"))));
    }
    static void type(WindowController &w, const char *name, const QString &text)
    {
        ctl<QLineEdit>(w, name)->setText(text);
        w.post(WindowEvent::Accepted, ctl<QLineEdit>(w, name));
    }

    QTemporaryDir m_prepared;
    QString m_source;
    QString m_shots;
};

} // namespace

TEST_F(Walkthrough, NewAdministratorMakesADatasettAndAUserWhoThenPosts)
{
    QFile keyFile(QDir(startDirectory).filePath(QLatin1String(AdminAccess::KeyFileName)));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll().trimmed();
    const QDate today = QDate::currentDate();
    const QString dir = startDirectory;
    int frameStep = 0;
    int formStep = 0;
    int userStep = 0;
    int regionStep = 0;
    int regionFormStep = 0;

    // --- the administrator's session -----------------------------------------------
    {
        FrameWindow frame(CommandLine(QStringList{QStringLiteral("Admin=") + AdminAccess::code(key, today)}), today);
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            const QString name = w.procedureName();
            if (name == QLatin1String("BrowInnstillinger")) {   // the region to work in
                if (regionStep++ == 0) {
                    // The guide's warning: the prepared directory has QX, and
                    // "&Ny" with QX is refused as a duplicate key.
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ny"));
                    return true;
                }
                shot(w.window(), QStringLiteral("01-regioner"));
                chooseRow(w, "liste", INN::REGION_NR, QStringLiteral("QX"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("FormInnstillinger")) {
                if (regionFormStep++ == 0) {
                    type(w, "regionNr", QStringLiteral("QX"));
                    type(w, "felleskatalog", dir);
                    type(w, "arkivkatalog", dir);
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                } else {
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "avbryt"));
                }
                return true;
            }
            if (name == QLatin1String("BrowDatasett")) {   // the datasett at start
                chooseRow(w, "liste", DAT::DATASETT, QStringLiteral("Hovedkasse"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("FormDatasett")) {
                switch (formStep++) {
                case 0:
                    type(w, "datasett", QStringLiteral("Avdeling Nord"));
                    type(w, "datafile", QStringLiteral("NORD"));
                    type(w, "dokumentkatalog", dir + QStringLiteral("/nord/dokumenter"));
                    type(w, "arkivkatalog", dir + QStringLiteral("/nord/arkiv"));
                    return true;
                case 1:
                    ctl<QTabWidget>(w, "faner")->setCurrentIndex(2);
                    type(w, "kasseHovedbokkonto", QStringLiteral("1900"));
                    type(w, "kasseKoststed", QStringLiteral("200"));
                    return true;
                case 2:
                    ctl<QTabWidget>(w, "faner")->setCurrentIndex(0);
                    shot(w.window(), QStringLiteral("03-nytt-datasett"));
                    // both directories are missing: "Ja" to making each
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "lagre"));
                    return true;
                case 3:
                    EXPECT_TRUE(ctl<QWidget>(w, "vindrakel")->isEnabled());
                    shot(w.window(), QStringLiteral("04-datasett-lagret"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "vindrakel"));
                    return true;
                default:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                }
            }
            if (name == QLatin1String("FormSaksbehandler")) {
                switch (userStep++) {
                case 0:
                    type(w, "ident", QStringLiteral("kari"));
                    return true;
                case 1:
                    type(w, "navn", QStringLiteral("Kari Nordmann"));
                    type(w, "datasett", QStringLiteral("Avdeling Nord"));
                    return true;
                case 2:
                    type(w, "passord", QStringLiteral("sommer"));
                    type(w, "bekreftPassord", QStringLiteral("sommer"));
                    return true;
                case 3:
                    shot(w.window(), QStringLiteral("06-ny-saksbehandler"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "lagre"));
                    return true;
                case 4: {
                    ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "nyRettighet"));
                    return true;
                }
                case 5: {
                    auto *list = w.control<BrowseManager>(QStringLiteral("rettighetListe"));
                    EXPECT_TRUE(list && list->editing());
                    if (list && list->editing()) {
                        BrowseModel &m = list->browseModel();
                        m.setData(m.index(list->currentRow(), 0), QStringLiteral("Alle"));
                        m.setData(m.index(list->currentRow(), 1), 4);
                        EXPECT_TRUE(list->writeEditedRow());
                    }
                    shot(w.window(), QStringLiteral("07-rettigheter"));
                    return true;
                }
                default:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                }
            }
            if (&w != &frame)
                return false;
            switch (frameStep++) {
            case 0:
                EXPECT_TRUE(frame.action(QStringLiteral("actDatasett"))->isVisible());
                EXPECT_TRUE(frame.window()->findChild<QMenu *>(QStringLiteral("menuKontoplan"))->menuAction()->isVisible());
                shot(frame.mainWindow(), QStringLiteral("02-hovedvindu-admin"));
                frame.action(QStringLiteral("actDatasett"))->trigger();
                return true;
            case 1:
                pressIn(running(QStringLiteral("BrowDatasett")), "ny");   // the form runs here
                return true;
            case 2:
                shot(frame.mainWindow(), QStringLiteral("05-datasettliste"));
                pressIn(running(QStringLiteral("BrowDatasett")), "lukk");
                frame.action(QStringLiteral("actSaksbehandlere"))->trigger();
                return true;
            case 3:
                pressIn(running(QStringLiteral("BrowSaksbehandler")), "ny");
                return true;
            case 4:
                shot(frame.mainWindow(), QStringLiteral("08-saksbehandlere"));
                pressIn(running(QStringLiteral("BrowSaksbehandler")), "lukk");
                return true;
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        dialogs.expectMessageContaining(QStringLiteral("INN:Innstillinger_Key"), 1, QStringLiteral("Duplicate Key Error"));
        // The two directories of the new datasett do not exist yet.
        dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
        dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);
        // what the table-creation program did
        dialogs.expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                              QStringLiteral("Vindrakel."));
        runToEnd(frame);
        EXPECT_GE(frameStep, 5);
    }
    EXPECT_TRUE(dialogs.failures().isEmpty()) << dialogs.failures().join(u'\n').toStdString();
    dialogs.reset();
    {
        // the new datasett's tables exist
        Table t(tableDef(TableId::Kassebok));
        const QString name = TableNames::nameFor(TableId::Kassebok, QStringLiteral("NORD"));
        t.setNameSource(&name);
        t.open(AccessMode::ReadOnly);
        EXPECT_EQ(err(), 0) << "NORD_Kassebok: " << ThreadContext::current().errorText().toStdString();
        ThreadContext::current().clearError();
    }

    // --- the new user logs in and switches datasett ------------------------------------
    resetGlobals();
    WindowDatasett::reset();
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("kari"), QStringLiteral("SOMMER"), day) == LoginResult::Ok;
    });
    int step = 0;
    QStringList titles;
    {
        FrameWindow frame(CommandLine(QStringList()), today);
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            if (w.procedureName() == QLatin1String("BrowDatasett")) {   // level 4: the datasett at start
                shot(w.window(), QStringLiteral("09-velg-datasett"));
                chooseRow(w, "liste", DAT::DATASETT, QStringLiteral("Avdeling Nord"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (&w != &frame)
                return false;
            QComboBox *combo = frame.datasettCombo();
            switch (step++) {
            case 0:
                titles << frame.window()->windowTitle();
                shot(frame.mainWindow(), QStringLiteral("10-hovedvindu-kari"));
                combo->setCurrentIndex(combo->findText(QStringLiteral("Hovedkasse")));
                w.post(WindowEvent::Accepted, combo);
                return true;
            case 1:
                titles << frame.window()->windowTitle();
                shot(frame.mainWindow(), QStringLiteral("11-byttet-datasett"));
                w.post(WindowEvent::CloseWindow);
                return true;
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        runToEnd(frame);
    }
    EXPECT_EQ(titles.size(), 2);
    if (titles.size() == 2) {
        EXPECT_TRUE(titles[0].endsWith(QStringLiteral(" - Avdeling Nord]"))) << titles[0].toStdString();
        EXPECT_TRUE(titles[1].endsWith(QStringLiteral(" - Hovedkasse]"))) << titles[1].toStdString();
    }
    EXPECT_EQ(glo().IDENT, QStringLiteral("KARI"));
}
