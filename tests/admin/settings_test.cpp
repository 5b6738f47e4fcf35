// The region settings list and form, and the local settings window, driven
// by a window script; message boxes and dialogs scripted.
#include "admin/adminprocs.h"
#include "admin/settings.h"
#include "app/procedures.h"
#include "app/programstart.h"
#include "admin/tablecreation.h"
#include "app/globals.h"
#include "app/help.h"
#include "app/shellfiles.h"
#include "support/recordingshell.h"
#include "app/rights.h"
#include "data/dictionary.h"
#include "adminfixture.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;
using TestSupport::RegionContext;
using TestSupport::WindowScript;

class Settings : public AdminRegion {
protected:
    void SetUp() override
    {
        AdminRegion::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir().mkpath(QStringLiteral("felles"));
        QDir().mkpath(QStringLiteral("arkiv"));
        {
            Table t(tableDef(TableId::Innstillinger));
            ASSERT_TRUE(t.create());
            t.open();
            for (const char *nr : {"QX", "QY"}) {
                t.rec().clear();
                t.rec().setText(INN::REGION_NR, QString::fromLatin1(nr));
                t.rec().setText(INN::BESKRIVELSE, QStringLiteral("Region %1").arg(QLatin1String(nr)));
                t.rec().setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
                t.rec().setText(INN::DATABASENAVN, QStringLiteral("region-%1.db").arg(QLatin1String(nr)));
                t.rec().setText(INN::PASSORD, QStringLiteral("db-hemmelig"));
                t.rec().setText(INN::FELLESKATALOG, m_dir.filePath(QStringLiteral("felles")));
                t.rec().setText(INN::ARKIVKATALOG, m_dir.filePath(QStringLiteral("arkiv")));
                t.rec().setText(INN::ANT_PERIODER, QStringLiteral("12"));
                t.rec().setText(INN::BILAGSART, QStringLiteral("KB"));
                t.add();
                ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
            }
            t.close();
        }
        // The running region's record in the shared buffer, as the frame has it.
        FileManager &f = fm(TableId::Innstillinger);
        f.open();
        f.rec().setText(INN::REGION_NR, QStringLiteral("QX"));
        ASSERT_EQ(f.fetch(INN::INNSTILLINGER_KEY), Level::Benign);
        glo().KALLER.clear();
    }
    void TearDown() override
    {
        fm(TableId::Innstillinger).close();
        AdminRegion::TearDown();
        glo().KALLER.clear();
    }
    Record stored(const QString &nr)
    {
        Table t(tableDef(TableId::Innstillinger));
        t.open(AccessMode::ReadOnly);
        t.rec().setText(INN::REGION_NR, nr);
        t.get(INN::INNSTILLINGER_KEY);
        if (err())
            t.rec().clear();
        ThreadContext::current().clearError();
        return t.rec();
    }
    int runForm(int request)
    {
        ThreadContext::current().request = quint8(request);
        return FormInnstillinger();
    }
    static int visiblePeriods(WindowController &w)
    {
        int n = 0;
        for (int i = 1; i <= 52; ++i)
            if (!ctl<QLineEdit>(w, qPrintable(QStringLiteral("periode%1").arg(i)))->isHidden())
                ++n;
        return n;
    }
};

} // namespace

