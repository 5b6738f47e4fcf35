// The count-list form: its sums, its states and its saves, driven without an
// event loop on SQLite and PostgreSQL; message boxes are scripted.
#include "dirregion.h"
#include "app/globals.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "platform/report/screens.h"
#include "periods/countlist.h"
#include "periods/periodprocs.h"
#include "platform/daydate.h"
#include "platform/window/inimanager.h"
#include "reports/reports.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::press;
using TestSupport::WindowScript;

Money kr(qint64 ore) { return Money::fromOre(ore); }

TEST(CountList, AmountsAndTotalFollowTheCounts)
{
    Record t(&tableDef(TableId::Telleliste));
    t.setNum(TEL::KR_1000, 2);
    t.setNum(TEL::KR_05, 3);
    t.setNum(TEL::KR_20, -4);              // a negative count counts as none
    t.setMoney(TEL::KR_20_BELOP, kr(999)); // a stale amount is computed again
    t.setNum(TEL::UREG_BILAG, 7);          // counts of vouchers and currency do not enter the total
    t.setMoney(TEL::UREG_BILAG_BELOP, kr(15000));
    t.setNum(TEL::UTENLANDSK_VALUTA, 2);
    CountList::compute(t);
    EXPECT_EQ(t.money(TEL::KR_1000_BELOP), kr(200000));
    EXPECT_EQ(t.money(TEL::KR_05_BELOP), kr(150));
    EXPECT_EQ(t.num(TEL::KR_20), 0);
    EXPECT_EQ(t.money(TEL::KR_20_BELOP), kr(0));
    EXPECT_EQ(t.money(TEL::SUM_TELLELISTE), kr(215150));

    // every denomination at its largest count: exact, no overflow
    Record full(&tableDef(TableId::Telleliste));
    qint64 expected = 0;
    for (const CountList::Denomination &d : CountList::denominations()) {
        full.setNum(d.count, 32767);
        expected += 32767 * d.pieceOre;
    }
    full.setMoney(TEL::UTENLANDSK_VALUTA_BELOP, kr(-100));
    EXPECT_TRUE(CountList::compute(full));
    EXPECT_EQ(full.money(TEL::SUM_TELLELISTE), kr(expected - 100));

    // free amounts whose total no amount field holds: refused, no stale total
    full.setMoney(TEL::UREG_BILAG_BELOP, Money::fromOre(Money::MaxOre));
    full.setMoney(TEL::UTENLANDSK_VALUTA_BELOP, Money::fromOre(Money::MaxOre));
    EXPECT_FALSE(CountList::compute(full));
    EXPECT_EQ(full.money(TEL::SUM_TELLELISTE), kr(0));
}

