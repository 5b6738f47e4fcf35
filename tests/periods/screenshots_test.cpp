// Pictures of the period windows for a person to look at: runs only when
// PV_SCREENSHOT_DIR names a directory (under Xvfb with QT_QPA_PLATFORM=xcb,
// or offscreen). Writes the period list, the count list, each message box
// of a closing as the program shows it, and the archived PDF.
#include "closingfixture.h"
#include "app/globals.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "periods/browperiode.h"
#include "periods/periodclosing.h"
#include "periods/periodprocs.h"
#include "platform/daydate.h"
#include "platform/report/screens.h"
#include "platform/window/inimanager.h"
#include "platform/window/qtdialogs.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Answers the program's real message boxes: each box that opens is saved as
// a picture, then the button with the next answer's label is pressed.
class BoxAnswers : public QObject {
public:
    BoxAnswers(QString dir, QStringList answers)
        : m_dir(std::move(dir))
        , m_answers(std::move(answers))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    int shots() const { return m_shots; }
    QStringList texts;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_answers.isEmpty())
            return;
        settle();
        box->grab().save(m_dir + QStringLiteral("/boks-%1.png").arg(++m_shots));
        texts << box->text();
        const QString wanted = m_answers.takeFirst();
        for (QAbstractButton *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == wanted) {
                b->click();
                return;
            }
        box->buttons().first()->click();
    }
    QString m_dir;
    QStringList m_answers;
    QTimer m_timer;
    int m_shots = 0;
};

class PeriodScreens : public TestSupport::RegionTest {};

