// The report list and its entry form over a real region (SQLite), driven
// without an event loop: which entries and choosers show, running an entry
// with the chosen period, printer and copies, copying a built-in entry,
// changing one, and the rights.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/windowdatasett.h"
#include "cashbook/browkassebok.h"
#include "catalogue/cataloguewindows.h"
#include "platform/report/screens.h"
#include "platform/window/browsemanager.h"
#include <QCoreApplication>
#include "reports/reports.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::press;
using TestSupport::WindowScript;

struct Entry {
    const char *name, *kategori, *rapportnavn;
    bool intern, aar, mnd, periode;
    const char *filtype = "";
    const char *kommentar = "";
};

class ReportList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));   // Rapport.zrb and the list formats go here
        installDictionary();
        region = std::make_unique<TestSupport::RegionContext>(TestSupport::FreshDatabase::Kind::Sqlite);
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        Record d(&tableDef(TableId::Datasett));
        d.setText(DAT::DATASETT, QStringLiteral("Testkasse"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        WindowDatasett::setCurrent(d);
        SettTabellnavn(d);
        rec(TableId::Innstillinger).clear();
        rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, QStringLiteral("13"));
        glo().IDENT = QStringLiteral("SYSTEM");   // level 4
        glo().AAR = QStringLiteral("2024");
        glo().PERIODE = 2;
        glo().MND = 0;
        glo().KOPIER = QStringLiteral("1");
        glo().PRINTERDEVICE = QStringLiteral("Kontor");
        glo().KALLER.clear();
        Report::processPrinter() = {};

        for (auto [aar, periode, tekst] : {std::tuple{"2024", 1, "Januar"}, {"2024", 2, "Februar"}}) {
            auto t = TestSupport::direct(TableId::Periode);
            t->rec().clear();
            t->rec().setText(PER::AAR, QString::fromLatin1(aar));
            t->rec().setNum(PER::PERIODE, periode);
            t->rec().setText(PER::TEKST, QString::fromLatin1(tekst));
            t->add();
            ASSERT_EQ(err(), 0);
        }
        Table catalogue(tableDef(TableId::Rapport));
        ASSERT_TRUE(catalogue.create());
        catalogue.open();
        const Entry entries[] = {
            {"Dagbok", "", "RAPPORT02", true, false, false, true, "", "Dagbok pr. bilagsnummer"},
            {"Månedsstatistikk", "", "RAPPORT16", true, true, true, false},
            {"Regioner", "", "RAPPORT09", true, false, false, false},
            {"Regneark", "", "Liste", false, true, false, false, "xls"},
            {"Skjult", "x", "RAPPORT04", true, false, false, false},
            {"Systemliste", "s", "RAPPORT15", true, false, false, false},
        };
        for (const Entry &e : entries) {
            Record &r = catalogue.rec();
            r.clear();
            r.setText(RAP::RAPPORT, QString::fromUtf8(e.name));
            r.setText(RAP::RAPPKAT, QString::fromLatin1(e.kategori));
            r.setText(RAP::RAPPORTNAVN, QString::fromLatin1(e.rapportnavn));
            r.setNum(RAP::INTERN, e.intern);
            r.setNum(RAP::AAR, e.aar);
            r.setNum(RAP::MND, e.mnd);
            r.setNum(RAP::PERIODE, e.periode);
            r.setText(RAP::FILTYPE, QString::fromLatin1(e.filtype));
            r.setText(RAP::KOMMENTAR, QString::fromUtf8(e.kommentar));
            catalogue.add();
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
        catalogue.close();
    }
    void TearDown() override
    {
        Reports::clearBuiltinReports();
        region.reset();
        WindowDatasett::reset();
        glo().IDENT.clear();
        glo().KALLER.clear();
        Report::processPrinter() = {};
        QDir::setCurrent(old);
    }

    void setLevel(const QString &ident, int level)
    {
        auto t = TestSupport::direct(TableId::Rettigheter);
        t->rec().clear();
        t->rec().setText(RET::IDENT, ident);
        t->rec().setText(RET::TABELL, QStringLiteral("Rapport"));
        t->rec().setNum(RET::KLASSE, level);
        t->add();
        ASSERT_EQ(err(), 0);
        glo().IDENT = ident;
    }

    static BrowseManager &list(WindowController &w) { return *ctl<BrowseManager>(w, "rapportListe"); }
    static QStringList shown(WindowController &w)
    {
        QStringList out;
        BrowseModel &m = list(w).browseModel();
        for (int i = 0; i < m.rows(); ++i)
            out << m.row(i).rec.text(RAP::RAPPORT).trimmed();
        return out;
    }
    static void highlight(WindowController &w, const QString &name)
    {
        BrowseModel &m = list(w).browseModel();
        for (int i = 0; i < m.rows(); ++i)
            if (m.row(i).rec.text(RAP::RAPPORT).trimmed() == name) {
                list(w).setCurrentIndex(m.index(i, 1));
                return;
            }
        ADD_FAILURE() << "no entry " << name.toStdString();
    }
    // Which choosers show: "A" year, "M" month, "P" period (with "..." and its text).
    static QString choosers(WindowController &w)
    {
        QString out;
        if (!ctl<QSpinBox>(w, "aar")->isHidden() && !ctl<QLabel>(w, "aarLedetekst")->isHidden())
            out += u'A';
        if (!ctl<QSpinBox>(w, "mnd")->isHidden() && !ctl<QLabel>(w, "mndLedetekst")->isHidden())
            out += u'M';
        if (!ctl<QSpinBox>(w, "periode")->isHidden() && !ctl<QPushButton>(w, "velgPeriode")->isHidden()
            && !ctl<QLabel>(w, "periodeTekst")->isHidden())
            out += u'P';
        return out;
    }
    // The catalogue as stored: name -> report name, flags and comment.
    static QStringList stored()
    {
        Table t(tableDef(TableId::Rapport));
        t.open(AccessMode::ReadOnly);
        QStringList out;
        t.set(RAP::RAPPORTKEY, false);
        for (t.next(); !err(); t.next()) {
            const Record &r = t.rec();
            out << QStringLiteral("%1|%2|%3%4%5%6|%7")
                       .arg(r.text(RAP::RAPPORT).trimmed(), r.text(RAP::RAPPORTNAVN).trimmed())
                       .arg(r.num(RAP::INTERN))
                       .arg(r.num(RAP::AAR))
                       .arg(r.num(RAP::MND))
                       .arg(r.num(RAP::PERIODE))
                       .arg(r.text(RAP::KOMMENTAR).trimmed());
        }
        ThreadContext::current().clearError();
        return out;
    }

    QTemporaryDir dir;
    QString old;
    std::unique_ptr<TestSupport::RegionContext> region;
};