class CountListForm : public DirRegionTest {
protected:
    void SetUp() override
    {
        DirRegionTest::SetUp();   // the report catalogue and window placements live in its directory
        if (IsSkipped() || HasFatalFailure())
            return;
        IniManager::global().init(dir.filePath(QStringLiteral("vinduer.ini")));
        region->open(TableId::Telleliste);
        Record d = testDatasett();
        d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("4711"));
        WindowDatasett::setCurrent(d);
        ThreadContext::current().rights = 4;
        glo().RAPPORT_TELLELISTE = QStringLiteral("Telleliste");
        glo().FORHANDSVISNING = 0;
        printed.clear();
        // The report printer and copies of the settings; the process printer
        // as another report run left it.
        glo().PRINTERDEVICE = QStringLiteral("Rapportskriver");
        glo().KOPIER = QStringLiteral("2");
        Report::processPrinter() = {QStringLiteral("Forrige"), 7};
        Reports::registerBuiltinReport(QStringLiteral("RAPPORT12"), [this] {
            // what the report would read: the stored row, not the form's buffer
            auto t = TestSupport::direct(TableId::Telleliste);
            t->rec().clear();
            t->rec().setText(TEL::AAR, glo().AAR);
            t->rec().setNum(TEL::PERIODE, glo().PERIODE);
            t->get(TEL::TELLELISTE_KEY);
            printed << QStringLiteral("%1-%2 preview %3 sum %4 on %5 x%6")
                           .arg(glo().AAR)
                           .arg(glo().PERIODE)
                           .arg(glo().FORHANDSVISNING)
                           .arg(err() ? QStringLiteral("none") : t->rec().money(TEL::SUM_TELLELISTE).format())
                           .arg(Report::processPrinter().device)
                           .arg(Report::processPrinter().copies);
            ThreadContext::current().clearError();
            return true;
        });
    }
    void TearDown() override
    {
        Reports::registerBuiltinReport(QStringLiteral("RAPPORT12"), {});
        IniManager::global().kill();
        DirRegionTest::TearDown();
    }

    void addReportEntry()
    {
        Table rap(tableDef(TableId::Rapport));
        ASSERT_TRUE(rap.create());
        rap.open();
        rap.rec().clear();
        rap.rec().setText(RAP::RAPPORT, QStringLiteral("Telleliste"));
        rap.rec().setText(RAP::RAPPORTNAVN, QStringLiteral("RAPPORT12"));
        rap.rec().setNum(RAP::INTERN, 1);
        rap.add();
        ASSERT_EQ(err(), 0);
        rap.close();
    }
    void storeCountList(qint16 kr100, bool locked)
    {
        auto t = TestSupport::direct(TableId::Telleliste);
        t->rec().clear();
        t->rec().setText(TEL::AAR, QStringLiteral("2016"));
        t->rec().setNum(TEL::PERIODE, 3);
        t->rec().setNum(TEL::KR_100, kr100);
        t->rec().setMoney(TEL::KR_100_BELOP, kr(kr100 * 10000));
        t->rec().setMoney(TEL::SUM_TELLELISTE, kr(kr100 * 10000));
        t->rec().setNum(TEL::LOCK, locked ? 1 : 0);
        t->add();
        ASSERT_EQ(err(), 0);
    }
    // Runs the form as the cash-book list does: insert on a cleared buffer
    // with the year and period, change on the row read.
    int runForm(bool insert)
    {
        Record &r = rec(TableId::Telleliste);
        r.clear();
        r.setText(TEL::AAR, QStringLiteral("2016"));
        r.setNum(TEL::PERIODE, 3);
        if (!insert) {
            tbl(TableId::Telleliste).get(TEL::TELLELISTE_KEY);
            EXPECT_EQ(err(), 0);
        }
        ThreadContext::current().request = insert ? ThreadContext::InsertRecord : ThreadContext::ChangeRecord;
        Skjema_telleliste();
        return ThreadContext::current().response;
    }
    // The stored rows of the period: none, or the row's total and 100-kroner count.
    QStringList stored()
    {
        auto t = TestSupport::direct(TableId::Telleliste);
        QStringList out;
        for (t->set(TEL::TELLELISTE_KEY, false), t->next(); !err(); t->next())
            out << QStringLiteral("%1-%2 sum %3 kr100 %4 kasse %5")
                       .arg(t->rec().text(TEL::AAR).trimmed())
                       .arg(t->rec().num(TEL::PERIODE))
                       .arg(t->rec().money(TEL::SUM_TELLELISTE).format())
                       .arg(t->rec().num(TEL::KR_100))
                       .arg(t->rec().text(TEL::KASSE_NR).trimmed());
        ThreadContext::current().clearError();
        return out;
    }

    QStringList printed;
};

TEST_P(CountListForm, NewCountListSumsAsTypedAndOkStoresIt)
{
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        EXPECT_EQ(w.window()->windowTitle(), QStringLiteral("Skjema telleliste"));
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Ny post vil bli lagret"));
        EXPECT_EQ(ctl<QLineEdit>(w, "kasseNr")->text(), QStringLiteral("4711")) << "the datasett's cash cost centre";
        EXPECT_EQ(ctl<QLabel>(w, "overskrift")->text(), QStringLiteral("2016 - 3"));
        EXPECT_EQ(ctl<QLabel>(w, "datasett")->text(), QStringLiteral("Testkasse"));
        ctl<QSpinBox>(w, "kr1000")->setValue(2);
        ctl<QSpinBox>(w, "kr05")->setValue(3);
        ctl<QSpinBox>(w, "kr100")->setValue(1);
        ctl<QLineEdit>(w, "uregBilagBelop")->setText(QStringLiteral("150"));
        w.post(WindowEvent::Accepted, ctl<QLineEdit>(w, "uregBilagBelop"));
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "kr1000Belop")->text(), QStringLiteral("2.000,00"));
        EXPECT_EQ(ctl<QLabel>(w, "kr05Belop")->text(), QStringLiteral("1,50"));
        EXPECT_EQ(ctl<QLabel>(w, "kr500Belop")->text(), QString()) << "blank when 0";
        EXPECT_EQ(ctl<QLabel>(w, "sumTelleliste")->text(), QStringLiteral("2.251,50"));
        // the arrows take the count down: the total follows at once
        ctl<QSpinBox>(w, "kr100")->stepDown();
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "sumTelleliste")->text(), QStringLiteral("2.151,50"));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(true), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 2.151,50 kr100 0 kasse 4711")});
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
}

