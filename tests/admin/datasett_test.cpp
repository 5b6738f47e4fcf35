// The datasett register: the list and the form over a real region database
// (SQLite), driven by a window script; message boxes and file dialogs
// scripted; the table-creation program a stand-in, and once the real one.
#include "admin/datasett.h"
#include "admin/tablecreation.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/rights.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "adminfixture.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;
using TestSupport::RegionContext;
using TestSupport::WindowScript;

class Register : public AdminRegion {
protected:
    void SetUp() override
    {
        AdminRegion::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir().mkpath(QStringLiteral("dok"));
        QDir().mkpath(QStringLiteral("arkiv"));
        Record &inn = rec(TableId::Innstillinger);
        inn.clear();
        inn.setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
        inn.setText(INN::DATABASENAVN, region->database().settings().sqliteFile());
        inn.setText(INN::PASSORD, QStringLiteral("ikke-på-kommandolinjen"));
        inn.setText(INN::FELLESKATALOG, m_dir.path());
        addDatasett(QStringLiteral("Hovedkasse"), QStringLiteral("HK"));
        addDatasett(QStringLiteral("Avdeling Nord"), QStringLiteral("NORD"));
    }

    void addDatasett(const QString &name, const QString &prefix, int inactive = 0)
    {
        auto t = direct(TableId::Datasett);
        t->rec().clear();
        t->rec().setText(DAT::DATASETT, name);
        t->rec().setText(DAT::DATAFILE, prefix);
        t->rec().setText(DAT::DOKUMENTKATALOG, m_dir.filePath(QStringLiteral("dok")));
        t->rec().setText(DAT::ARKIVKATALOG, m_dir.filePath(QStringLiteral("arkiv")));
        t->rec().setNum(DAT::IKKE_OPERATIVT, inactive);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    void setLevel(const QString &ident, int level)
    {
        auto t = direct(TableId::Rettigheter);
        t->rec().clear();
        t->rec().setText(RET::IDENT, ident);
        t->rec().setText(RET::TABELL, QStringLiteral("Datasett"));
        t->rec().setNum(RET::KLASSE, level);
        t->add();
        glo().IDENT = ident;
    }
    Record stored(const QString &name) { return storedRow(TableId::Datasett, DAT::DATASETT, DAT::DATASETTKEY, name); }
    int runForm(const QString &name, int request)
    {
        return runFormOnRow(TableId::Datasett, DAT::DATASETT, DAT::DATASETTKEY, name, request, FormDatasett);
    }
};

} // namespace

