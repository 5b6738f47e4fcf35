#pragma once
// The region, datasett and codes the master-data windows are tried on:
// shared by the suites of those windows.
#include "app/globals.h"
#include "app/help.h"
#include "app/procedures.h"
#include "app/programstart.h"
#include "app/windowbase.h"
#include "app/windowdatasett.h"
#include "cashbook/formkassebok.h"
#include "cashbook/posting.h"
#include "data/tablenames.h"
#include "masterdata/masterdataprocs.h"
#include "masterdata/masterlistwindow.h"
#include "masterdata/sdvimport.h"
#include "masterdata/standardpostingwindows.h"
#include "platform/window/inimanager.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace MasterWindowsTest {
using TestSupport::addRow;
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;
using TestSupport::type;
using TestSupport::RegionContext;
using TestSupport::WindowScript;

inline BrowseManager &listOf(WindowController &w) { return *ctl<BrowseManager>(w, "liste"); }

// The codes of a list as shown, in order.
inline QStringList shown(WindowController &w)
{
    BrowseManager &l = listOf(w);
    QStringList out;
    for (int r = 0; r < l.browseModel().rowCount(); ++r)
        out << l.browseModel().index(r, 0).data().toString();
    return out;
}

// A region with one datasett "KASSE1" (cash account 1900/100), a few codes
// in each list, and the users L1 and L3 with levels 1 and 3 everywhere
// (SYSTEM has level 4).
class MasterWindows : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (TestSupport::serverMissing(GetParam()))
            GTEST_SKIP() << "no PostgreSQL server for this run";
        ASSERT_TRUE(m_dir.enter());
        resetGlobals();
        TableNames::reset();
        installDictionary();
        Procedures::resetToDefaults();
        installMasterdataProcedures();
        IniManager::global().init(m_dir.filePath(QStringLiteral("vinduer.ini")));
        region = std::make_unique<RegionContext>(TestSupport::kindOf(GetParam()), QStringLiteral("T1"));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        glo().IDENT = QStringLiteral("SYSTEM");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("arkiv")));

        WindowDatasett::reset();
        Record d(&tableDef(TableId::Datasett));
        d.setText(DAT::DATASETT, QStringLiteral("KASSE1"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
        d.setText(DAT::ARKIVKATALOG, m_dir.filePath(QStringLiteral("arkiv")));
        WindowDatasett::setCurrent(d);
        rec(TableId::Innstillinger).setText(INN::ARKIVKATALOG, QStringLiteral("/felles/arkiv "));

        const std::tuple<MasterList, const char *, const char *> codes[] = {
            {MasterList::Hovedbokkonto, "1900", "Kasse"},      {MasterList::Hovedbokkonto, "1920", "Bank"},
            {MasterList::Hovedbokkonto, "6800", "Kontorrekvisita"}, {MasterList::Koststed, "100", "Administrasjon"},
            {MasterList::Koststed, "200", "Drift"},            {MasterList::Prosjekt, "P1", "Prosjekt en"},
            {MasterList::Formaal, "01", "Formål en"},          {MasterList::Kappost, "K1", "Kappost en"},
        };
        for (const auto &[list, code, text] : codes)
            addRow(masterList(list).table, [&, list = list](Record &r) {
                r.setText(masterList(list).codeField, QString::fromUtf8(code));
                r.setText(masterList(list).textField, QString::fromUtf8(text));
            });
        for (int level : {1, 3})
            addRow(TableId::Rettigheter, [&](Record &r) {
                r.setText(RET::IDENT, QStringLiteral("L%1").arg(level));
                r.setText(RET::TABELL, QStringLiteral("Alle"));
                r.setNum(RET::KLASSE, level);
            });
    }

    void TearDown() override
    {
        if (region && region->ok()) {
            for (int i = 0; i < TableCount; ++i) {
                if (TableId(i) != TableId::Formats) {
                    EXPECT_EQ(fm(TableId(i)).openCount(), 0) << "left open: " << tableLabel(TableId(i)).toStdString();
                }
            }
        }
        Procedures::resetToDefaults();
        WindowDatasett::reset();
        region.reset();
        IniManager::global().kill();
        TableNames::reset();
        resetGlobals();
        m_dir.leave();
    }

    // "name|konto|koststed|prosjekt|formaal|tekst" of every standard posting.
    QStringList templates()
    {
        auto t = direct(TableId::Standardposteringer);
        QStringList out;
        t->set(S_P::STANDARDPOSTERINGER_KEY, false);
        for (t->next(); !err(); t->next()) {
            QStringList f;
            for (int i = S_P::BESKRIVELSE; i <= S_P::TEKST; ++i)
                f << t->rec().text(i);
            out << f.join(QLatin1Char('|'));
        }
        ThreadContext::current().clearError();
        return out;
    }
    void addTemplate(const char *name, const char *konto, const char *koststed, const char *tekst = "")
    {
        addRow(TableId::Standardposteringer, [&](Record &r) {
            r.setText(S_P::BESKRIVELSE, QString::fromUtf8(name));
            r.setText(S_P::HOVEDBOKKONTO, QString::fromUtf8(konto));
            r.setText(S_P::KOSTSTED, QString::fromUtf8(koststed));
            r.setText(S_P::TEKST, QString::fromUtf8(tekst));
        });
    }
    int run(MasterList list, int request = 0)
    {
        ThreadContext::current().request = quint8(request);
        return runMasterList(list);
    }
    // The entry form on a new posting of period 2024-3, as the cash-book
    // list's "&Ny" starts it.
    int newPosting()
    {
        addRow(TableId::Periode, [](Record &r) {
            r.setText(PER::AAR, QStringLiteral("2024"));
            r.setNum(PER::PERIODE, 3);
            r.setText(PER::TEKST, QStringLiteral("Mars 2024"));
        });
        rm(TableId::Kassebok).open();
        Record &p = rec(TableId::Periode);
        p.clear();
        p.setText(PER::AAR, QStringLiteral("2024"));
        p.setNum(PER::PERIODE, 3);
        EXPECT_EQ(fm(TableId::Periode).tryFetch(PER::PERIODE_KEY), Level::Benign);
        EXPECT_TRUE(PrimeNewPosting(QStringLiteral("2024"), 3, false, WindowDatasett::ofWindow()));
        ThreadContext::current().request = ThreadContext::InsertRecord;
        const int response = FormKasseBok();
        rm(TableId::Kassebok).close();
        return response;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString writeFile(const QString &name, const QByteArray &content) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
    ScriptedDialogs &dialogs() { return region->dialogs(); }

    std::unique_ptr<RegionContext> region;
    TestSupport::CurrentTempDir m_dir;
};
} // namespace MasterWindowsTest
