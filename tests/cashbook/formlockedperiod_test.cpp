// The road a user takes into a period that another station closes while
// the entry form is open: "&Ny" in the cash-book list on the open period,
// the posting typed, the period closed elsewhere, then OK. The save is
// refused with "Perioden er låst!", nothing lands in the closed period, and
// "Avbryt" gives the reserved number back. On SQLite and PostgreSQL.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/windowbase.h"
#include "app/windowdatasett.h"
#include "cashbook/browkassebok.h"
#include "cashbook/cashbookcalls.h"
#include "cashbook/postingwrite.h"
#include "entryscript.h"
#include "data/tablenames.h"
#include "platform/window/inimanager.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using EntryForm::Script;
using TestSupport::ctl;
using TestSupport::press;
using TestSupport::type;

class FormOnAPeriodClosedMeanwhile : public TestSupport::RegionTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        resetGlobals();
        Procedures::resetToDefaults();
        IniManager::global().init(m_dir.filePath(QStringLiteral("vinduer.ini")));
        RegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CashbookCalls::setSkrivRapport({});
        glo().IDENT = QStringLiteral("SYSTEM");
        glo().KAPPOST = QStringLiteral("K1");
        Record d(&tableDef(TableId::Datasett));
        d.setText(DAT::DATASETT, QStringLiteral("KASSE1"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
        d.setText(DAT::K_U_HOVEDBOKKONTO, QStringLiteral("6800"));
        d.setText(DAT::DOKUMENTKATALOG, m_dir.path());
        d.setText(DAT::ARKIVKATALOG, m_dir.path());
        WindowDatasett::setCurrent(d);
        TestSupport::addCodes({
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "6800", "Kode 6800"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "1900", "Kode 1900"},
            {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, "100", "Kode 100"},
            {TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, "01", "Kode 01"},
            {TableId::Kappost, KAP::KAPPOST, KAP::TEKST, "K1", "Kode K1"},
        });
        if (HasFatalFailure())
            return;
        auto per = TestSupport::direct(TableId::Periode);
        per->rec().clear();
        per->rec().setText(PER::AAR, QStringLiteral("2024"));
        per->rec().setNum(PER::PERIODE, 3);
        per->rec().setText(PER::TEKST, QStringLiteral("Mars"));
        per->rec().setMoney(PER::INNG_SALDO, Money::fromOre(100000));
        per->add();
        ASSERT_EQ(err(), 0);
    }
    void TearDown() override
    {
        CashbookCalls::setSkrivRapport({});
        Procedures::resetToDefaults();
        WindowDatasett::reset();
        RegionTest::TearDown();
        IniManager::global().kill();
        resetGlobals();
        QDir::setCurrent(m_old);
    }

    // Another station, on a connection of its own, closes period 3.
    static void closedByAnotherStation()
    {
        ThreadContext other(7);
        ContextScope scope(other);
        DictionaryStart(other);
        auto per = TestSupport::direct(TableId::Periode);
        per->rec().setText(PER::AAR, QStringLiteral("2024"));
        per->rec().setNum(PER::PERIODE, 3);
        per->get(PER::PERIODE_KEY);
        ASSERT_EQ(err(), 0);
        per->rec().setNum(PER::LOCK, 1);
        per->put();
        ASSERT_EQ(err(), 0);
        per->close();
        DictionaryKill(other);
    }

    QTemporaryDir m_dir;
    QString m_old;
};

TEST_P(FormOnAPeriodClosedMeanwhile, OkIsRefusedAndAvbrytGivesTheNumberBack)
{
    Script run;
    run.list([](WindowController &w) { press(w, "ny"); })
        .form([](WindowController &w) {
            EXPECT_EQ(static_cast<ProgramWindow &>(w).actionMessage(), QStringLiteral("Ny post vil bli lagret"));
            type(w, "hovedbokkonto", QStringLiteral("6800"));
            type(w, "koststed", QStringLiteral("100"));
            type(w, "formaal", QStringLiteral("01"));
            type(w, "debet", QStringLiteral("150"));
            closedByAnotherStation();
            press(w, "ok");
        })
        .form([](WindowController &w) {
            EXPECT_FALSE(w.closing()) << "the form stays open with what was typed";
            const QLineEdit *debet = ctl<QLineEdit>(w, "debet");
            ASSERT_TRUE(debet);
            EXPECT_EQ(debet->text(), QStringLiteral("150,00"));
            press(w, "avbryt");
        })
        .list([](WindowController &w) { press(w, "lukk"); });
    region->dialogs()
        .expectMessage(QStringLiteral("Perioden er låst!"), 1, QStringLiteral("Advarsel!"))
        .expectMessage(QStringLiteral("Do you want to save the changes to this record?"), QStringLiteral("No"),
                       QStringLiteral("Save Record"));
    ThreadContext::current().request = 0;
    BrowKassebok list;
    list.RunWindow();
    EXPECT_EQ(run.left(), 0);
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join(u'\n').toStdString();
    EXPECT_EQ(TestSupport::direct(TableId::Kassebok)->count(), 0)
        << "nothing saved into the closed period, and no reserving row left";
}

PV_ON_BOTH_DATABASES(FormOnAPeriodClosedMeanwhile);
} // namespace