// A new region gets 52 week periods and the default password rules; its
// shared tables can be made only once it is saved; the directories must
// exist.
TEST_F(Settings, NewRegionDefaultsPeriodsAndDirectories)
{
    region->dialogs().expectMessage(QStringLiteral("Katalog for arkivfiler må angis!"));
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [&](WindowController &w) {
        EXPECT_EQ(visiblePeriods(w), 52);
        EXPECT_EQ(ctl<QLineEdit>(w, "periode52")->text(), QStringLiteral("Uke 52"));
        EXPECT_EQ(ctl<QSpinBox>(w, "antallDagerPassord")->value(), 30);
        EXPECT_EQ(ctl<QSpinBox>(w, "antallDagerVarsel")->value(), 5);
        EXPECT_FALSE(ctl<QWidget>(w, "opprettFellestabeller")->isEnabled());
        EXPECT_EQ(ctl<QLineEdit>(w, "passord")->echoMode(), QLineEdit::Password);
        type(w, "regionNr", QStringLiteral("QZ"));
        type(w, "felleskatalog", m_dir.filePath(QStringLiteral("felles")));
        ctl<QSpinBox>(w, "antPerioder")->setValue(12);   // the rows follow at once
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(visiblePeriods(w), 12);
        type(w, "periode1", QStringLiteral("Januar"));
        press(w, "ok");   // no archive directory
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "arkivkatalog"));
        type(w, "arkivkatalog", m_dir.filePath(QStringLiteral("arkiv")));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    const Record r = stored(QStringLiteral("QZ"));
    EXPECT_EQ(r.text(INN::ANT_PERIODER), QStringLiteral("12"));
    EXPECT_EQ(r.text(INN::TEKST), QStringLiteral("Januar"));
    EXPECT_EQ(r.text(INN::TEKST + 51), QStringLiteral("Uke 52")) << "hidden texts stay stored";
    EXPECT_EQ(r.num(INN::ANTALL_DAGER_PASSORD), 30);
}

// From the menu a user other than "ADMIN" changes only the password rules,
// the voucher kind and the periods; "Avbryt" puts the running region's
// record back as it was.
TEST_F(Settings, FromTheMenuCancelUndoesAndOnlyAdminReachesTheConnection)
{
    glo().IDENT = QStringLiteral("SYSTEM");   // level 4
    glo().KALLER = QStringLiteral("Hovedmeny");
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [](WindowController &w) {
        EXPECT_FALSE(ctl<QGroupBox>(w, "databaseinnstillinger")->isEnabled());
        EXPECT_FALSE(ctl<QWidget>(w, "opprettFellestabeller")->isEnabled());
        EXPECT_EQ(ctl<QLineEdit>(w, "bilagsart")->text(), QStringLiteral("KB"));
        type(w, "bilagsart", QStringLiteral("XY"));
        press(w, "settTilStandard");
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(visiblePeriods(w), 52);
        EXPECT_EQ(rec(TableId::Innstillinger).text(INN::BILAGSART), QStringLiteral("XY")) << "edited in place";
        press(w, "avbryt");
    });
    EXPECT_EQ(FormInnstillinger(), ThreadContext::RequestCancelled);
    EXPECT_TRUE(glo().KALLER.isEmpty());
    const Record &shared = rec(TableId::Innstillinger);
    EXPECT_EQ(shared.text(INN::BILAGSART), QStringLiteral("KB"));
    EXPECT_EQ(shared.text(INN::ANT_PERIODER), QStringLiteral("12"));
    EXPECT_EQ(stored(QStringLiteral("QX")).text(INN::BILAGSART), QStringLiteral("KB"));
}

// The SQL password is masked; each entry is as wide as what it holds: the
// two-character region number and voucher kind are narrow, the description
// beside the number takes the rest of the row. Pictured for a person to
// look at when PV_SCREENSHOT_DIR names a directory.
TEST_F(Settings, PasswordMaskedAndEntriesSizedByTheirFields)
{
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [](WindowController &w) {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(ctl<QLineEdit>(w, "passord")->echoMode(), QLineEdit::Password);
        const int twoChars = ctl<QLineEdit>(w, "regionNr")->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 24;
        for (const char *name : {"regionNr", "bilagsart"})
            EXPECT_LE(ctl<QWidget>(w, name)->width(), twoChars) << name;
        EXPECT_GT(ctl<QWidget>(w, "beskrivelse")->width(), 4 * ctl<QWidget>(w, "regionNr")->width());
        EXPECT_LE(ctl<QWidget>(w, "antallDagerPassord")->width(), 3 * twoChars);
        if (const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !out.isEmpty()) {
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/globale-innstillinger.png")));
        }
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
}

// A stored number of periods outside 1..52 is not saved again.
TEST_F(Settings, PeriodCountOutsideOneToFiftyTwoIsRefused)
{
    rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, QStringLiteral("0"));
    region->dialogs().expectMessage(QStringLiteral("Antall perioder må være fra 1 til 52!"), 1,
                                    QStringLiteral("Advarsel!"));
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [](WindowController &w) { press(w, "ok"); });
    run.then([](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "antPerioder"));
        ctl<QSpinBox>(w, "antPerioder")->setValue(13);
    });
    run.then([](WindowController &w) { press(w, "ok"); });
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(stored(QStringLiteral("QX")).text(INN::ANT_PERIODER), QStringLiteral("13"));
}

