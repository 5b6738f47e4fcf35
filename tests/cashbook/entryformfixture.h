#pragma once
// What the entry form's tests share: a region with one datasett, its codes,
// a locked and an open period and users of each rights level; the form
// called as the list calls it; a recording desktop; the driver's steps.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/shellfiles.h"
#include "app/windowbase.h"
#include "app/windowdatasett.h"
#include "cashbook/attachmentflow.h"
#include "cashbook/browkassebok.h"
#include "cashbook/cashbookcalls.h"
#include "cashbook/entryrules.h"
#include "cashbook/formkassebok.h"
#include "reports/reports.h"
#include "cashbook/posting.h"
#include "data/tablenames.h"
#include "periods/periodbalance.h"
#include "platform/daydate.h"
#include "platform/errormanager.h"
#include "platform/table/tableerror.h"
#include "platform/window/inimanager.h"
#include "platform/window/qtdialogs.h"
#include "support/regiondb.h"
#include "entryscript.h"
#include "support/windowscript.h"
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <gtest/gtest.h>

// One namespace for every file of the suite: the fixture is one class.
namespace EntryForm {
using TestSupport::FreshDatabase;
using TestSupport::RegionContext;

// --- driving windows ----------------------------------------------------------------------

using TestSupport::addRow;
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;
using TestSupport::type;

inline void dropOn(WindowController &w, QObject *target, const QString &path)
{
    WindowEvent ev(WindowEvent::Drop, target);
    ev.text = path;
    w.post(ev);
}

inline QString message(WindowController &w) { return static_cast<ProgramWindow &>(w).actionMessage(); }
inline QString text(WindowController &w, const char *name) { return ctl<QLineEdit>(w, name)->text(); }
inline bool enabled(WindowController &w, const char *name) { return ctl(w, name)->isEnabled(); }

// The desktop, as far as the program hands it files and directories.
class RecordingShell : public Shell {
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url.toLocalFile();
        return true;
    }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return true;
    }
    int execute(const QString &, const QStringList &, const QByteArray &) override { return 0; }
    QStringList opened;
    QStringList started;
};

inline const QString SaveRecordText = QStringLiteral("Do you want to save the changes to this record?");
inline const QString Advarsel = QStringLiteral("Advarsel!");

// --- the fixture ------------------------------------------------------------------------------

// A region with one datasett: cash account 1900/100, expense ledger account
// 6800, balance ledger account 1579, ordinary account 6300; period 2024-2
// locked, 2024-3 open with an incoming balance of 1 000,00. The user SYSTEM
// has level 4; L1, L2 and L3 have levels 1 to 3 for "Kassebok".
class CashbookForms : public ::testing::Test {
protected:
    void SetUp() override { start(FreshDatabase::Kind::Sqlite); }

    void start(FreshDatabase::Kind kind)
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        resetGlobals();
        TableNames::reset();
        installDictionary();
        Procedures::resetToDefaults();
        IniManager::global().init(m_dir.filePath(QStringLiteral("vinduer.ini")));
        region = std::make_unique<RegionContext>(kind, QStringLiteral("T1"));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        m_shell = std::make_unique<ShellScope>(shell);
        setDateChooser({});
        CashbookCalls::setSkrivRapport({});

        for (const char *sub : {"dok", "arkiv", "tmpdok", "Bilag"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(sub)));
        glo().IDENT = QStringLiteral("SYSTEM");
        glo().TEMP_KATALOG_DOKUMENTER = path("tmpdok");
        glo().KAPPOST = QStringLiteral("K1");

        WindowDatasett::reset();
        Record d(&tableDef(TableId::Datasett));
        d.clear();
        d.setText(DAT::DATASETT, QStringLiteral("KASSE1"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
        d.setText(DAT::K_U_HOVEDBOKKONTO, QStringLiteral("6800"));
        d.setText(DAT::K_B_HOVEDBOKKONTO, QStringLiteral("1579"));
        d.setText(DAT::DOKUMENTKATALOG, path("dok"));
        d.setText(DAT::ARKIVKATALOG, path("arkiv"));
        WindowDatasett::setCurrent(d);

        TestSupport::addCodes({
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "1900", "Kasse"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "6300", "Leie lokaler"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "6800", "Kontorrekvisita"},
            {TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, "1579", "Mellomregning"},
            {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, "100", "Administrasjon"},
            {TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, "200", "Drift"},
            {TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST, "P1", "Prosjekt en"},
            {TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, "01", "Formål en"},
            {TableId::Kappost, KAP::KAPPOST, KAP::TEKST, "K1", "Kappost en"},
        });
        for (const auto &[periode, lock] : {std::pair{2, 1}, std::pair{3, 0}})
            addRow(TableId::Periode, [&](Record &r) {
                r.setText(PER::AAR, QStringLiteral("2024"));
                r.setNum(PER::PERIODE, periode);
                r.setText(PER::TEKST, QStringLiteral("Periode %1").arg(periode));
                r.setMoney(PER::INNG_SALDO, Money::fromOre(100000));
                r.setNum(PER::LOCK, lock);
            });
        for (int level : {1, 2, 3})
            addRow(TableId::Rettigheter, [&](Record &r) {
                r.setText(RET::IDENT, QStringLiteral("L%1").arg(level));
                r.setText(RET::TABELL, QStringLiteral("Kassebok"));
                r.setNum(RET::KLASSE, level);
            });
    }