TEST_F(ReportList, EntriesAndChoosersFollowTheUserTheCallerAndTheRow)
{
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
        EXPECT_EQ(w.window()->windowTitle(), QStringLiteral("Rapporter"));
        EXPECT_EQ(shown(w), (QStringList{"Dagbok", QString::fromUtf8("Månedsstatistikk"), "Regioner", "Regneark",
                                         "Systemliste"}))
            << "category x is hidden from everybody; s is shown from level 4";
        highlight(w, QStringLiteral("Dagbok"));
        EXPECT_EQ(choosers(w), QStringLiteral("P"));
        EXPECT_EQ(ctl<QLabel>(w, "periodeTekst")->text(), QStringLiteral("Februar"));
        EXPECT_EQ(ctl<QSpinBox>(w, "periode")->maximum(), 13);
        EXPECT_EQ(ctl<QPlainTextEdit>(w, "kommentar")->toPlainText(), QStringLiteral("Dagbok pr. bilagsnummer"));
        EXPECT_EQ(ctl<QPushButton>(w, "lagRapport")->toolTip(), QStringLiteral("Skriver ut rapport til: Kontor"));
        EXPECT_EQ(ctl<QPushButton>(w, "skriver")->toolTip(), QStringLiteral("Aktiv skriver: Kontor"));
        highlight(w, QString::fromUtf8("Månedsstatistikk"));
        EXPECT_EQ(choosers(w), QStringLiteral("AM"));
        highlight(w, QStringLiteral("Regioner"));
        EXPECT_EQ(choosers(w), QString());
        for (const char *b : {"ny", "endre", "kopi", "slett", "lukk"})
            EXPECT_FALSE(ctl<QPushButton>(w, b)->isHidden()) << b;
    });
    BrowRapport();
    EXPECT_EQ(script.left(), 0);

    // From the cash-book list, for a user of level 1: no region-wide
    // reports, no system entries, no editing buttons; the caller is
    // forgotten once the list is set up.
    setLevel(QStringLiteral("OLA"), 1);
    rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, QStringLiteral("60"));
    glo().KALLER = QStringLiteral("BrowKassebok");
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
        EXPECT_TRUE(glo().KALLER.trimmed().isEmpty());
        EXPECT_EQ(shown(w), (QStringList{"Dagbok", "Regneark"}));
        EXPECT_EQ(ctl<QSpinBox>(w, "periode")->maximum(), 52) << "a number of periods out of range gives 52";
        for (const char *b : {"ny", "endre", "kopi", "slett", "lukk"})
            EXPECT_TRUE(ctl<QPushButton>(w, b)->isHidden()) << b;
    });
    BrowRapport();
    EXPECT_EQ(script.left(), 0);
}