// "Opprett fellestabeller" starts the program with Funksjon "Felles"; the
// database password goes to its standard input, never on its command line.
TEST_F(Settings, SharedTablesAreMadeWithThePasswordOnStandardInput)
{
    useStandIn();
    rec(TableId::Datasett).clear();
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [](WindowController &w) {
        EXPECT_TRUE(ctl<QWidget>(w, "opprettFellestabeller")->isEnabled());
        type(w, "passord", QStringLiteral("nytt passord"));
        press(w, "opprettFellestabeller");
    });
    run.then([](WindowController &w) { press(w, "avbryt"); });
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(readFile(QStringLiteral("args.txt")),
              QStringLiteral("Funksjon=\"Felles\"\nDatasett=\"\"\nServer=\"sqlite\"\nDatabase=\"region-QX.db\"\n"
                             "Bruker=\"\"\nPassord=\"-\"\nRettighet=\"5\"\n"));
    EXPECT_EQ(readFile(QStringLiteral("stdin.txt")), QStringLiteral("nytt passord\n"));
    EXPECT_EQ(stored(QStringLiteral("QX")).text(INN::PASSORD), QStringLiteral("db-hemmelig")) << "nothing saved";
}

// "Opprett fellestabeller" with a database the program cannot reach: the
// program's own message and its exit status are shown in the form.
TEST_F(Settings, AFailedSharedTableCreationShowsTheProgramsMessageAndStatus)
{
    TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
    rec(TableId::Datasett).clear();
    region->dialogs().expectMessageContaining(
        QStringLiteral("Tabellene ble ikke opprettet: vindrakel avsluttet med status 1.|vindrakel: Kunne ikke koble "
                       "til databasen \"mangler/region.db\" på \"sqlite\""),
        1, QStringLiteral("Opprett fellestabeller"));
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [](WindowController &w) {
        QLineEdit *database = ctl<QLineEdit>(w, "databasenavn");
        database->setFocus();
        database->selectAll();
        QTest::keyClicks(database, QStringLiteral("mangler/region.db"));
        QTest::mouseClick(ctl<QPushButton>(w, "opprettFellestabeller"), Qt::LeftButton);
    });
    run.then([](WindowController &w) {
        EXPECT_FALSE(w.closing());
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("mangler"))) << "nothing made";
}