    void TearDown() override
    {
        m_shell.reset();
        setDateChooser({});
        CashbookCalls::setSkrivRapport({});
        Procedures::resetToDefaults();
        WindowDatasett::reset();
        region.reset();
        IniManager::global().kill();
        TableNames::reset();
        resetGlobals();
        QDir::setCurrent(m_old);
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QString writeFile(const char *name, const QByteArray &content) const
    {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return p;
    }
    ScriptedDialogs &dialogs() { return region->dialogs(); }

    // The postings of a period as stored, in voucher order, with their
    // stored copies loaded when asked.
    std::vector<Record> stored(int periode = 3, bool withCopies = false)
    {
        auto t = direct(TableId::Kassebok);
        t->rec().clear(Mark::Low);
        t->rec().setText(K_B::AAR, QStringLiteral("2024"));
        t->rec().setNum(K_B::PERIODE, periode);
        t->set(K_B::KASSEBOK_KEY2);
        std::vector<Record> out;
        for (;;) {
            t->next();
            if (ThreadContext::current().hasError() || t->rec().num(K_B::PERIODE) != periode)
                break;
            if (withCopies)
                t->loadBlob(K_B::VEDLEGG);
            out.push_back(t->rec());
        }
        ThreadContext::current().clearError();
        return out;
    }
    // A stored posting, as the form would have saved it.
    void addPosting(int periode, int nr, const char *konto, qint64 debetOre, const QByteArray &copy = QByteArray(),
                    const QString &filnavn = QString())
    {
        addRow(TableId::Kassebok, [&](Record &r) {
            r.setText(K_B::AAR, QStringLiteral("2024"));
            r.setNum(K_B::PERIODE, periode);
            r.setNum(K_B::BILAGSNR, nr);
            r.setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(konto));
            r.setText(K_B::KOSTSTED, QStringLiteral("100"));
            r.setText(K_B::FORMAAL, QStringLiteral("01"));
            r.setText(K_B::TEKST, QStringLiteral("Bilag %1").arg(nr));
            r.setMoney(K_B::DEBET, Money::fromOre(debetOre));
            r.setMoney(K_B::KREDIT_KASSE, Money::fromOre(debetOre));
            r.setText(K_B::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
            r.setText(K_B::KASSE_KOSTSTED, QStringLiteral("100"));
            r.setNum(K_B::LOCK, periode == 2 ? 1 : 0);
            r.setText(K_B::FILNAVN_DOKUMENT, filnavn.isEmpty() && !copy.isEmpty()
                                                 ? QStringLiteral("Vedlegg 2024-%1-%2.pdf").arg(periode).arg(nr)
                                                 : filnavn);
            if (!copy.isEmpty())
                r.setBlob(K_B::VEDLEGG, copy);
        });
    }

    // The caller's side of a direct call of the form: the Kassebok table
    // and its related tables open, the Periode buffer on the period.
    class Caller {
    public:
        Caller(int periode)
        {
            rm(TableId::Kassebok).open();
            Record &p = rec(TableId::Periode);
            p.clear();
            p.setText(PER::AAR, QStringLiteral("2024"));
            p.setNum(PER::PERIODE, periode);
            EXPECT_EQ(fm(TableId::Periode).tryFetch(PER::PERIODE_KEY), Level::Benign);
        }
        ~Caller() { rm(TableId::Kassebok).close(); }
    };

    // The form on a new posting of the period, as "&Ny" starts it.
    int newPosting(int periode = 3)
    {
        Caller caller(periode);
        const bool locked = rec(TableId::Periode).num(PER::LOCK) != 0;
        EXPECT_TRUE(PrimeNewPosting(QStringLiteral("2024"), periode, locked, WindowDatasett::ofWindow()));
        ThreadContext::current().request = ThreadContext::InsertRecord;
        return FormKasseBok();
    }
    // The form on a stored posting.
    int onPosting(int request, int periode, int nr)
    {
        Caller caller(periode);
        Record &k = rec(TableId::Kassebok);
        k.clear();
        k.setText(K_B::AAR, QStringLiteral("2024"));
        k.setNum(K_B::BILAGSNR, nr);
        EXPECT_EQ(fm(TableId::Kassebok).tryFetch(K_B::KASSEBOK_KEY3), Level::Benign);
        EXPECT_EQ(k.num(K_B::PERIODE), periode);
        ThreadContext::current().request = quint8(request);
        return FormKasseBok();
    }
    int runList()
    {
        ThreadContext::current().request = 0;
        BrowKassebok list;
        return list.RunWindow();
    }

    std::unique_ptr<RegionContext> region;
    RecordingShell shell;

private:
    QTemporaryDir m_dir;
    QString m_old;
    std::unique_ptr<ShellScope> m_shell;
};

// The usual accounts of an ordinary posting, typed.
inline void typeAccounts(WindowController &w, const char *konto = "6300")
{
    type(w, "hovedbokkonto", QString::fromLatin1(konto));
    type(w, "koststed", QStringLiteral("100"));
    type(w, "formaal", QStringLiteral("01"));
}

inline BrowseManager &postingList(WindowController &w) { return *static_cast<BrowKassebok &>(w).postingList(); }
inline void highlight(WindowController &w, int row)
{
    BrowseManager &list = postingList(w);
    list.setCurrentIndex(list.browseModel().index(row, 0));
}

} // namespace EntryForm

using namespace EntryForm;
