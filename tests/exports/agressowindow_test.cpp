// The export window over a real region (SQLite), driven without an event
// loop; message boxes, file dialogs and the desktop are scripted.
#include "app/globals.h"
#include "app/shellfiles.h"
#include "exports/agressowindow.h"
#include "platform/threadcontext.h"
#include "platform/window/inimanager.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::press;

class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        installDictionary();
        region = std::make_unique<TestSupport::RegionContext>(TestSupport::FreshDatabase::Kind::Sqlite,
                                                              QStringLiteral("GL"));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        Table settings(tableDef(TableId::Innstillinger));
        ASSERT_TRUE(settings.create());
        Record &inn = rec(TableId::Innstillinger);
        inn.clear();
        inn.setText(INN::REGION_NR, QStringLiteral("7"));
        inn.setText(INN::BILAGSART, QStringLiteral("KB"));
        inn.setText(INN::ARKIVKATALOG, arkiv());
        inn.setText(INN::TEKST + 2, QStringLiteral("Mars"));
        inn.setText(INN::TEKST + 3, QStringLiteral("April"));
        IniManager::global().init(dir.filePath(QStringLiteral("vinduer.ini")));

        addDatasett("Grünerløkka", "GL");
        addDatasett("Bergen", "BG");   // no tables: kept unmarked in the runs below
        for (int periode : {3, 4}) {
            Table t(tableDef(TableId::Periode));
            t.setNameSource(&TableNames::sqlName(TableId::Periode));
            t.open();
            t.rec().clear();
            t.rec().setText(PER::AAR, QStringLiteral("2026"));
            t.rec().setNum(PER::PERIODE, periode);
            t.rec().setNum(PER::LOCK, 1);
            t.add();
            ASSERT_EQ(err(), 0);
        }
        Table k(tableDef(TableId::Kassebok));
        k.setNameSource(&TableNames::sqlName(TableId::Kassebok));
        k.open();
        k.rec().clear();
        k.rec().setText(K_B::AAR, QStringLiteral("2026"));
        k.rec().setNum(K_B::PERIODE, 4);
        k.rec().setNum(K_B::BILAGSNR, 1);
        k.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6550"));
        k.rec().setText(K_B::TEKST, QStringLiteral("Kaffe"));
        k.rec().setMoney(K_B::DEBET, Money::fromOre(4500));
        k.add();
        ASSERT_EQ(err(), 0);

        glo().AAR = QStringLiteral("2026");
        glo().PERIODE = 3;
        glo().AGRESSOFILE.clear();
        glo().AGRESSOHEADING = 0;
    }
    void TearDown() override
    {
        region.reset();
        IniManager::global().kill();
        glo().AAR.clear();
        glo().PERIODE = 0;
        glo().AGRESSOFILE.clear();
        glo().AGRESSOHEADING = 0;
        QDir::setCurrent(old);
    }

    void addDatasett(const char *name, const char *prefix)
    {
        Table t(tableDef(TableId::Datasett));
        t.open();
        t.rec().clear();
        t.rec().setText(DAT::DATASETT, QString::fromUtf8(name));
        t.rec().setText(DAT::DATAFILE, QString::fromUtf8(prefix));
        t.rec().setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        t.add();
        ASSERT_EQ(err(), 0);
    }

    QString arkiv() const { return dir.filePath(QStringLiteral("arkiv")); }

    int run()
    {
        std::unique_ptr<WindowController> w = makeEksportAgreso();
        return w->RunWindow();
    }

    QTemporaryDir dir;
    QString old;
    std::unique_ptr<TestSupport::RegionContext> region;
};

TEST_F(ExportWindow, PeriodFileNameMarksAndARun)
{
    QDir().mkpath(arkiv());
    TestSupport::WindowScript script;
    script.in(QStringLiteral("EksportAgreso"), [&](WindowController &w) {
              EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), arkiv() + QStringLiteral("/7 REG03.d"));
              EXPECT_EQ(ctl<QLineEdit>(w, "periodetekst")->text(), QStringLiteral("Mars"));
              EXPECT_EQ(ctl<QLineEdit>(w, "bilagsart")->text(), QStringLiteral("KB"));
              QTreeWidget *list = ctl<QTreeWidget>(w, "datasettliste");
              ASSERT_EQ(list->topLevelItemCount(), 2);
              EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Bergen"));
              EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
              // A typed name stays while the period stays.
              ctl<QLineEdit>(w, "eksportfil")->setText(dir.filePath(QStringLiteral("egen.d")));
              w.post(WindowEvent::Accepted, ctl<QLineEdit>(w, "eksportfil"));
          })
        .then([&](WindowController &w) {
            w.post(WindowEvent::GainFocus);
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), dir.filePath(QStringLiteral("egen.d")));
            // Another period: the proposed name and text of that period.
            ctl<QSpinBox>(w, "periode")->setValue(4);
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(glo().PERIODE, 4);
            EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), arkiv() + QStringLiteral("/7 REG04.d"));
            EXPECT_EQ(ctl<QLineEdit>(w, "periodetekst")->text(), QStringLiteral("April"));
            press(w, "blankAlle");
        })
        .then([&](WindowController &w) {
            QTreeWidget *list = ctl<QTreeWidget>(w, "datasettliste");
            EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
            EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
            list->topLevelItem(1)->setCheckState(0, Qt::Checked);   // Grünerløkka alone
            ctl<QCheckBox>(w, "kolonneoverskrifter")->setChecked(true);
            press(w, "opprett");
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QLabel>(w, "melding1")->text(), QStringLiteral("Ferdig!  1 datasett skrevet"));
            EXPECT_EQ(ctl<QLabel>(w, "melding2")->text(), QStringLiteral("  1 bilag skrevet"));
            press(w, "lukk");
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(script.left(), 0);

    QFile f(arkiv() + QStringLiteral("/7 REG04.d"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 3 * 821) << "heading, one posting, the cash line";
    EXPECT_EQ(glo().AGRESSOHEADING, 1) << "the choice stays for the next window";
    EXPECT_TRUE(IniManager::global().read(QStringLiteral("EksportAgreso")).has_value()) << "placement stored";
}

TEST_F(ExportWindow, FileDialogAndTheTwoDesktopButtons)
{
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    const QString chosen = dir.filePath(QStringLiteral("valgt.txt"));
    region->dialogs().expectSaveFile(chosen, QStringLiteral("Velg eksportfile"));
    region->dialogs().expectSaveFile(QString(), QStringLiteral("Velg eksportfile"));
    region->dialogs().expectMessage(QStringLiteral("Det må angis en eksportfile!"));
    TestSupport::WindowScript script;
    script.in(QStringLiteral("EksportAgreso"), [&](WindowController &w) { press(w, "velgFil"); })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), chosen);
            press(w, "apneFil");
            press(w, "arkivkatalog");
        })
        .then([&](WindowController &w) {
            press(w, "velgFil");   // cancelled: no file name
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), QString());
            press(w, "opprett");
        })
        .then([&](WindowController &w) { press(w, "lukk"); });
    run();
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(shell.opened, (QStringList{chosen, arkiv()}));
}