// A successful "Opprett fellestabeller" says what the program did. The
// region file it makes holds every user's password: its owner's only, and
// so are the -wal and -shm files SQLite makes beside it. A mode the site
// gave an existing file stays.
TEST_F(Settings, SharedTableCreationSaysWhatItDidAndMakesAPrivateRegionFile)
{
    TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
    rec(TableId::Datasett).clear();
    const QString file = m_dir.filePath(QStringLiteral("region-QX.db"));
    ASSERT_FALSE(QFileInfo::exists(file));
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    region->dialogs()
        .expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                       QStringLiteral("Opprett fellestabeller"))
        .expectMessage(QStringLiteral("Ferdig: 0 tabeller opprettet, 7 fantes fra før"), 1,
                       QStringLiteral("Opprett fellestabeller"));
    WindowScript run;
    run.in(QStringLiteral("FormInnstillinger"), [](WindowController &w) {
        QTest::mouseClick(ctl<QPushButton>(w, "opprettFellestabeller"), Qt::LeftButton);
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(region->dialogs().pending(), 1) << "the result was shown";
        EXPECT_EQ(mode(file), 0600);
        for (const char *beside : {"-wal", "-shm"}) {
            if (QFileInfo::exists(file + QLatin1String(beside))) {
                EXPECT_EQ(mode(file + QLatin1String(beside)), 0600) << beside;
            }
        }
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
        QTest::mouseClick(ctl<QPushButton>(w, "opprettFellestabeller"), Qt::LeftButton);
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(region->dialogs().pending(), 0) << "the second result was shown";
        EXPECT_EQ(mode(file), 0640) << "the site's own choice stays";
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
}

// The region list: "Nei" to the delete question deletes nothing; a choice
// leaves the chosen record; otherwise the running region's record stays.
TEST_F(Settings, RegionListDeleteQuestionAndChoice)
{
    region->dialogs().expectMessageContaining(QStringLiteral("Obs! Dersom denne posten slettes"), 1,
                                              QStringLiteral("Advarsel!"));   // "Nei"
    WindowScript run;
    run.in(QStringLiteral("BrowInnstillinger"), [](WindowController &w) {
        BrowseManager *list = static_cast<BrowInnstillinger &>(w).list();
        ASSERT_EQ(list->browseModel().rows(), 2);
        EXPECT_FALSE(ctl<QWidget>(w, "velg")->isVisible());
        list->setCurrentIndex(list->browseModel().index(1, 0));   // QY
        press(w, "slett");
    });
    run.in(QStringLiteral("BrowInnstillinger"), [](WindowController &w) { press(w, "lukk"); });
    ThreadContext::current().request = 0;
    EXPECT_EQ(runBrowInnstillinger(), ThreadContext::RequestCompleted);
    EXPECT_EQ(stored(QStringLiteral("QY")).text(INN::REGION_NR), QStringLiteral("QY"));
    EXPECT_EQ(rec(TableId::Innstillinger).text(INN::REGION_NR), QStringLiteral("QX"));

    WindowScript choose;
    choose.in(QStringLiteral("BrowInnstillinger"), [](WindowController &w) {
        BrowseManager *list = static_cast<BrowInnstillinger &>(w).list();
        list->setCurrentIndex(list->browseModel().index(1, 0));
        press(w, "velg");
    });
    ThreadContext::current().request = ThreadContext::SelectRecord;
    EXPECT_EQ(runBrowInnstillinger(), ThreadContext::RequestCompleted);
    EXPECT_EQ(rec(TableId::Innstillinger).text(INN::REGION_NR), QStringLiteral("QY"));
}

class LocalSettings : public Settings {
protected:
    void SetUp() override
    {
        Settings::SetUp();
        Globals &g = glo();
        g.PRINTERDEVICE = QStringLiteral("Skriver 1");
        g.PRINTERDEVICE_KVITTERING = QStringLiteral("Kvittering 1");
        g.WORDFILE = QStringLiteral("/usr/bin/ord");
        g.TEMP_PARAMETER.clear();
        g.TEMP_KATALOG_INI = m_dir.filePath(QStringLiteral("lokal"));
        g.TEMP_KATALOG = g.TEMP_KATALOG_INI;
        g.TEMP_KATALOG_DOKUMENTER_INI = m_dir.filePath(QStringLiteral("dok"));
        g.TEMP_KATALOG_DOKUMENTER = g.TEMP_KATALOG_DOKUMENTER_INI;
        QDir().mkpath(g.TEMP_KATALOG);
        QDir().mkpath(g.TEMP_KATALOG_DOKUMENTER);
    }
    void TearDown() override
    {
        Globals &g = glo();
        for (QString *s : {&g.PRINTERDEVICE, &g.PRINTERDEVICE_KVITTERING, &g.WORDFILE, &g.TEMP_KATALOG_INI,
                           &g.TEMP_KATALOG, &g.TEMP_KATALOG_DOKUMENTER_INI, &g.TEMP_KATALOG_DOKUMENTER})
            s->clear();
        Settings::TearDown();
    }
};

// Level 3 changes the printers only; "Avbryt" keeps what was chosen.
TEST_F(LocalSettings, BelowLevelFourOnlyPrintersAndCancelKeepsThem)
{
    glo().IDENT = QStringLiteral("OLA");   // no rights rows: level 0
    region->dialogs().expectPrinter(QStringLiteral("Kvittering 2"), QStringLiteral("Velg skriver"));
    WindowScript run;
    run.in(QStringLiteral("FormLokaleInnstillinger"), [](WindowController &w) {
        EXPECT_FALSE(ctl<QGroupBox>(w, "systeminnstillinger")->isEnabled());
        EXPECT_EQ(ctl<QLineEdit>(w, "wordfile")->text(), QStringLiteral("/usr/bin/ord"));
        press(w, "velgPrinterKvittering");
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "printerKvittering")->text(), QStringLiteral("Kvittering 2"));
        press(w, "avbryt");
    });
    EXPECT_EQ(FormLokaleInnstillinger(), ThreadContext::RequestCancelled);
    EXPECT_EQ(glo().PRINTERDEVICE_KVITTERING, QStringLiteral("Kvittering 2"));
    EXPECT_EQ(glo().PRINTERDEVICE, QStringLiteral("Skriver 1")) << "reports keep their printer";
}