// A minus typed into a count: the count becomes 0 and the amounts and the
// total follow, in every count of the form.
TEST_P(CountListForm, ATypedNegativeCountBecomesZero)
{
    static const char *const counts[] = {"kr1000", "kr500", "kr200", "kr100", "kr50", "kr20",
                                         "kr10",   "kr5",   "kr1",   "kr05",  "uregBilag", "utenlandskValuta"};
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        for (const char *name : counts) {
            QSpinBox *spin = ctl<QSpinBox>(w, name);
            spin->setFocus();
            QTest::keyClicks(spin, QStringLiteral("-4"));
            QTest::keyClick(spin, Qt::Key_Tab);
        }
    });
    run.then([](WindowController &w) {
        QSpinBox *kr100 = ctl<QSpinBox>(w, "kr100");
        EXPECT_EQ(kr100->text(), QString());
        kr100->setFocus();
        QTest::keyClicks(kr100, QStringLiteral("3"));
        QTest::keyClick(kr100, Qt::Key_Tab);
    });
    run.then([](WindowController &w) {
        for (const char *name : counts) {
            EXPECT_EQ(ctl<QSpinBox>(w, name)->value(), name == std::string("kr100") ? 3 : 0) << name;
            EXPECT_EQ(ctl<QSpinBox>(w, name)->text(), name == std::string("kr100") ? QStringLiteral("3") : QString())
                << name << ": blank when 0";
        }
        EXPECT_EQ(ctl<QLabel>(w, "kr1000Belop")->text(), QString());
        EXPECT_EQ(ctl<QLabel>(w, "sumTelleliste")->text(), QStringLiteral("300,00"));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(true), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 300,00 kr100 3 kasse 4711")});
    auto t = TestSupport::direct(TableId::Telleliste);
    t->rec().setText(TEL::AAR, QStringLiteral("2016"));
    t->rec().setNum(TEL::PERIODE, 3);
    t->get(TEL::TELLELISTE_KEY);
    EXPECT_EQ(t->rec().num(TEL::KR_1000), 0);
    EXPECT_EQ(t->rec().num(TEL::UREG_BILAG), 0);
}

// A save the table refuses is told with the table's text, and the form stays
// open with what was typed, so the user can correct it or give up.
TEST_P(CountListForm, AFailedSaveKeepsTheFormOpenWithTheTypedCounts)
{
    storeCountList(5, false);   // another station saved the period's count list meanwhile
    region->dialogs().expectMessageContaining(QStringLiteral("Feil ved forsøk på å lagre ny post!|Feil: "));
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        ctl<QSpinBox>(w, "kr1000")->setValue(4);
        press(w, "ok");
    });
    run.then([](WindowController &w) {
        EXPECT_FALSE(w.closing()) << "the form stays open";
        EXPECT_EQ(ctl<QSpinBox>(w, "kr1000")->value(), 4);
        EXPECT_EQ(ctl<QLabel>(w, "sumTelleliste")->text(), QStringLiteral("4.000,00"));
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(true), ThreadContext::RequestCancelled) << "the closing that called it stops";
    EXPECT_EQ(run.left(), 0);
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 500,00 kr100 5 kasse ")});
}

TEST_P(CountListForm, ChangeWritesTheRowBack)
{
    storeCountList(5, false);
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Posten vil bli endret"));
        EXPECT_EQ(ctl<QLineEdit>(w, "kasseNr")->text(), QString()) << "a change keeps the stored cash number";
        EXPECT_EQ(ctl<QLabel>(w, "sumTelleliste")->text(), QStringLiteral("500,00"));
        ctl<QSpinBox>(w, "kr100")->setValue(7);
        ctl<QLineEdit>(w, "fraDato")->setText(QStringLiteral("1.3.16"));
        press(w, "ok");
    });
    EXPECT_EQ(runForm(false), ThreadContext::RequestCompleted);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 700,00 kr100 7 kasse ")});
    auto t = TestSupport::direct(TableId::Telleliste);
    t->rec().setText(TEL::AAR, QStringLiteral("2016"));
    t->rec().setNum(TEL::PERIODE, 3);
    t->get(TEL::TELLELISTE_KEY);
    EXPECT_EQ(t->rec().num(TEL::FRA_DATO), DayDate::fromDate(QDate(2016, 3, 1)));
}

