// The reserved number of a form being typed into, through the real windows
// of two stations (each a process of its own): station 1 presses "&Ny" in
// the cash-book list and types 7790/1000//100, Tekst, Debet 5 into the
// entry form; station 2 presses "Sett filter" in its list, highlights the
// new row and presses "&Slette"; then station 1 presses OK. The row is not
// shown as "(ikke lagret)" on station 2, its "&Slette" says the number is
// being registered and deletes nothing, and station 1's posting is saved
// under its number.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/windowdatasett.h"
#include "cashbook/browkassebok.h"
#include "cashbook/postingwrite.h"
#include "data/tablenames.h"
#include "platform/window/inimanager.h"
#include "stationperiod.h"
#include "support/regiondb.h"
#include "support/scripteddialogs.h"
#include "support/windowscript.h"
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

namespace {
using StationPeriod::Aar;
using TestSupport::ctl;
using TestSupport::press;

// Keys typed into an entry, then the entry left.
void typeKeys(WindowController &w, const char *field, const QString &text)
{
    QWidget *e = ctl(w, field);
    QTest::keyClicks(e, text);
    w.post(WindowEvent::Accepted, e);
    w.processPending();
}

class StationWindows : public StationPeriod::StationsTest {
protected:
    void SetUp() override
    {
        StationsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TestSupport::addCodes({
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "7790", "Konto 7790"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "1900", "Konto 1900"},
            {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, "1000", "Konto 1000"},
            {TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, "100", "Konto 100"},
        });
        if (HasFatalFailure())
            return;
        ThreadContext::current().session().reset();
    }

    std::unique_ptr<QProcess> start(const QString &role)
    {
        return startStation(QStringLiteral("StationWindow.Run"), QStringLiteral("PV_WIN_"),
                            {{QStringLiteral("PV_WIN_ROLE"), role}});
    }
};

TEST_P(StationWindows, DeletingARowAnotherStationIsTypingIntoIsRefusedAndItsOkSaves)
{
    std::unique_ptr<QProcess> station1 = start(QStringLiteral("type"));
    ASSERT_TRUE(TestSupport::fileAppeared(m_dir.filePath(QStringLiteral("typed")),
                                          QStringLiteral("station 1's sign that it typed its posting"), station1.get()));

    std::unique_ptr<QProcess> station2 = start(QStringLiteral("delete"));
    ASSERT_TRUE(TestSupport::processEnded(*station2, QStringLiteral("station 2 trying to delete number 7")));
    const QString seen = QString::fromUtf8(station2->readAll());
    EXPECT_EQ(station2->exitCode(), 0) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("row 7 shows \"\""))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("message: Advarsel!: Bilag nr. 7 registreres nå i et annet vindu eller på en "
                                             "annen stasjon!|Det kan ikke endres eller slettes før det er lagret.")))
        << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("rows after 7"))) << seen.toStdString();

    QFile go(m_dir.filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(TestSupport::processEnded(*station1, QStringLiteral("station 1 saving its posting")));
    const QString typed = QString::fromUtf8(station1->readAll());
    EXPECT_EQ(station1->exitCode(), 0) << typed.toStdString();
    EXPECT_FALSE(typed.contains(QStringLiteral("message:"))) << typed.toStdString();
    EXPECT_TRUE(typed.contains(QStringLiteral("rows after 7"))) << typed.toStdString();

    ThreadContext::current().session().reset();
    bool balancesRight = false;
    const QStringList now = StationPeriod::periodState(&balancesRight);
    EXPECT_EQ(now.size(), 7);
    EXPECT_EQ(now.value(6), QStringLiteral("7:Tekst:0"));
    EXPECT_TRUE(balancesRight);
    ThreadContext::current().session().reset();
}

PV_ON_BOTH_DATABASES(StationWindows);