// The "$" rule with a blank "Temp" option removes the "$"; OK with a
// directory the user will not have made keeps the window open on it.
TEST_F(LocalSettings, ActiveDirectoriesAndOkChecksThem)
{
    glo().IDENT = QStringLiteral("SYSTEM");
    const QString stored = m_dir.filePath(QStringLiteral("ny/$"));
    const QString active = m_dir.filePath(QStringLiteral("ny/"));
    region->dialogs().expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 2);   // "Nei"
    region->dialogs().expectMessage(QStringLiteral("Kan ikke opprette katalog for innstillinger: ") + active
                                    + QStringLiteral("!"));
    region->dialogs().expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 1);   // "Ja"
    WindowScript run;
    run.in(QStringLiteral("FormLokaleInnstillinger"), [&](WindowController &w) {
        EXPECT_TRUE(ctl<QGroupBox>(w, "systeminnstillinger")->isEnabled());
        type(w, "tempKatalogIni", stored);
        press(w, "oppdaterKataloger");
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "tempKatalog")->text(), active);
        press(w, "ok");   // "Nei" to making it
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "tempKatalogIni"));
        press(w, "ok");   // "Ja"
    });
    EXPECT_EQ(FormLokaleInnstillinger(), ThreadContext::RequestCompleted);
    EXPECT_EQ(glo().TEMP_KATALOG_INI, stored);
    EXPECT_TRUE(QDir(active).exists());
}

// Left at the start directory, the temporary document directory is not
// where opened attachments go: the window shows the private directory they
// really go to, and a directory typed in once "Oppdater aktive kataloger"
// is pressed.
TEST_F(LocalSettings, TheDocumentDirectoryShownIsTheOneCopiesGoTo)
{
    glo().IDENT = QStringLiteral("SYSTEM");
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    Globals &g = glo();
    g.STARTKATALOG = m_dir.path();
    g.TEMP_KATALOG_DOKUMENTER_INI = m_dir.path();
    g.TEMP_KATALOG_DOKUMENTER = m_dir.path();
    const QString set = m_dir.filePath(QStringLiteral("dok"));
    WindowScript run;
    run.in(QStringLiteral("FormLokaleInnstillinger"), [&](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "tempKatalogDokumenter")->text(),
                  m_dir.filePath(QStringLiteral("cache/pollendravikt/dokumenter")));
        // A picture for a person to look at (PV_SCREENSHOT_DIR).
        if (const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !out.isEmpty()) {
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/lokale-innstillinger.png")));
        }
        QLineEdit *entry = ctl<QLineEdit>(w, "tempKatalogDokumenterIni");
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, set);
        QTest::mouseClick(ctl<QAbstractButton>(w, "oppdaterKataloger"), Qt::LeftButton);
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "tempKatalogDokumenter")->text(), set);
        press(w, "avbryt");
    });
    EXPECT_EQ(FormLokaleInnstillinger(), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    g.STARTKATALOG.clear();
    if (cacheBefore.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cacheBefore);
}