// OK checks the directory names, the directories, the prefix's characters
// and a prefix another datasett uses, in that order, and saves nothing
// while one of them refuses.
TEST_P(Register, SaveChecksDirectoriesPrefixAndASharedPrefix)
{
    const QString dir63 = QStringLiteral("/") + QString(62, u'd');
    const QString dir64 = QStringLiteral("/") + QString(63, u'd');
    auto &dialogs = region->dialogs();
    dialogs.expectMessage(QStringLiteral("Navn på Dokumentkatalog (i Datasett) har  64 karakterer.|Navnet må være "
                                         "kortere enn 64 karakterer!"),
                          1, QStringLiteral("Navn Dokumentkatalog"));
    dialogs.expectMessageContaining(QStringLiteral("finnes ikke! Skal den opprettes?"), 2);   // "Nei"
    dialogs.expectMessage(QStringLiteral("Ulovlig karakter i Fornavn datafiler!"), 1, QStringLiteral("Advarsel!"));
    dialogs.expectMessageContaining(QStringLiteral("Prefikset hk brukes allerede av datasettet Hovedkasse."),
                                    2, QStringLiteral("Advarsel!"));   // "Nei"
    dialogs.expectMessageContaining(QStringLiteral("Prefikset hk brukes allerede"), 1);   // "Ja"
    WindowScript run;
    run.in(QStringLiteral("FormDatasett"), [&](WindowController &w) {
        EXPECT_EQ(ctl<QLineEdit>(w, "uHovedbokkonto")->text(), QStringLiteral("60002050"));
        EXPECT_FALSE(ctl<QWidget>(w, "vindrakel")->isEnabled()) << "only once the datasett is saved";
        type(w, "datasett", QStringLiteral("Avdeling Sør"));
        type(w, "datafile", QStringLiteral("Sør"));
        type(w, "dokumentkatalog", dir64);
        type(w, "arkivkatalog", m_dir.filePath(QStringLiteral("arkiv")));
    });
    run.then([&](WindowController &w) { press(w, "ok"); });   // 64 characters
    run.then([&](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "dokumentkatalog"));
        type(w, "dokumentkatalog", dir63);   // short enough, but missing: not made
        press(w, "ok");
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "dokumentkatalog"));
        type(w, "dokumentkatalog", m_dir.filePath(QStringLiteral("dok")));
        press(w, "ok");   // the prefix holds "ø"
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(w.selectedControl(), ctl<QWidget>(w, "datafile"));
        type(w, "datafile", QStringLiteral("hk"));
        press(w, "ok");   // Hovedkasse's prefix: "Nei"
    });
    run.then([&](WindowController &w) {
        EXPECT_TRUE(stored(QStringLiteral("Avdeling Sør")).text(DAT::DATASETT).isEmpty()) << "nothing saved yet";
        press(w, "ok");   // "Ja"
    });
    EXPECT_EQ(runForm(QString(), ThreadContext::InsertRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    const Record saved = stored(QStringLiteral("Avdeling Sør"));
    EXPECT_EQ(saved.text(DAT::DATAFILE), QStringLiteral("hk"));
    EXPECT_EQ(saved.num(DAT::OPPRETTET_DATO), DayDate::today());
    EXPECT_EQ(saved.text(DAT::K_U_HOVEDBOKKONTO), QStringLiteral("60002050"));
}

// The operative mark dates itself when it changes; "Lagre" makes
// "Vindrakel." available, which starts the program for this datasett with
// the password on its standard input only.
TEST_F(Register, OperativeMarkAndTableCreationFromTheForm)
{
    useStandIn();
    WindowScript run;
    run.in(QStringLiteral("FormDatasett"), [](WindowController &w) {
        EXPECT_TRUE(ctl<QWidget>(w, "vindrakel")->isEnabled());
        ctl<QCheckBox>(w, "ikkeOperativt")->setChecked(true);
        w.post(WindowEvent::Accepted, ctl<QCheckBox>(w, "ikkeOperativt"));
        press(w, "lagre");
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(stored(QStringLiteral("Avdeling Nord")).num(DAT::IKKE_OPERATIVT_DATO), DayDate::today());
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Posten vil bli endret"));
        ctl<QCheckBox>(w, "ikkeOperativt")->setChecked(false);
        w.post(WindowEvent::Accepted, ctl<QCheckBox>(w, "ikkeOperativt"));
        type(w, "datasett", QStringLiteral("Avdeling Nord "));
        press(w, "vindrakel");
    });
    run.then([](WindowController &w) { press(w, "ok"); });
    EXPECT_EQ(runForm(QStringLiteral("Avdeling Nord"), ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(QStringLiteral("Avdeling Nord")).num(DAT::IKKE_OPERATIVT_DATO), 0);
    EXPECT_EQ(readFile(QStringLiteral("args.txt")),
              QStringLiteral("Funksjon=\"Datasett\"\nDatasett=\"Avdeling Nord\"\nServer=\"sqlite\"\nDatabase=\"")
                  + region->database().settings().sqliteFile()
                  + QStringLiteral("\"\nBruker=\"\"\nPassord=\"-\"\nRettighet=\"5\"\n"));
    EXPECT_EQ(readFile(QStringLiteral("stdin.txt")), QStringLiteral("ikke-på-kommandolinjen\n"));
}

// Level 3 changes only accounts and templates; level 4 all but the prefix of
// an existing datasett; the administrator the prefix too.
TEST_P(Register, WhatEachLevelMayChange)
{
    const char *datasettTab[] = {"datasett", "datafile", "ikkeOperativt", "vindrakel",
                                 "dokumentkatalog", "velgDokumentkatalog", "arkivkatalog", "velgArkivkatalog"};
    struct Case {
        const char *ident;
        int level;
        QStringList enabled;
    };
    const Case cases[] = {
        {"OLA", 3, {}},
        {"KARI", 4, {"datasett", "ikkeOperativt", "vindrakel", "dokumentkatalog", "velgDokumentkatalog",
                     "arkivkatalog", "velgArkivkatalog"}},
        {"ADMIN", 5, {"datasett", "datafile", "ikkeOperativt", "vindrakel", "dokumentkatalog", "velgDokumentkatalog",
                      "arkivkatalog", "velgArkivkatalog"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ident);
        if (c.level < 5)
            setLevel(QString::fromLatin1(c.ident), c.level);
        else
            glo().IDENT = QStringLiteral("ADMIN");
        WindowScript run;
        run.in(QStringLiteral("FormDatasett"), [&](WindowController &w) {
            for (const char *name : datasettTab)
                EXPECT_EQ(ctl<QWidget>(w, name)->isEnabled(), c.enabled.contains(QLatin1String(name))) << name;
            EXPECT_TRUE(ctl<QWidget>(w, "uKoststed")->isEnabled());
            EXPECT_TRUE(ctl<QWidget>(w, "ok")->isEnabled());
            type(w, "uKoststed", QStringLiteral("%1").arg(c.level));
            press(w, "ok");
        });
        EXPECT_EQ(runForm(QStringLiteral("Hovedkasse"), ThreadContext::ChangeRecord), ThreadContext::RequestCompleted);
        EXPECT_EQ(stored(QStringLiteral("Hovedkasse")).text(DAT::K_U_KOSTSTED), QString::number(c.level));
    }
}

// "Nei" to the delete warning: no window, the row stays; "Ja": OK deletes.
TEST_P(Register, DeleteAsksFirst)
{
    const QString warning = QStringLiteral("Obs! Dersom et datasett slettes, vil koblingen til tabellene i Sql-databasen "
                                           "brytes!|Tabellene i Sql-databasen vil ikke slettes.|Tabellene i "
                                           "Sql-databasen må slettes av systemadministrator!|Vil du fortsette?");
    region->dialogs().expectMessage(warning, QStringLiteral("Nei"), QStringLiteral("Advarsel ved sletting!"));
    {
        WindowScript none;
        EXPECT_EQ(runForm(QStringLiteral("Hovedkasse"), ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    }
    EXPECT_EQ(stored(QStringLiteral("Hovedkasse")).text(DAT::DATAFILE), QStringLiteral("HK"));
    EXPECT_EQ(region->dialogs().shown().back().defaultButton, 2) << "\"Nei\" is the default";
    region->dialogs().expectMessage(warning, QStringLiteral("Ja"));
    WindowScript run;
    run.in(QStringLiteral("FormDatasett"), [](WindowController &w) {
        EXPECT_FALSE(ctl<QWidget>(w, "lagre")->isVisible());
        press(w, "ok");
    });
    EXPECT_EQ(runForm(QStringLiteral("Hovedkasse"), ThreadContext::DeleteRecord), ThreadContext::RequestCompleted);
    EXPECT_TRUE(stored(QStringLiteral("Hovedkasse")).text(DAT::DATASETT).isEmpty());
}

// The delete form only shows the datasett: its entries are disabled and a
// key typed into one changes nothing.
TEST_P(Register, DeleteFormShowsTheDatasettDisabled)
{
    region->dialogs().expectMessageContaining(QStringLiteral("Obs! Dersom et datasett slettes"), 1);   // "Ja"
    WindowScript run;
    run.in(QStringLiteral("FormDatasett"), [](WindowController &w) {
        for (const char *name : {"datasett", "datafile", "dokumentkatalog", "arkivkatalog", "uProsjekt"}) {
            QLineEdit *entry = ctl<QLineEdit>(w, name);
            const QString before = entry->text();
            TestSupport::typeKey(entry, Qt::Key_X, QStringLiteral("x"));
            EXPECT_EQ(entry->text(), before) << name;
            EXPECT_FALSE(entry->isEnabled()) << name;
        }
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(QStringLiteral("Hovedkasse"), ThreadContext::DeleteRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(QStringLiteral("Hovedkasse")).text(DAT::DATAFILE), QStringLiteral("HK"));
}

// Browsing and saving in the register leave the shared Datasett record as
// the frame had it; a choice in select mode leaves the chosen row.
TEST_P(Register, ListLeavesTheFramesDatasettUnlessOneIsChosen)
{
    addDatasett(QStringLiteral("Gammel kasse"), QStringLiteral("GK"), 1);
    FileManager &f = fm(TableId::Datasett);
    f.open();
    f.rec().setText(DAT::DATASETT, QStringLiteral("Hovedkasse"));
    ASSERT_EQ(f.fetch(DAT::DATASETTKEY), Level::Benign);
    QStringList names;
    WindowScript run;
    run.in(QStringLiteral("BrowDatasett"), [&](WindowController &w) {
        BrowseManager *list = static_cast<BrowDatasett &>(w).list();
        BrowseModel &m = list->browseModel();
        for (int i = 0; i < m.rows(); ++i)
            names << m.row(i).rec.text(DAT::DATASETT) + (m.data(m.index(i, 0), Qt::DecorationRole).isNull() ? "" : "*");
        EXPECT_FALSE(ctl<QWidget>(w, "velg")->isVisible());
        list->setCurrentIndex(m.index(0, 1));   // "Avdeling Nord"
        press(w, "endre");
    });
    run.in(QStringLiteral("FormDatasett"), [](WindowController &w) {
        type(w, "uProsjekt", QStringLiteral("P7"));
        press(w, "ok");
    });
    run.in(QStringLiteral("BrowDatasett"), [](WindowController &w) { press(w, "lukk"); });
    ThreadContext::current().request = 0;
    EXPECT_EQ(runBrowDatasett(), ThreadContext::RequestCompleted);
    EXPECT_EQ(names, (QStringList{"Avdeling Nord", "Gammel kasse*", "Hovedkasse"}));
    EXPECT_EQ(stored(QStringLiteral("Avdeling Nord")).text(DAT::K_U_PROSJEKT), QStringLiteral("P7"));
    EXPECT_EQ(f.rec().text(DAT::DATASETT), QStringLiteral("Hovedkasse")) << "the frame's datasett stays";

    WindowScript choose;
    choose.in(QStringLiteral("BrowDatasett"), [](WindowController &w) {
        BrowseManager *list = static_cast<BrowDatasett &>(w).list();
        list->setCurrentIndex(list->browseModel().index(0, 1));
        EXPECT_TRUE(ctl<QWidget>(w, "velg")->isVisible());
        press(w, "velg");
    });
    ThreadContext::current().request = ThreadContext::SelectRecord;
    EXPECT_EQ(runBrowDatasett(), ThreadContext::RequestCompleted);
    EXPECT_EQ(f.rec().text(DAT::DATASETT), QStringLiteral("Avdeling Nord"));
    f.close();
}

// A template, directory or account changed in the register applies at once
// to the windows opened afterwards when it is the frame's current datasett:
// typed into the form and saved with OK, without choosing the datasett
// again, and to a window already open on it (whose forms open afterwards).
// Another datasett's change leaves the frame's datasett alone.
TEST_P(Register, ASavedChangeOfTheCurrentDatasettReachesWindowsOpenedAfterwards)
{
    const QString mal = m_dir.filePath(QStringLiteral("utgift.docx"));
    // The frame's current datasett, as the frame read it at start.
    glo().DATASETT = QStringLiteral("Hovedkasse");
    WindowDatasett::install();
    WindowDatasett::setCurrent(stored(QStringLiteral("Hovedkasse")));
    ThreadContext open(41);
    open.start();   // a window opened before the change

    const auto change = [&](int row, const QString &template_, const QString &cashAccount) {
        WindowScript run;
        run.in(QStringLiteral("BrowDatasett"), [row](WindowController &w) {
            BrowseManager *list = static_cast<BrowDatasett &>(w).list();
            list->setCurrentIndex(list->browseModel().index(row, 1));
            QTest::mouseClick(ctl<QPushButton>(w, "endre"), Qt::LeftButton);
        });
        run.in(QStringLiteral("FormDatasett"), [&](WindowController &w) {
            ctl<QTabWidget>(w, "faner")->setCurrentIndex(1);
            QTest::keyClicks(ctl<QLineEdit>(w, "malUtgift"), template_);
            ctl<QTabWidget>(w, "faner")->setCurrentIndex(2);
            QLineEdit *cash = ctl<QLineEdit>(w, "kasseHovedbokkonto");
            cash->setFocus();
            cash->selectAll();
            QTest::keyClicks(cash, cashAccount);
            QTest::mouseClick(ctl<QPushButton>(w, "ok"), Qt::LeftButton);
        });
        run.in(QStringLiteral("BrowDatasett"), [](WindowController &w) { press(w, "lukk"); });
        ThreadContext::current().request = 0;
        EXPECT_EQ(runBrowDatasett(), ThreadContext::RequestCompleted);
        EXPECT_EQ(run.left(), 0);
    };
    change(1, mal, QStringLiteral("1920"));   // Hovedkasse
    EXPECT_EQ(stored(QStringLiteral("Hovedkasse")).text(DAT::MAL_DOKUMENT_UTGIFSFORING), mal);
    EXPECT_EQ(WindowDatasett::current().text(DAT::MAL_DOKUMENT_UTGIFSFORING), mal);
    {
        ThreadContext later(42);
        later.start();
        ContextScope scope(later);
        EXPECT_EQ(WindowDatasett::ofWindow().text(DAT::MAL_DOKUMENT_UTGIFSFORING), mal) << "a window opened now";
        EXPECT_EQ(WindowDatasett::ofWindow().text(DAT::KASSE_HOVEDBOKKONTO), QStringLiteral("1920"));
        later.end();
    }
    {
        ContextScope scope(open);
        EXPECT_EQ(WindowDatasett::ofWindow().text(DAT::MAL_DOKUMENT_UTGIFSFORING), mal) << "an open window";
        EXPECT_EQ(WindowDatasett::ofWindow().text(DAT::DATAFILE), stored(QStringLiteral("Hovedkasse")).text(DAT::DATAFILE));
    }
    open.end();

    change(0, m_dir.filePath(QStringLiteral("nord.docx")), QStringLiteral("1930"));   // Avdeling Nord
    EXPECT_EQ(WindowDatasett::current().text(DAT::DATASETT), QStringLiteral("Hovedkasse"));
    EXPECT_EQ(WindowDatasett::current().text(DAT::MAL_DOKUMENT_UTGIFSFORING), mal);
    EXPECT_EQ(glo().DATASETT, QStringLiteral("Hovedkasse"));
    WindowDatasett::reset();
    glo().DATASETT.clear();
}

// The real table-creation program, started from the form, makes the new
// datasett's tables under its prefix, in the region's database, and the
// form says what it did.
TEST_P(Register, TheRealProgramCreatesTheDatasettsTablesAndSaysSo)
{
    const QString program = QStringLiteral(PV_VINDRAKEL);
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    TableCreation::setProgram(program);
    addDatasett(QStringLiteral("Ny kasse"), QStringLiteral("NY"));
    const QString kassebok = TableNames::nameFor(TableId::Kassebok, QStringLiteral("NY"));
    auto exists = [&](TableId id) {
        Table t(tableDef(id));
        const QString name = TableNames::nameFor(id, QStringLiteral("NY"));
        t.setNameSource(&name);
        t.open(AccessMode::ReadOnly);
        const bool ok = !err();
        ThreadContext::current().clearError();
        if (ok)
            t.close();
        return ok;
    };
    EXPECT_FALSE(exists(TableId::Kassebok));
    const ConnectionSettings &cs = region->database().settings();
    Record &inn = rec(TableId::Innstillinger);
    if (cs.kind() != ConnectionSettings::Kind::Sqlite) {
        inn.setText(INN::SERVERNAVN, cs.server);
        inn.setText(INN::DATABASENAVN, cs.database);
        inn.setText(INN::BRUKERNAVN, cs.user);
    }
    inn.setText(INN::PASSORD, cs.password);   // the SQLite region has none
    region->dialogs().expectMessage(QStringLiteral("Ferdig: 7 tabeller opprettet, 0 fantes fra før"), 1,
                                    QStringLiteral("Vindrakel."));
    WindowScript run;
    run.in(QStringLiteral("FormDatasett"), [](WindowController &w) { press(w, "vindrakel"); });
    run.then([](WindowController &w) { press(w, "avbryt"); });
    EXPECT_EQ(runForm(QStringLiteral("Ny kasse"), ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(kassebok, QStringLiteral("NY_Kassebok"));
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        EXPECT_TRUE(exists(id)) << tableDef(id).name.toStdString();
}

// When the table-creation program fails, the form says so: its message and
// its exit status, in a box over the form that stays open.
TEST_F(Register, AFailedTableCreationShowsTheProgramsMessageAndStatus)
{
    TableCreation::setProgram(QStringLiteral(PV_VINDRAKEL));
    addDatasett(QStringLiteral("Uten prefiks"), QString());
    rec(TableId::Innstillinger).setText(INN::PASSORD, QString());
    region->dialogs().expectMessage(
        QStringLiteral("Tabellene ble ikke opprettet: vindrakel avsluttet med status 1.|vindrakel: Datasettet \"Uten "
                       "prefiks\" har ikke noe prefiks for datatabeller; tabellene opprettes ikke. Registrer prefikset "
                       "først."),
        1, QStringLiteral("Vindrakel."));
    WindowScript run;
    run.in(QStringLiteral("FormDatasett"), [](WindowController &w) {
        QTest::mouseClick(ctl<QPushButton>(w, "vindrakel"), Qt::LeftButton);
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(region->dialogs().pending(), 0) << "the failure was shown";
        EXPECT_FALSE(w.closing());
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(QStringLiteral("Uten prefiks"), ThreadContext::ChangeRecord), ThreadContext::RequestCancelled);
    EXPECT_EQ(run.left(), 0);
}

PV_ON_BOTH_DATABASES(Register);