// A locked count list can only be looked at and printed; a user below
// level 2 only looks.
TEST_P(CountListForm, LockedAndReadOnlyStates)
{
    addReportEntry();
    storeCountList(5, true);
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Posten er låst!"));
        EXPECT_FALSE(ctl<QPushButton>(w, "ok")->isEnabled());
        EXPECT_TRUE(ctl<QSpinBox>(w, "kr100")->isReadOnly());
        EXPECT_TRUE(ctl<QLineEdit>(w, "uregBilagBelop")->isReadOnly());
        EXPECT_TRUE(ctl<QLineEdit>(w, "kasseNr")->isReadOnly());
        ctl<QSpinBox>(w, "kr100")->setValue(9);   // a read-only spin set from code: nothing follows
        press(w, "ok");
        press(w, "skrivUt");
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Posten er låst!"));
        press(w, "avbryt");
    });
    EXPECT_EQ(runForm(false), ThreadContext::RequestCancelled);
    EXPECT_EQ(printed, QStringList{QStringLiteral("2016-3 preview 1 sum 500,00 on Rapportskriver x2")}) << "printed, not saved";
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 500,00 kr100 5 kasse ")});

    ThreadContext::current().rights = 1;
    printed.clear();
    WindowScript readOnly;
    readOnly.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Kun lesetilgang!"));
        EXPECT_FALSE(ctl<QPushButton>(w, "ok")->isEnabled());
        EXPECT_TRUE(ctl<QSpinBox>(w, "kr1000")->isReadOnly());
        press(w, "skrivUt");   // prints, without a save the user may not make
    });
    EXPECT_EQ(runForm(true), ThreadContext::RequestCancelled);
    EXPECT_EQ(printed, QStringList{QStringLiteral("2016-3 preview 1 sum 500,00 on Rapportskriver x2")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 500,00 kr100 5 kasse ")});
}

// Printing saves a new count list first; the form then goes on as a change
// of that row. OK afterwards stores the values at OK in the same row;
// cancelling keeps the printed row but answers cancelled.
TEST_P(CountListForm, PrintSavesFirstAndTheFormGoesOnAsAChange)
{
    addReportEntry();
    glo().AAR = QStringLiteral("2015");
    glo().PERIODE = 12;
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        ctl<QSpinBox>(w, "kr100")->setValue(2);
        press(w, "skrivUt");
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(ctl<QLabel>(w, "melding")->text(), QStringLiteral("Posten vil bli endret"));
        ctl<QSpinBox>(w, "kr100")->setValue(3);
        press(w, "ok");
    });
    EXPECT_EQ(runForm(true), ThreadContext::RequestCompleted);
    EXPECT_EQ(printed, QStringList{QStringLiteral("2016-3 preview 1 sum 200,00 on Rapportskriver x2")});
    EXPECT_EQ(glo().FORHANDSVISNING, 0) << "the preview setting is given back";
    EXPECT_EQ(Report::processPrinter().device, QStringLiteral("Forrige")) << "the process printer is given back";
    EXPECT_EQ(glo().AAR, QStringLiteral("2016")) << "the count list's year and period stay";
    EXPECT_EQ(glo().PERIODE, 3);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 300,00 kr100 3 kasse 4711")});
}

TEST_P(CountListForm, PrintThenCancelKeepsTheRowAndAnswersCancelled)
{
    // no catalogue entry: the save has happened, nothing is printed
    region->dialogs().expectMessage(QStringLiteral("Rapport for telleliste ikke definert!"));
    WindowScript run;
    run.in(QStringLiteral("Skjema_telleliste"), [](WindowController &w) {
        ctl<QSpinBox>(w, "kr100")->setValue(2);
        press(w, "skrivUt");
    });
    run.then([](WindowController &w) { press(w, "avbryt"); });
    EXPECT_EQ(runForm(true), ThreadContext::RequestCancelled);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("2016-3 sum 200,00 kr100 2 kasse 4711")});
}

PV_ON_BOTH_DATABASES(CountListForm);
}
