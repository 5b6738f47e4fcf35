#pragma once
// The cash-book list over a real region database (SQLite), driven without an
// event loop: a test driver acts on the window whenever it waits for events,
// the entry form is a scripted procedure, and the message boxes and the
// desktop are scripted too. Shared by the suites of the list.
#include "app/globals.h"
#include "app/procedures.h"
#include "app/programstart.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "cashbook/browkassebok.h"
#include "cashbook/cashbookprocs.h"
#include "cashbook/listlogic.h"
#include "cashbook/listtotals.h"
#include "cashbook/periodnav.h"
#include "cashbook/posting.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QScrollBar>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <deque>
#include "periods/periodbalance.h"
#include <gtest/gtest.h>

namespace CashbookListTest {
using TestSupport::RegionContext;


inline const QString NoPeriods = QStringLiteral("Ingen perioder er registrert!|Registrer den 1. perioden i Tabell perioder.");

// The steps of a run, one per call of the driver (the window has taken
// every event it was given and waits for more).
class Driver {
public:
    using Step = std::function<void(BrowKassebok &)>;
    Driver()
    {
        WindowController::setTestDriver([this](WindowController &w) {
            ++calls;
            if (m_steps.empty()) {
                // nothing more: "Lukk", as a user closes the list
                if (m_closed)
                    return false;
                m_closed = true;
                w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("lukk")));
                return true;
            }
            Step s = std::move(m_steps.front());
            m_steps.pop_front();
            s(static_cast<BrowKassebok &>(w));
            return true;
        });
    }
    ~Driver() { WindowController::setTestDriver({}); }
    Driver &then(Step s)
    {
        m_steps.push_back(std::move(s));
        return *this;
    }
    int left() const { return int(m_steps.size()); }
    int calls = 0;

private:
    std::deque<Step> m_steps;
    bool m_closed = false;
};

using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::RecordingShell;
using TestSupport::press;

// A key as the user presses it on a control (it goes up to the window when
// the control leaves it alone).
inline void key(QWidget *control, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(control, &press);
}

// The frame's window area, as the program shows it, in a main window:
// the windows started on contexts of their own open in it (the test sets
// WindowController::setMdiArea(nullptr) again at its end).
inline QMdiArea *showWindowArea(QMainWindow &frame)
{
    auto *area = new QMdiArea;
    frame.setCentralWidget(area);
    frame.resize(1600, 1000);
    frame.show();
    WindowController::setMdiArea(area);
    return area;
}

// The entry form, scripted: it records what it was given and acts on the
// Kassebok buffer as the real form would.
struct FakeForm {
    struct Call {
        int request = 0;
        Record buffer;
        bool reserved = false;
        bool draSlipp = false;
    };
    using Act = std::function<int(int request, Record &buffer)>;
    std::vector<Call> calls;
    std::deque<Act> acts;   // one per call; none left: cancel

    void run()
    {
        ThreadContext &ctx = ThreadContext::current();
        const int request = ctx.request;
        ctx.request = 0;
        Record &r = rec(TableId::Kassebok);
        calls.push_back(Call{request, r, fm(TableId::Kassebok).reserved(), cashbookState().draSlipp});
        int response = ThreadContext::RequestCancelled;
        if (!acts.empty()) {
            Act act = std::move(acts.front());
            acts.pop_front();
            response = act(request, r);
        }
        if (response != ThreadContext::RequestCompleted && request == ThreadContext::InsertRecord)
            rm(TableId::Kassebok).cancelAutoInc();
        ctx.response = quint8(response);
    }
};

inline int saveForm(int request, Record &r)
{
    syncCashAmounts(r);
    int rc = Level::Failed;
    if (request == ThreadContext::InsertRecord)
        rc = rm(TableId::Kassebok).insert();
    else if (request == ThreadContext::ChangeRecord)
        rc = rm(TableId::Kassebok).update(true);
    else if (request == ThreadContext::DeleteRecord)
        rc = rm(TableId::Kassebok).deleteRecord(false, true);
    return rc == Level::Benign ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled;
}

struct Posting {
    Posting(int periode, int bilag, const QString &tekst, qint64 debet = 0, qint64 kredit = 0,
            const QString &konto = QStringLiteral("6800"), const QString &filnavn = QString(),
            const QByteArray &vedlegg = QByteArray(), const QString &aar = QStringLiteral("2024"))
        : periode(periode), bilag(bilag), tekst(tekst), debet(debet), kredit(kredit), konto(konto), filnavn(filnavn),
          vedlegg(vedlegg), aar(aar)
    {
    }
    int periode;
    int bilag;
    QString tekst;
    qint64 debet;    // øre
    qint64 kredit;
    QString konto;
    QString filnavn;
    QByteArray vedlegg;
    QString aar;
};