// The only datasett marked has a voucher number not saved in the period
// (a reservation left behind): the run writes nothing, so no file is put
// in place (the earlier one of that name stays byte for byte, nothing
// hidden is left beside it), the period is not stamped, and the window's
// lines say that nothing was written and why.
TEST_F(ExportWindow, AnExportWhoseEveryDatasettIsRefusedLeavesTheEarlierFileAndSaysWhy)
{
    QDir().mkpath(arkiv());
    const QString target = arkiv() + QStringLiteral("/7 REG04.d");
    const QByteArray earlier("forrige eksport\r\n");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    TestSupport::addRow(TableId::Kassebok, [](Record &r) {
        r.setText(K_B::AAR, QStringLiteral("2026"));
        r.setNum(K_B::PERIODE, 4);
        r.setNum(K_B::BILAGSNR, 2);   // no account, no amounts: never saved
    });
    region->dialogs().expectMessage(
        QStringLiteral("Fila: ") + target + QStringLiteral(" finnes fra før!|Ønsker du å overskrive denne?"),
        QStringLiteral("&Ja"), QStringLiteral("Advarsel!"));
    region->dialogs().expectMessage(QStringLiteral("Datasett: Grünerløkka|Periode 2026- 4 har et bilag som ikke er "
                                                   "lagret (bilagsnummer 2)!|Datasettet er ikke eksportert."));
    TestSupport::WindowScript script;
    script.in(QStringLiteral("EksportAgreso"), [&](WindowController &w) {
              QSpinBox *periode = ctl<QSpinBox>(w, "periode");
              periode->setFocus();
              QTest::keyClick(periode, Qt::Key_Up);
          })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), target);
            ctl<QTreeWidget>(w, "datasettliste")->topLevelItem(0)->setCheckState(0, Qt::Unchecked);   // Bergen
            press(w, "opprett");
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QLabel>(w, "melding1")->text(), QStringLiteral("Ingen datasett skrevet! Eksportfila er ikke laget."));
            EXPECT_EQ(ctl<QLabel>(w, "melding2")->text(),
                      QStringLiteral("Ikke eksportert: Grünerløkka (bilagsnummer 2 er ikke lagret)"));
            press(w, "lukk");
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(region->dialogs().pending(), 0);

    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    EXPECT_EQ(QDir(arkiv()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("7 REG04.d")});
    Table p(tableDef(TableId::Periode));
    const QString periods = TableNames::nameFor(TableId::Periode, QStringLiteral("GL"));
    p.setNameSource(&periods);
    p.open();
    p.rec().clear();
    p.rec().setText(PER::AAR, QStringLiteral("2026"));
    p.rec().setNum(PER::PERIODE, 4);
    p.get(PER::PERIODE_KEY);
    ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    EXPECT_EQ(p.rec().num(PER::EKSPORTERT), 0) << "not stamped as exported";
}

// The period runs from 1 to 52: the arrow keys stop at both ends, and a
// window opened without a period shows and exports period 1.
TEST_F(ExportWindow, PeriodSpinRunsFromOneToFiftyTwo)
{
    glo().PERIODE = 0;
    TestSupport::WindowScript script;
    script.in(QStringLiteral("EksportAgreso"), [&](WindowController &w) {
              QSpinBox *periode = ctl<QSpinBox>(w, "periode");
              EXPECT_EQ(periode->text(), QStringLiteral("1"));
              EXPECT_EQ(glo().PERIODE, 1);
              EXPECT_EQ(ctl<QLineEdit>(w, "eksportfil")->text(), arkiv() + QStringLiteral("/7 REG01.d"));
              periode->setFocus();
              QTest::keyClick(periode, Qt::Key_Down);
          })
        .then([&](WindowController &w) {
            QSpinBox *periode = ctl<QSpinBox>(w, "periode");
            EXPECT_EQ(periode->text(), QStringLiteral("1"));
            EXPECT_EQ(glo().PERIODE, 1);
            QTest::keyClick(periode, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(periode, QStringLiteral("52"));
            QTest::keyClick(periode, Qt::Key_Up);
        })
        .then([&](WindowController &w) {
            EXPECT_EQ(ctl<QSpinBox>(w, "periode")->text(), QStringLiteral("52"));
            EXPECT_EQ(glo().PERIODE, 52);
            press(w, "lukk");
        });
    run();
    EXPECT_EQ(script.left(), 0);
}
}
