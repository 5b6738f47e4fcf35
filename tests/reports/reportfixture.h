#pragma once
#include "app/globals.h"
#include "platform/daydate.h"
#include "platform/report/screens.h"
#include "reports/reports.h"
#include "support/regiondb.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A region with one datasett ("Nord" in region "Vest"), the user OLA, and
// the year 2024 with period 5 current; scripted dialogs and report screens.
namespace ReportTest {

using ::err;

struct Posting {
    int periode = 5;
    int bilagsnr = 0;
    const char *konto = "";
    qint64 debet = 0;
    qint64 kredit = 0;
    qint64 saldo = 0;
    int lock = 0;
    const char *tekst = "";
};

class Region {
public:
    explicit Region(TestSupport::FreshDatabase::Kind kind)
        : region(kind)
    {
        if (!region.ok())
            return;
        resetGlobals();
        Report::processPrinter() = {};
        glo().IDENT = QStringLiteral("OLA");
        glo().AAR = QStringLiteral("2024");
        glo().PERIODE = 5;
        glo().TEMP_KATALOG = temp.path();
        glo().STARTKATALOG = QStringLiteral("/srv/kasse");
        Record &dat = sharedTable(TableId::Datasett).rec();
        dat.clear();
        dat.setText(DAT::DATASETT, QStringLiteral("Nord"));
        dat.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("19000000"));
        dat.setText(DAT::KASSE_KOSTSTED, QStringLiteral("4711000"));
        dat.setText(DAT::KASSE_PROSJEKT, QStringLiteral("00000"));
        dat.setText(DAT::KASSE_FORMAAL, QStringLiteral("100"));
        Record &inn = sharedTable(TableId::Innstillinger).rec();
        inn.clear();
        inn.setText(INN::BESKRIVELSE, QStringLiteral("Vest"));
        inn.setText(INN::FELLESKATALOG, QStringLiteral("/srv/felles"));
        region.open(TableId::Kassebok);
        region.open(TableId::Periode);
        region.open(TableId::Telleliste);
        region.open(TableId::Saksbehandler);
        Table &sbh = tbl(TableId::Saksbehandler);
        sbh.rec().clear();
        sbh.rec().setText(SBH::IDENT, QStringLiteral("OLA"));
        sbh.rec().setText(SBH::NAVN, QStringLiteral("Ola Nordmann Åsli"));
        sbh.add();
        EXPECT_EQ(err(), 0);
        sbh.rec().clear();
    }
    ~Region()
    {
        Reports::clearBuiltinReports();
        Report::processPrinter() = {};
    }

    bool ok() const { return region.ok(); }

    void addPeriod(int periode, qint64 inn, qint64 utg, const QString &tekst)
    {
        Table &t = tbl(TableId::Periode);
        t.rec().clear();
        t.rec().setText(PER::AAR, QStringLiteral("2024"));
        t.rec().setNum(PER::PERIODE, periode);
        t.rec().setText(PER::TEKST, tekst);
        t.rec().setMoney(PER::INNG_SALDO, Money::fromOre(inn));
        t.rec().setMoney(PER::UTG_SALDO, Money::fromOre(utg));
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    void add(const Posting &p)
    {
        Table &t = tbl(TableId::Kassebok);
        Record &r = t.rec();
        r.clear();
        r.setText(K_B::AAR, QStringLiteral("2024"));
        r.setNum(K_B::PERIODE, p.periode);
        r.setNum(K_B::BILAGSNR, p.bilagsnr);
        r.setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(p.konto));
        r.setText(K_B::KOSTSTED, QStringLiteral("4711000"));
        r.setText(K_B::PROSJEKT, QStringLiteral("12345"));
        r.setText(K_B::FORMAAL, QStringLiteral("100"));
        r.setNum(K_B::DATO, DayDate::fromDate(QDate(2024, 5, std::min(28, std::max(1, p.bilagsnr)))));
        r.setText(K_B::TEKST, QString::fromUtf8(p.tekst));
        r.setMoney(K_B::DEBET, Money::fromOre(p.debet));
        r.setMoney(K_B::KREDIT, Money::fromOre(p.kredit));
        r.setMoney(K_B::DEBET_KASSE, Money::fromOre(p.kredit));
        r.setMoney(K_B::KREDIT_KASSE, Money::fromOre(p.debet));
        r.setMoney(K_B::SALDO, Money::fromOre(p.saldo));
        r.setText(K_B::KASSE_HOVEDBOKKONTO, QStringLiteral("19000000"));
        r.setText(K_B::KASSE_KOSTSTED, QStringLiteral("4711000"));
        r.setNum(K_B::LOCK, p.lock);
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }

    // Puts a catalogue entry into the context's Rapport buffer.
    static void entry(const QString &name, bool builtin, const QString &file = QString())
    {
        Record &r = rec(TableId::Rapport);
        r.clear();
        r.setText(RAP::RAPPORTNAVN, name);
        r.setNum(RAP::INTERN, builtin ? 1 : 0);
        r.setText(RAP::RAPPFILE, file);
    }

    ScriptedDialogs &dialogs() { return region.dialogs(); }

    TestSupport::RegionContext region;
    QTemporaryDir temp;
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope{screens};
};

// A fresh Region on the database the parameter names ("sqlite" or
// "postgres", see PV_ON_BOTH_DATABASES), skipped where no PostgreSQL server
// is given. A test fixture's own SetUp() calls this one first and returns
// when it skipped or failed; TearDown() checks that every message box went
// as scripted.
class RegionOnBothDatabases : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        fx = std::make_unique<Region>(TestSupport::kindOf(GetParam()));
        ASSERT_TRUE(fx->ok()) << fx->region.error().toStdString();
    }
    void TearDown() override
    {
        if (fx) {
            EXPECT_TRUE(fx->dialogs().failures().isEmpty()) << fx->dialogs().failures().join("; ").toStdString();
        }
        fx.reset();
    }
    // SetUp() skipped the test or failed: the fixture's SetUp() stops.
    bool notSetUp() const { return IsSkipped() || HasFatalFailure(); }

    std::unique_ptr<Region> fx;
};

}