// The frame starts each administration window on a context of its own; each
// opens, and closes with its context.
TEST_F(Settings, TheFrameStartsEachWindowOnAContextOfItsOwn)
{
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    installAdminProcedures();
    const std::pair<Procedure, const char *> windows[] = {
        {Procedure::BrowDatasett, "lukk"},      {Procedure::BrowSaksbehandler, "lukk"},
        {Procedure::BrowInnstillinger, "lukk"}, {Procedure::FormInnstillinger, "avbryt"},
        {Procedure::FormLokaleInnstillinger, "avbryt"},
    };
    for (const auto &[procedure, close] : windows) {
        SCOPED_TRACE(Procedures::name(procedure).toStdString());
        ASSERT_TRUE(Procedures::hasFactory(procedure));
        if (procedure == Procedure::FormInnstillinger)
            glo().KALLER = QStringLiteral("Hovedmeny");   // as the frame's menu command
        QPointer<WindowController> w = Procedures::start(procedure);
        ASSERT_NE(w.data(), nullptr);
        EXPECT_NE(w->context(), &ThreadContext::current());
        EXPECT_TRUE(w->window()->isVisible());
        w->post(WindowEvent::Accepted, w->control<QAbstractButton>(QString::fromLatin1(close)));
        for (int i = 0; i < 20 && w; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(w.isNull()) << "closed, its context ended";
    }
    EXPECT_EQ(rec(TableId::Innstillinger).text(INN::REGION_NR), QStringLiteral("QX"));
    Procedures::resetToDefaults();
    ProgramStart::setDictionaryHooks({}, {});
}

// F1 in each administration window opens that window's own help page.
TEST_F(Settings, F1OpensEachWindowsOwnHelpPage)
{
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    installAdminProcedures();
    Help::setDirectory(QStringLiteral(PV_GUIDE_DIR));
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    struct Case {
        Procedure procedure;
        const char *close;
        const char *page;
    };
    const Case windows[] = {
        {Procedure::BrowDatasett, "lukk", "tabelldatasett.html"},
        {Procedure::BrowSaksbehandler, "lukk", "tabell-saksbehandler.html"},
        {Procedure::BrowInnstillinger, "lukk", "tabell-innstillinger.html"},
        {Procedure::FormInnstillinger, "avbryt", "globale-innstillinger.html"},
        {Procedure::FormLokaleInnstillinger, "avbryt", "skjema-lokale-innstillinger.html"},
    };
    for (const Case &c : windows) {
        SCOPED_TRACE(Procedures::name(c.procedure).toStdString());
        if (c.procedure == Procedure::FormInnstillinger)
            glo().KALLER = QStringLiteral("Hovedmeny");
        QPointer<WindowController> w = Procedures::start(c.procedure);
        ASSERT_NE(w.data(), nullptr);
        shell.opened.clear();
        // Typed where the focus is, and on the close button.
        QWidget *focus = w->window()->focusWidget();
        QTest::keyClick(focus ? focus : w->window(), Qt::Key_F1);
        QTest::keyClick(w->control<QAbstractButton>(QString::fromLatin1(c.close)), Qt::Key_F1);
        const QString page = QStringLiteral(PV_GUIDE_DIR "/") + QString::fromLatin1(c.page);
        EXPECT_EQ(shell.opened, (QStringList{page, page}));
        w->post(WindowEvent::Accepted, w->control<QAbstractButton>(QString::fromLatin1(c.close)));
        for (int i = 0; i < 20 && w; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(w.isNull());
    }
    Help::setDirectory(QString());
    Procedures::resetToDefaults();
    ProgramStart::setDictionaryHooks({}, {});
}