TEST_F(ReportList, RunsTheEntryOnAPeriodThatExistsWithTheChosenPrinterAndCopies)
{
    QStringList runs;
    Reports::registerBuiltinReport(QStringLiteral("RAPPORT02"), [&] {
        runs << QStringLiteral("%1-%2 %3 x%4 preview %5")
                    .arg(glo().AAR)
                    .arg(glo().PERIODE)
                    .arg(Report::processPrinter().device)
                    .arg(Report::processPrinter().copies)
                    .arg(glo().FORHANDSVISNING);
        return true;
    });
    region->dialogs().expectPrinter(QStringLiteral("Laser 2"), QStringLiteral("Velg skriver"));
    region->dialogs().expectPrinter(QString(), QStringLiteral("Velg skriver"));   // cancelled: unchanged
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
              highlight(w, QStringLiteral("Dagbok"));
              press(w, "skriver");
          })
        .then([&](WindowController &w) { press(w, "skriver"); })
        .then([&](WindowController &w) {
            EXPECT_EQ(glo().PRINTERDEVICE.trimmed(), QStringLiteral("Laser 2"));
            EXPECT_EQ(ctl<QPushButton>(w, "lagRapport")->toolTip(), QStringLiteral("Skriver ut rapport til: Laser 2"));
            ctl<QSpinBox>(w, "kopier")->setValue(3);
            ctl<QCheckBox>(w, "forhandsvisning")->setChecked(true);
            w.post(WindowEvent::Accepted, ctl<QCheckBox>(w, "forhandsvisning"));
            ctl<QSpinBox>(w, "periode")->setValue(7);   // no such period
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(glo().PERIODE, 7);
            EXPECT_EQ(ctl<QLabel>(w, "periodeTekst")->text(), QString());
            press(w, "lagRapport");
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QSpinBox>(w, "periode")->value(), 2) << "the datasett's last period";
            EXPECT_EQ(ctl<QLabel>(w, "periodeTekst")->text(), QStringLiteral("Februar"));
            press(w, "velgPeriode");   // the period list chooses January
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QSpinBox>(w, "periode")->value(), 1);
            EXPECT_EQ(ctl<QLabel>(w, "periodeTekst")->text(), QStringLiteral("Januar"));
            press(w, "lagRapport");   // the list stays open for another run
        });
    QStringList lookups;
    Procedures::setCall(Procedure::BrowPeriode, [&] {
        ThreadContext &ctx = ThreadContext::current();
        Record &p = rec(TableId::Periode);
        lookups << QStringLiteral("%1 %2-%3").arg(ctx.request).arg(p.text(PER::AAR)).arg(p.num(PER::PERIODE));
        p.setNum(PER::PERIODE, 1);
        ctx.response = ThreadContext::RequestCompleted;
    });
    BrowRapport();
    Procedures::resetToDefaults();
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(lookups, QStringList{QStringLiteral("4 2024-2")}) << "asked to select, on the period shown";
    EXPECT_EQ(runs, (QStringList{"2024-2 Laser 2 x3 preview 1", "2024-1 Laser 2 x3 preview 1"}));
    EXPECT_EQ(glo().KOPIER.trimmed(), QStringLiteral("3"));
}