// A station of StationWindows: the cash-book list (and its entry form) of
// a user of level 4 on datasett T1; does nothing unless started so.
TEST(StationWindow, Run)
{
    const QString role = qEnvironmentVariable("PV_WIN_ROLE");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a station process";
    const QDir dir(qEnvironmentVariable("PV_WIN_DIR"));
    QTemporaryDir own;
    ASSERT_TRUE(QDir::setCurrent(own.path()));
    resetGlobals();
    TableNames::reset();
    installDictionary();
    Procedures::resetToDefaults();
    IniManager::global().init(own.filePath(QStringLiteral("vinduer.ini")));
    TestSupport::PrintingDialogs dialogs;
    {
        TestSupport::WorkerRegion region(QStringLiteral("PV_WIN_"), dialogs);
        installPostingWriter();
        glo().IDENT = QStringLiteral("SYSTEM");
        WindowDatasett::reset();
        Record d(&tableDef(TableId::Datasett));
        d.clear();
        d.setText(DAT::DATASETT, QStringLiteral("KASSE1"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        d.setText(DAT::K_U_HOVEDBOKKONTO, QStringLiteral("7790"));
        d.setText(DAT::DOKUMENTKATALOG, own.path());
        d.setText(DAT::ARKIVKATALOG, own.path());
        WindowDatasett::setCurrent(d);

        const auto rowsAfter = [](WindowController &w) {
            BrowseModel &m = static_cast<BrowKassebok &>(w).postingList()->browseModel();
            std::cout << "rows after " << m.rows() << std::endl;
        };
        TestSupport::WindowScript script;
        if (role == QLatin1String("type")) {
            script.in(QStringLiteral("BrowKassebok"), [](WindowController &w) { press(w, "ny"); })
                .in(QStringLiteral("FormKasseBok"),
                    [&](WindowController &w) {
                        typeKeys(w, "hovedbokkonto", QStringLiteral("7790"));
                        typeKeys(w, "koststed", QStringLiteral("1000"));
                        typeKeys(w, "formaal", QStringLiteral("100"));
                        QTest::keyClicks(ctl(w, "tekst"), QStringLiteral("Tekst"));
                        typeKeys(w, "debet", QStringLiteral("5"));
                        QFile typed(dir.filePath(QStringLiteral("typed")));
                        ASSERT_TRUE(typed.open(QIODevice::WriteOnly));
                        typed.close();
                        ASSERT_TRUE(TestSupport::fileAppeared(dir.filePath(QStringLiteral("go")),
                                                              QStringLiteral("the test's sign to press OK"), nullptr, 30000));
                        press(w, "ok");
                    })
                .in(QStringLiteral("BrowKassebok"), [&](WindowController &w) {
                    rowsAfter(w);
                    press(w, "lukk");
                });
        } else {
            script.in(QStringLiteral("BrowKassebok"), [](WindowController &w) { press(w, "settFilter"); })
                .in(QStringLiteral("BrowKassebok"),
                    [](WindowController &w) {
                        BrowseManager *list = static_cast<BrowKassebok &>(w).postingList();
                        BrowseModel &m = list->browseModel();
                        for (int i = 0; i < m.rows(); ++i)
                            if (m.row(i).rec.num(K_B::BILAGSNR) == 7) {
                                list->setCurrentIndex(m.index(i, 0));
                                std::cout << "row 7 shows \"" << m.data(m.index(i, 9)).toString().toStdString()
                                          << "\"" << std::endl;
                            }
                        press(w, "slette");
                    })
                .in(QStringLiteral("BrowKassebok"), [&](WindowController &w) {
                    rowsAfter(w);
                    press(w, "lukk");
                });
        }
        ThreadContext::current().request = 0;
        BrowKassebok list;
        EXPECT_EQ(list.RunWindow(), ThreadContext::RequestCompleted);
        EXPECT_EQ(script.left(), 0);
        WindowDatasett::reset();
    }
    IniManager::global().kill();
}
} // namespace