class CashbookList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));   // the list formats go here
        installDictionary();
        outer = ThreadContext::currentOrNull();
        region = std::make_unique<RegionContext>(databaseKind(), QStringLiteral("T1"));
        ASSERT_TRUE(region->ok()) << region->error().toStdString();
        // the datasett the windows work with
        Record d(&tableDef(TableId::Datasett));
        d.setText(DAT::DATASETT, QStringLiteral("Testkasse"));
        d.setText(DAT::DATAFILE, QStringLiteral("T1"));
        d.setText(DAT::KASSE_HOVEDBOKKONTO, QStringLiteral("1900"));
        d.setText(DAT::KASSE_KOSTSTED, QStringLiteral("100"));
        d.setText(DAT::ARKIVKATALOG, m_dir.filePath(QStringLiteral("arkiv")));
        d.setText(DAT::DOKUMENTKATALOG, m_dir.filePath(QStringLiteral("dokumenter")));
        WindowDatasett::setCurrent(d);
        SettTabellnavn(d);
        rec(TableId::Innstillinger).clear();
        rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, QStringLiteral("12"));
        glo().IDENT = QStringLiteral("SYSTEM");   // rights level 4
        glo().FILTER.clear();
        glo().FILTER_SAMMENDRAG.clear();
        glo().AUTO_NY_POST = 0;
        glo().TEMP_KATALOG_DOKUMENTER = m_dir.filePath(QStringLiteral("temp"));
        QDir().mkpath(glo().TEMP_KATALOG_DOKUMENTER);
        cashbookState() = CashbookState();
    }
    void TearDown() override
    {
        region.reset();
        WindowDatasett::reset();
        glo().IDENT.clear();
        glo().AAR.clear();
        glo().PERIODE = 0;
        glo().FILTER.clear();
        glo().FILTER_SAMMENDRAG.clear();
        glo().AUTO_NY_POST = 0;
        QDir::setCurrent(m_old);
    }

    // The database the list works on: SQLite, unless a suite run on the
    // server as well says otherwise.
    virtual TestSupport::FreshDatabase::Kind databaseKind() const { return TestSupport::FreshDatabase::Kind::Sqlite; }

    void addPeriod(const QString &aar, int periode, qint64 inngOre = 0, bool locked = false)
    {
        auto t = direct(TableId::Periode);
        t->rec().clear();
        t->rec().setText(PER::AAR, aar);
        t->rec().setNum(PER::PERIODE, periode);
        t->rec().setText(PER::TEKST, QStringLiteral("Periode %1-%2").arg(aar).arg(periode));
        t->rec().setMoney(PER::INNG_SALDO, Money::fromOre(inngOre));
        t->rec().setNum(PER::LOCK, locked ? 1 : 0);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    void addPosting(const Posting &p)
    {
        auto t = direct(TableId::Kassebok);
        Record &r = t->rec();
        r.clear();
        r.setText(K_B::AAR, p.aar);
        r.setNum(K_B::PERIODE, p.periode);
        r.setNum(K_B::BILAGSNR, p.bilag);
        r.setText(K_B::HOVEDBOKKONTO, p.konto);
        r.setText(K_B::KOSTSTED, QStringLiteral("100"));
        r.setText(K_B::FORMAAL, QStringLiteral("01"));
        r.setText(K_B::TEKST, p.tekst);
        r.setNum(K_B::DATO, DayDate::fromDate(QDate(2024, 1, 5)));
        r.setMoney(K_B::DEBET, Money::fromOre(p.debet));
        r.setMoney(K_B::KREDIT, Money::fromOre(p.kredit));
        syncCashAmounts(r);
        r.setText(K_B::FILNAVN_DOKUMENT, p.filnavn);
        if (!p.vedlegg.isEmpty())
            r.setBlob(K_B::VEDLEGG, p.vedlegg);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    // "number:text" of a period's postings in voucher order.
    QStringList period(const QString &aar, int periode, int field = K_B::TEKST)
    {
        auto t = direct(TableId::Kassebok);
        QStringList out;
        t->rec().clear(Mark::Low);
        t->rec().setText(K_B::AAR, aar);
        t->rec().setNum(K_B::PERIODE, periode);
        t->set(K_B::KASSEBOK_KEY2);
        for (t->next(); !err() && t->rec().num(K_B::PERIODE) == periode && t->rec().text(K_B::AAR) == aar; t->next()) {
            const QString value = field == K_B::SALDO ? t->rec().money(field).format(false, false) : t->rec().text(field);
            out << QStringLiteral("%1:%2").arg(t->rec().num(K_B::BILAGSNR)).arg(value);
        }
        return out;
    }
    void setRights(const QString &ident, int level)
    {
        auto t = direct(TableId::Rettigheter);
        t->rec().clear();
        t->rec().setText(RET::IDENT, ident);
        t->rec().setText(RET::TABELL, QStringLiteral("Kassebok"));
        t->rec().setNum(RET::KLASSE, level);
        t->add();
        ASSERT_EQ(err(), 0);
        glo().IDENT = ident;
    }

    // Runs the list with the scripted form; answers its response.
    int run()
    {
        BrowKassebok w;
        w.setCalled(BrowKassebok::EntryForm, [this] { form.run(); });
        w.setPeriodClosing([this](const QString &aar, int periode) {
            closings << QStringLiteral("%1-%2").arg(aar).arg(periode);
            return closing ? closing() : 0;
        });
        return w.RunWindow();
    }

    // The texts of the posting list's rows (K_B:TEKST).
    static QStringList shownTexts(BrowKassebok &w)
    {
        QStringList out;
        BrowseModel &m = w.postingList()->browseModel();
        for (int i = 0; i < m.rows(); ++i)
            out << m.row(i).rec.text(K_B::TEKST);
        return out;
    }
    static void highlight(BrowKassebok &w, int bilagsnr)
    {
        BrowseModel &m = w.postingList()->browseModel();
        for (int i = 0; i < m.rows(); ++i)
            if (m.row(i).rec.num(K_B::BILAGSNR) == bilagsnr) {
                w.postingList()->setCurrentIndex(m.index(i, 1));
                return;
            }
        ADD_FAILURE() << "no row " << bilagsnr;
    }
    static QString shownPeriod() { return QStringLiteral("%1-%2").arg(glo().AAR).arg(glo().PERIODE); }

    QTemporaryDir m_dir;
    ThreadContext *outer = nullptr;   // the context current before the region's (it made the tables)
    std::unique_ptr<RegionContext> region;
    FakeForm form;
    QStringList closings;
    std::function<int()> closing;   // what the closing does and answers (none: 0)

private:
    QString m_old;
};

} // namespace CashbookListTest