TEST_F(ReportList, ABuiltInEntryIsCopiedUnderANewNameAndChangedOnlyInItsChoices)
{
    region->dialogs().expectMessageContaining(QStringLiteral("duplicate entry"));
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
              highlight(w, QStringLiteral("Dagbok"));
              press(w, "kopi");
          })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            EXPECT_EQ(ctl<QLineEdit>(f, "rapport")->text().trimmed(), QStringLiteral("Dagbok"));
            EXPECT_TRUE(ctl<QLineEdit>(f, "rapport")->isEnabled()) << "a copy gets a name of its own";
            EXPECT_FALSE(ctl<QLineEdit>(f, "rapportnavn")->isEnabled());
            EXPECT_FALSE(ctl<QLineEdit>(f, "rappfile")->isEnabled());
            EXPECT_FALSE(ctl<QCheckBox>(f, "intern")->isEnabled());
            EXPECT_FALSE(ctl<QToolButton>(f, "rapportgenerator")->isEnabled()) << "no designer program set";
            EXPECT_EQ(ctl<QStatusBar>(f, "statuslinje")->currentMessage(), QStringLiteral("Ny post vil bli lagret"));
            press(f, "ok");   // the same name: refused, the form stays
        })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            ctl<QLineEdit>(f, "rapport")->setText(QStringLiteral("Dagbok kopi"));
            f.post(WindowEvent::Accepted, ctl<QLineEdit>(f, "rapport"));
            ctl<QPlainTextEdit>(f, "kommentar")->setPlainText(QStringLiteral("Med forhåndsvisning"));
            press(f, "ok");
        })
        .in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
            EXPECT_TRUE(shown(w).contains(QStringLiteral("Dagbok kopi")));
            highlight(w, QStringLiteral("Dagbok"));
            press(w, "endre");
        })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            EXPECT_FALSE(ctl<QLineEdit>(f, "rapport")->isEnabled()) << "a built-in entry keeps its name";
            EXPECT_FALSE(ctl<QLineEdit>(f, "rappkat")->isEnabled());
            EXPECT_EQ(ctl<QStatusBar>(f, "statuslinje")->currentMessage(), QStringLiteral("Posten vil bli endret"));
            ctl<QCheckBox>(f, "aarValg")->setChecked(true);
            f.post(WindowEvent::Accepted, ctl<QCheckBox>(f, "aarValg"));
            press(f, "ok");
        });
    BrowRapport();
    EXPECT_EQ(script.left(), 0);
    const QStringList rows = stored();
    EXPECT_TRUE(rows.contains(QStringLiteral("Dagbok|RAPPORT02|1101|Dagbok pr. bilagsnummer"))) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.contains(QString::fromUtf8("Dagbok kopi|RAPPORT02|1001|Med forhåndsvisning")))
        << rows.join(u'\n').toStdString();

    // The copy is deleted again: the form shows it, OK deletes.
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
              highlight(w, QStringLiteral("Dagbok kopi"));
              press(w, "slett");
          })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            EXPECT_EQ(ctl<QStatusBar>(f, "statuslinje")->currentMessage(), QStringLiteral("Posten vil bli slettet"));
            press(f, "ok");
        })
        .in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
            EXPECT_FALSE(shown(w).contains(QStringLiteral("Dagbok kopi")));
        });
    BrowRapport();
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(stored().size(), 6);
}