TEST_P(PeriodScreens, Shots)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    IniManager::global().init(dir.filePath(QStringLiteral("vinduer.ini")));
    for (TableId id : {TableId::Kassebok, TableId::Periode, TableId::Telleliste, TableId::Sammendrag})
        region->open(id);
    ClosingFixture::setUpRegion(dir.filePath(QStringLiteral("arkiv")), true);
    glo().IDENT = QStringLiteral("SYSTEM");
    ThreadContext::current().rights = 4;   // as the cash-book list that closes has it
    glo().AAR = QStringLiteral("2016");
    TestSupport::RecordingShell shell;
    shell.programs = {QStringLiteral("lp")};
    ShellScope shellScope(shell);
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope(screens);
    DialogsScope realBoxes(QtDialogs::shared());

    const char *months[] = {"Januar", "Februar", "Mars"};
    for (int periode = 1; periode <= 3; ++periode) {
        auto t = direct(TableId::Periode);
        t->rec().clear();
        t->rec().setText(PER::AAR, QStringLiteral("2016"));
        t->rec().setNum(PER::PERIODE, periode);
        t->rec().setText(PER::TEKST, QString::fromLatin1(months[periode - 1]));
        t->rec().setMoney(PER::INNG_SALDO, Money::fromOre(500000 + 1250 * periode));
        if (periode < 3) {
            t->rec().setMoney(PER::UTG_SALDO, Money::fromOre(500000 + 1250 * (periode + 1)));
            t->rec().setMoney(PER::BEH_SALDO, Money::fromOre(612345));
            t->rec().setNum(PER::LOCK, 1);
            t->rec().setNum(PER::EKSPORTERT, DayDate::fromDate(QDate(2016, periode + 1, 4)));
            t->rec().setText(PER::FILNAVN_PERIODERAPPORT, QStringLiteral("x.pdf"));
        }
        t->add();
    }
    auto k = direct(TableId::Kassebok);
    const std::tuple<const char *, const char *, qint64, qint64> postings[] = {
        {"6800", "Kontorrekvisita", 12990, 0}, {"7140", "Taxi til flyplass", 45050, 0},
        {"3000", "Innbetaling kantine", 0, 250000}, {"6860", "Møtemat avdelingsmøte", 86400, 0}};
    int nr = 0;
    Money saldo = Money::fromOre(500000 + 3750);
    for (const auto &[konto, tekst, debet, kredit] : postings) {
        k->rec().clear();
        k->rec().setText(K_B::AAR, QStringLiteral("2016"));
        k->rec().setNum(K_B::PERIODE, 3);
        k->rec().setNum(K_B::BILAGSNR, ++nr);
        k->rec().setNum(K_B::DATO, DayDate::fromDate(QDate(2016, 3, 2 * nr)));
        k->rec().setText(K_B::HOVEDBOKKONTO, QString::fromLatin1(konto));
        k->rec().setText(K_B::KOSTSTED, QStringLiteral("100"));
        k->rec().setText(K_B::TEKST, QString::fromUtf8(tekst));
        k->rec().setMoney(K_B::DEBET, Money::fromOre(debet));
        k->rec().setMoney(K_B::KREDIT, Money::fromOre(kredit));
        k->rec().setMoney(K_B::KREDIT_KASSE, Money::fromOre(debet));
        k->rec().setMoney(K_B::DEBET_KASSE, Money::fromOre(kredit));
        k->add();
        saldo += Money::fromOre(kredit - debet);
    }

    // The period list.
    {
        TestSupport::WindowScript run;
        run.in(QStringLiteral("BrowPeriode"), [&](WindowController &w) {
            w.window()->resize(980, 360);
            w.window()->show();
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/perioder.png")));
        });
        BrowPeriode list;
        list.RunWindow();
    }

    // A closing: the count list differs by 5,00; the difference question is
    // answered Nei (nothing closed); the second time the count is corrected
    // in the form and the period closes with its archived day book.
    {
        auto t = direct(TableId::Telleliste);
        t->rec().clear();
        t->rec().setText(TEL::AAR, QStringLiteral("2016"));
        t->rec().setNum(TEL::PERIODE, 3);
        t->rec().setText(TEL::KASSE_NR, QStringLiteral("100"));
        t->rec().setNum(TEL::KR_1000, 5);
        t->rec().setNum(TEL::KR_100, 8);
        t->rec().setNum(TEL::KR_50, 3);
        t->rec().setNum(TEL::KR_1, 8);
        t->rec().setNum(TEL::KR_05, 1);
        t->rec().setMoney(TEL::UREG_BILAG_BELOP, Money::fromOre(12345));
        t->add();
    }
    const auto closePeriod = [] {
        Table &t = tbl(TableId::Periode);
        t.rec().clear();
        t.rec().setText(PER::AAR, QStringLiteral("2016"));
        t.rec().setNum(PER::PERIODE, 3);
        t.get(PER::PERIODE_KEY);
        return AvsluttPeriode(QStringLiteral("2016"), 3);
    };
    const Money counted = Money::fromOre(500000 + 80000 + 15000 + 800 + 50 + 12345);
    const qint64 missing = (saldo - counted).ore();
    ASSERT_GT(missing, 0);
    {
        BoxAnswers boxes(out, {QStringLiteral("Ja"), QStringLiteral("Nei")});
        TestSupport::WindowScript run;
        run.in(QStringLiteral("Skjema_telleliste"), [&](WindowController &w) {
            w.window()->show();
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/telleliste.png")));
            press(w, "ok");
        });
        closePeriod();
        EXPECT_EQ(boxes.shots(), 2);
    }
    {
        QDir().mkpath(out + QStringLiteral("/2"));
        BoxAnswers boxes(out + QStringLiteral("/2"), {QStringLiteral("Ja"), QStringLiteral("OK")});
        TestSupport::WindowScript run;
        run.in(QStringLiteral("Skjema_telleliste"), [&](WindowController &w) {
            ctl<QLineEdit>(w, "utenlandskValutaBelop")->setText(Money::fromOre(missing).format(false));
            w.post(WindowEvent::Accepted, ctl<QLineEdit>(w, "utenlandskValutaBelop"));
        });
        run.then([&](WindowController &w) {
            w.window()->show();
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/telleliste-rettet.png")));
            press(w, "ok");
        });
        EXPECT_EQ(closePeriod(), 0);
        EXPECT_EQ(boxes.shots(), 2);
    }
    const QString pdf = periodesammendragPdf(dir.filePath(QStringLiteral("arkiv")), QStringLiteral("Testkasse"),
                                             QStringLiteral("2016"), 3);
    EXPECT_TRUE(QFile::exists(pdf));
    QFile::remove(out + QStringLiteral("/periodesammendrag.pdf"));
    EXPECT_TRUE(QFile::copy(pdf, out + QStringLiteral("/periodesammendrag.pdf")));

    // The list again: period 3 locked with its report, period 4 added.
    {
        TestSupport::WindowScript run;
        run.in(QStringLiteral("BrowPeriode"), [&](WindowController &w) {
            w.window()->resize(980, 360);
            w.window()->show();
            settle();
            EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/perioder-etter.png")));
        });
        BrowPeriode list;
        list.RunWindow();
    }
    IniManager::global().kill();
    WindowDatasett::reset();
    resetGlobals();
    QDir::setCurrent(oldDir);
}

INSTANTIATE_TEST_SUITE_P(Databases, PeriodScreens, ::testing::Values(std::string("sqlite")),
                         [](const auto &info) { return info.param; });
}