TEST_F(ReportList, ANewEntryOfTheReportWriterWithItsFileAndDesigner)
{
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    glo().RAPPGENFILE = QStringLiteral("/opt/rapport/designer");
    region->dialogs().expectOpenFile(QStringLiteral("/srv/rapporter/kasse.txr"), QStringLiteral("Velg en rapportfile"));
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) { press(w, "ny"); })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            EXPECT_TRUE(ctl<QLineEdit>(f, "rapport")->text().trimmed().isEmpty()) << "a new entry starts empty";
            EXPECT_TRUE(ctl<QLineEdit>(f, "rapportnavn")->isEnabled());
            ctl<QLineEdit>(f, "rapport")->setText(QStringLiteral("Kasseliste"));
            f.post(WindowEvent::Accepted, ctl<QLineEdit>(f, "rapport"));
            ctl<QLineEdit>(f, "rapportnavn")->setText(QStringLiteral("Liste pr. konto"));
            f.post(WindowEvent::Accepted, ctl<QLineEdit>(f, "rapportnavn"));
            press(f, "velgFil");
        })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            EXPECT_EQ(ctl<QLineEdit>(f, "rappfile")->text().trimmed(), QStringLiteral("/srv/rapporter/kasse.txr"));
            press(f, "rapportgenerator");
            press(f, "ok");
        });
    BrowRapport();
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(shell.started, QStringList{QStringLiteral("/opt/rapport/designer /srv/rapporter/kasse.txr")});
    EXPECT_TRUE(stored().contains(QStringLiteral("Kasseliste|Liste pr. konto|0000|")));
    glo().RAPPGENFILE.clear();
}

TEST_F(ReportList, TheCashbookListsPrinterButtonOpensTheListWithoutTheRegionWideReports)
{
    installCatalogueProcedures();
    WindowScript script;
    script.in(QStringLiteral("BrowKassebok"), [](WindowController &w) { press(w, "skrivUt"); })
        .in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
            EXPECT_EQ(shown(w), (QStringList{"Dagbok", "Regneark", "Systemliste"}));
            press(w, "lukk");
        })
        .in(QStringLiteral("BrowKassebok"), [](WindowController &) {});
    {
        BrowKassebok list;
        list.RunWindow();
    }
    Procedures::resetToDefaults();
    EXPECT_EQ(script.left(), 0);
    EXPECT_TRUE(glo().KALLER.trimmed().isEmpty());
}

TEST_F(ReportList, BelowLevelTwoTheFormOnlyShows)
{
    setLevel(QStringLiteral("OLA"), 4);
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
              highlight(w, QStringLiteral("Regneark"));
              setLevel(QStringLiteral("PER"), 1);   // the form asks the level of its own
              press(w, "endre");
          })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            EXPECT_EQ(ctl<QStatusBar>(f, "statuslinje")->currentMessage(), QStringLiteral("Kun lesetilgang!"));
            EXPECT_TRUE(ctl<QLineEdit>(f, "rapport")->isReadOnly());
            EXPECT_FALSE(ctl<QPushButton>(f, "ok")->isEnabled());
            EXPECT_FALSE(ctl<QPushButton>(f, "velgFil")->isEnabled());
            EXPECT_TRUE(ctl<QPushButton>(f, "avbryt")->isEnabled());
            press(f, "avbryt");
        });
    BrowRapport();
    EXPECT_EQ(script.left(), 0);
}

TEST_F(ReportList, WithoutAnyPeriodTheListClosesAtOnce)
{
    {
        auto t = TestSupport::direct(TableId::Periode);
        t->set(PER::PERIODE_KEY, false);
        for (t->next(); !err(); t->next())
            t->remove();
        ThreadContext::current().clearError();
    }
    region->dialogs().expectMessage(
        QStringLiteral("Ingen perioder er registrert!|Registrer den 1. perioden i Tabell perioder."));
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [](WindowController &) { ADD_FAILURE() << "the list opened"; });
    BrowRapport();
    EXPECT_EQ(script.left(), 1);
}

// PV_SCREENSHOT_DIR names a directory (under Xvfb, or offscreen): writes
// rapporter.png and rapport.png there.
TEST_F(ReportList, Screenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    WindowScript script;
    script.in(QStringLiteral("BrowRapport"), [&](WindowController &w) {
              w.window()->resize(820, 520);
              w.window()->show();
              highlight(w, QStringLiteral("Dagbok"));
              settle();
              EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/rapporter.png")));
              press(w, "endre");
          })
        .in(QStringLiteral("FormRapport"), [&](WindowController &f) {
            f.window()->show();
            settle();
            EXPECT_TRUE(f.window()->grab().save(out + QStringLiteral("/rapport.png")));
            press(f, "avbryt");
        });
    BrowRapport();
}
}
