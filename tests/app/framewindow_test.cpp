// The frame's windows without an event loop: the login and region windows,
// the About window, and the frame itself with its menus, toolbar, commands,
// datasett drop-combo and close-down.
#include "startfixture.h"
#include "app/aboutwindow.h"
#include "app/help.h"
#include "app/main_frame.h"
#include "app/shellfiles.h"
#include "app/windowbase.h"
#include "support/recordingshell.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QDate Today(2024, 3, 15);
qint32 today() { return DayDate::fromDate(Today); }


// Installs a test driver that acts on every call.
void drive(std::function<void(WindowController &)> driver)
{
    WindowController::setTestDriver([driver = std::move(driver)](WindowController &w) {
        driver(w);
        return true;
    });
}

// Types text into a control key by key, as a user does.
void typeText(QWidget *control, const QString &text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(control, &release);
    }
}

// A window a command starts: it remembers the datasett it opened with and
// logs its close-down.
class ChildWindow : public WindowController {
public:
    ChildWindow(std::vector<QString> *log, QString name, QSize size = QSize())
        : m_log(log)
        , m_name(std::move(name))
        , m_size(size)
    {
    }
    WindowLevel Init() override
    {
        WindowController::Init();
        OpenWindow();
        datasettAtOpen = rightTrimmed(WindowDatasett::ofWindow().text(DAT::DATASETT));
        caller = glo().KALLER;
        return WindowLevel::Benign;
    }
    WindowLevel Kill() override
    {
        m_log->push_back(QStringLiteral("kill ") + m_name);
        return WindowController::Kill();
    }
    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        w->setObjectName(m_name);
        w->setWindowTitle(m_name);
        if (m_size.isValid())
            w->resize(m_size);
        return w;
    }
    QString datasettNow()
    {
        QString name;
        guarded([&] { name = rightTrimmed(WindowDatasett::ofWindow().text(DAT::DATASETT)); });
        return name;
    }
    QString datasettAtOpen;
    QString caller;

private:
    std::vector<QString> *m_log;
    QString m_name;
    QSize m_size;
};

// A window of its own (not in the frame's area) of a given size, kept in
// the placement store under name when that is a window that keeps one.
class PlacedWindow : public ProgramWindow {
public:
    PlacedWindow(const QString &name, QSize size)
        : ProgramWindow(name)
        , m_size(size)
    {
    }
    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        w->setWindowTitle(procedureName());
        (new QVBoxLayout(w))->addWidget(new QLabel(procedureName()));
        w->resize(m_size);
        return w;
    }

private:
    QSize m_size;
};

class FrameWindows : public StartFixture {
protected:
    void region(int level)
    {
        createTables(QStringLiteral("T1"));
        createTables(QStringLiteral("T2"));
        addRegion(QStringLiteral("QX"));
        addDatasett(QStringLiteral("Kasse A"), QStringLiteral("T1"));
        addDatasett(QStringLiteral("Kasse B"), QStringLiteral("T2"));
        addDatasett(QStringLiteral("Kasse N"), QStringLiteral("T2"), true);   // not operative
        addDatasett(QStringLiteral("Kasse U"), QString());                    // no table prefix
        addDatasett(QStringLiteral("Kasse X"), QStringLiteral("T1.X"));       // a prefix the tables cannot use
        addUser(QStringLiteral("OLA"), QStringLiteral("HEMMELIG"), QStringLiteral("Kasse A"));
        addRight(QStringLiteral("OLA"), QStringLiteral("Alle"), level);
        setLoginWindow([](qint32 day) {
            return checkLogin(QStringLiteral("ola"), QStringLiteral("HEMMELIG"), day) == LoginResult::Ok;
        });
        Procedures::setCall(Procedure::BrowDatasett, [] {
            FileManager &f = fm(TableId::Datasett);
            f.rec().setText(DAT::DATASETT, QStringLiteral("Kasse A"));
            f.fetch(DAT::DATASETTKEY);
            ThreadContext::current().response = ThreadContext::RequestCompleted;
        });
    }

    // The region settings row of QX in the shared buffer, as at login.
    void readRegion()
    {
        FileManager &f = fm(TableId::Innstillinger);
        ASSERT_EQ(f.open(), Level::Benign);
        f.rec().setText(INN::REGION_NR, QStringLiteral("QX"));
        ASSERT_EQ(f.fetch(INN::INNSTILLINGER_KEY), Level::Benign);
    }
};

bool visible(FrameWindow &frame, const char *name)
{
    QAction *a = frame.action(QLatin1String(name));
    EXPECT_TRUE(a) << name;
    return a && a->isVisible();
}

} // namespace

TEST_F(FrameWindows, LoginWindow)
{
    region(3);
    setLoginWindow({});
    readRegion();
    ASSERT_EQ(rm(TableId::Datasett).open(), Level::Benign);   // as the frame leaves it
    int step = 0;
    QStringList focus;
    int passwordWidth = 0;
    QString caption;
    drive([&](WindowController &w) {
        auto *ident = w.control<QLineEdit>(QStringLiteral("ident"));
        auto *password = w.control<QLineEdit>(QStringLiteral("passord"));
        auto *ok = w.control<QPushButton>(QStringLiteral("ok"));
        ASSERT_TRUE(ident && password && ok);
        switch (step++) {
        case 0:
            caption = w.window()->windowTitle();
            passwordWidth = password->maxLength();
            EXPECT_EQ(ident->maxLength(), 10);
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            EXPECT_EQ(ident->toolTip(), "Ident til saksbehandler");
            ident->setText(QStringLiteral("per"));
            password->setText(QStringLiteral("HEMMELIG"));
            w.post(WindowEvent::Accepted, ok);
            break;
        case 1:
            focus << w.selectedControl()->objectName();   // no such user
            ident->setText(QStringLiteral("ola"));
            password->setText(QStringLiteral("FEIL"));
            w.post(WindowEvent::Accepted, ok);
            break;
        case 2:
            focus << w.selectedControl()->objectName();   // wrong password
            // Typing forces upper case as the user types.
            password->clear();
            password->setFocus();
            typeText(password, QStringLiteral("hemmelig"));
            EXPECT_EQ(password->text(), "HEMMELIG");
            w.post(WindowEvent::Accepted, ok);
            break;
        default:
            ADD_FAILURE() << "the window stayed open after the right password";
            w.post(WindowEvent::CloseWindow);
        }
    });
    EXPECT_TRUE(Login(today()));
    EXPECT_EQ(caption, "Pollendravikt - Påmelding");
    EXPECT_EQ(passwordWidth, 20) << "every stored password can be typed";
    EXPECT_EQ(focus, (QStringList{"ident", "passord"}));
    EXPECT_EQ(glo().IDENT, "OLA");
    EXPECT_EQ(glo().DATASETT, "Kasse A");
    EXPECT_EQ(fm(TableId::Saksbehandler).openCount(), 1) << "Login closes what it opened";

    // Avbryt, and the close box, cancel.
    for (const char *way : {"avbryt", "close"}) {
        drive([&](WindowController &w) {
            if (QLatin1String(way) == QLatin1String("avbryt"))
                w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("avbryt")));
            else
                w.post(WindowEvent::CloseWindow);
        });
        EXPECT_FALSE(Login(today())) << way;
    }
    rm(TableId::Datasett).close();
}

TEST_F(FrameWindows, RegionWindow)
{
    int step = 0;
    drive([&](WindowController &w) {
        auto *entry = w.control<QLineEdit>(QStringLiteral("regionNr"));
        ASSERT_TRUE(entry);
        switch (step++) {
        case 0:
            EXPECT_EQ(w.window()->windowTitle(), "Region");
            EXPECT_EQ(entry->maxLength(), 2);
            entry->clear();
            w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("ok")));
            break;
        case 1:
            EXPECT_FALSE(w.closing()) << "OK with a blank entry does nothing";
            entry->setFocus();
            typeText(entry, QStringLiteral("qy"));
            w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("ok")));
            break;
        default:
            w.post(WindowEvent::CloseWindow);
        }
    });
    QString nr = QStringLiteral("QX");
    EXPECT_TRUE(runRegionWindow(nr));
    EXPECT_EQ(nr, "QY");

    drive(
        [](WindowController &w) { w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("avbryt"))); });
    EXPECT_FALSE(runRegionWindow(nr));
    EXPECT_EQ(nr, "QY") << "a cancelled window leaves the number alone";
}

// An entry that opens filled has what it holds selected: typing replaces
// it, as the user expects ("01" typed over "QX", another user over the last
// one's ident).
TEST_F(FrameWindows, TypingReplacesWhatAnEntryOpensWith)
{
    drive([](WindowController &w) {
        auto *entry = w.control<QLineEdit>(QStringLiteral("regionNr"));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->text(), "QX");
        QTest::keyClicks(entry, QStringLiteral("01"));
        QTest::mouseClick(w.control<QPushButton>(QStringLiteral("ok")), Qt::LeftButton);
    });
    QString nr = QStringLiteral("QX");
    EXPECT_TRUE(runRegionWindow(nr));
    EXPECT_EQ(nr, "01");

    region(3);
    readRegion();
    ASSERT_EQ(rm(TableId::Datasett).open(), Level::Benign);   // as the frame leaves it
    glo().IDENT = QStringLiteral("PER");
    int tries = 0;
    drive([&tries](WindowController &w) {
        if (tries++ > 0) {   // refused: the window stays open
            w.post(WindowEvent::CloseWindow);
            return;
        }
        auto *ident = w.control<QLineEdit>(QStringLiteral("ident"));
        ASSERT_TRUE(ident);
        EXPECT_EQ(ident->text(), "PER");
        QTest::keyClicks(ident, QStringLiteral("ola"));
        QTest::keyClicks(w.control<QLineEdit>(QStringLiteral("passord")), QStringLiteral("hemmelig"));
        QTest::mouseClick(w.control<QPushButton>(QStringLiteral("ok")), Qt::LeftButton);
    });
    setLoginWindow({});
    EXPECT_TRUE(Login(today()));
    EXPECT_EQ(glo().IDENT, "OLA");
    rm(TableId::Datasett).close();
}

// F1 opens the help page of the window it is pressed in: the login, the
// region window, the frame, and a window inside the frame (not the frame's
// page).
TEST_F(FrameWindows, F1OpensTheHelpPageOfTheWindowItIsPressedIn)
{
    Help::setDirectory(QStringLiteral(PV_GUIDE_DIR));
    TestSupport::RecordingShell shell;
    ShellScope shellScope(shell);
    const QString guide = QStringLiteral(PV_GUIDE_DIR "/");

    drive([](WindowController &w) {
        QTest::keyClick(w.control<QLineEdit>(QStringLiteral("regionNr")), Qt::Key_F1);
        w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("avbryt")));
    });
    QString nr;
    EXPECT_FALSE(runRegionWindow(nr));

    region(4);
    setLoginWindow({});
    readRegion();
    ASSERT_EQ(rm(TableId::Datasett).open(), Level::Benign);
    drive([](WindowController &w) {
        QTest::keyClick(w.control<QLineEdit>(QStringLiteral("passord")), Qt::Key_F1);
        w.post(WindowEvent::Accepted, w.control<QPushButton>(QStringLiteral("avbryt")));
    });
    EXPECT_FALSE(Login(today()));
    rm(TableId::Datasett).close();
    EXPECT_EQ(shell.opened, (QStringList{guide + "regionvindu.html", guide + "login.html"}));

    shell.opened.clear();
    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    drive([&](WindowController &w) {
        switch (step++) {
        case 0:
            QTest::keyClick(frame.mdiArea(), Qt::Key_F1);
            frame.action("actOmPollendravikt")->trigger();
            break;
        case 1: {
            WindowController *about = WindowController::running().back();
            ASSERT_NE(about, &frame);
            QTest::keyClick(about->control<QPushButton>(QStringLiteral("ok")), Qt::Key_F1);
            w.post(WindowEvent::CloseWindow);
            break;
        }
        default:
            w.post(WindowEvent::CloseWindow);
        }
    });
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("ola"), QStringLiteral("HEMMELIG"), day) == LoginResult::Ok;
    });
    frame.RunWindow();
    Help::setDirectory(QString());
    EXPECT_EQ(shell.opened, (QStringList{guide + "hovedmeny.html", guide + "om-programmet.html"}));
}

// A window opens where the user sees it: a window of its own inside the
// screen's work area (a stored position that reaches below the edge is
// moved up; one without is centred), a window in the frame inside the
// area's visible part even beside a large cash-book list; the Window menu
// lists the open windows and brings the chosen one to the front.
TEST_F(FrameWindows, WindowsOpenInsideTheVisibleAreaAndTheWindowMenuListsThem)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    IniManager::Placement low;
    low.x = screen.left() + 40;
    low.y = screen.bottom() - 100;   // most of it below the edge
    low.width = 300;
    low.height = 250;
    ASSERT_TRUE(IniManager::global().write(QStringLiteral("FormInnstillinger"), low));
    QRect placed, centred;
    drive([&](WindowController &w) {
        (w.procedureName() == "FormInnstillinger" ? placed : centred) = w.window()->geometry();
        w.post(WindowEvent::CloseWindow);
    });
    PlacedWindow(QStringLiteral("FormInnstillinger"), QSize(300, 250)).RunWindow();
    PlacedWindow(QStringLiteral("BrowKoststed"), QSize(320, 200)).RunWindow();
    EXPECT_TRUE(screen.contains(placed)) << "stored " << low.x << "," << low.y;
    EXPECT_EQ(placed.size(), QSize(300, 250));
    EXPECT_EQ(placed.x(), low.x) << "only moved as far as needed";
    EXPECT_TRUE(screen.contains(centred));
    EXPECT_LE((centred.center() - screen.center()).manhattanLength(), 2) << "centred without a stored position";

    region(4);
    std::vector<QString> log;
    std::vector<ChildWindow *> children;
    const auto child = [&](const char *name, QSize size) {
        return [&children, &log, name, size] {
            auto w = std::make_unique<ChildWindow>(&log, QString::fromLatin1(name), size);
            children.push_back(w.get());
            return w;
        };
    };
    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    QStringList listed;
    QRect keptAt;
    drive([&](WindowController &w) {
        const QSize area = frame.mdiArea()->viewport()->size();
        Procedures::setFactory(Procedure::BrowKassebok, child("Kassabok", area - QSize(60, 60)));
        Procedures::setFactory(Procedure::BrowPeriode, child("Perioder", QSize(area.width() / 2, area.height() / 2)));
        Procedures::setFactory(Procedure::FormLokaleInnstillinger,
                               child("Innstillinger", QSize(area.width() / 3, area.height() / 3)));
        // A window that keeps its placement, stored near the area's far
        // corner at a size that no longer fits there.
        Procedures::setFactory(Procedure::FormInnstillinger, [area] {
            IniManager::Placement corner;
            corner.x = area.width() - 50;
            corner.y = area.height() - 40;
            corner.width = area.width() / 2;
            corner.height = area.height() / 2;
            EXPECT_TRUE(IniManager::global().write(QStringLiteral("FormInnstillinger"), corner));
            return std::make_unique<PlacedWindow>(QStringLiteral("FormInnstillinger"), QSize(100, 100));
        });
        switch (step++) {
        case 0:
            frame.action("toolKassebok")->trigger();
            frame.action("toolPerioder")->trigger();
            frame.action("actLokaleInnstillinger")->trigger();
            frame.action("actGlobaleInnstillinger")->trigger();
            break;
        case 1: {
            ASSERT_EQ(children.size(), 3u);
            const QRect visible = frame.mdiArea()->viewport()->rect();
            WindowController *kept = WindowController::running().back();
            ASSERT_EQ(kept->procedureName(), "FormInnstillinger");
            keptAt = kept->placedWindow()->geometry();
            EXPECT_TRUE(visible.contains(keptAt)) << keptAt.x() << "," << keptAt.y();
            EXPECT_EQ(kept->window()->size(), QSize(visible.width() / 2, visible.height() / 2)) << "its stored size";
            EXPECT_EQ(keptAt.bottomRight(), visible.bottomRight()) << "moved only as far as needed";
            for (ChildWindow *c : children) {
                auto *sub = qobject_cast<QMdiSubWindow *>(c->window()->parentWidget());
                ASSERT_TRUE(sub);
                EXPECT_TRUE(visible.contains(sub->geometry()))
                    << c->window()->windowTitle().toStdString() << " at " << sub->x() << "," << sub->y() << " "
                    << sub->width() << "x" << sub->height() << " in " << visible.width() << "x" << visible.height();
            }
            // Pictures for a person to look at (PV_SCREENSHOT_DIR, best under
            // Xvfb with PV_TEST_QPA=xcb): the windows in the frame, then the
            // Window menu opened over them.
            if (const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !out.isEmpty()) {
                QScreen *screen = frame.window()->screen();
                for (int i = 0; i < 30; ++i)
                    QCoreApplication::processEvents();
                EXPECT_TRUE(screen->grabWindow(0).save(out + QStringLiteral("/vinduer-i-rammen.png")));
                QMenu *bar = frame.window()->findChild<QMenu *>("menuWindow");
                bar->popup(frame.window()->mapToGlobal(QPoint(120, 30)));
                for (int i = 0; i < 30; ++i)
                    QCoreApplication::processEvents();
                EXPECT_TRUE(screen->grabWindow(0).save(out + QStringLiteral("/vindu-menyen.png")));
                bar->hide();
            }
            QMenu *menu = frame.window()->findChild<QMenu *>("menuWindow");
            emit menu->aboutToShow();
            QAction *first = nullptr;
            for (QAction *a : menu->actions())
                if (a->property("pvOpenWindow").toBool() && !a->isSeparator()) {
                    listed << a->text();
                    if (!first)
                        first = a;
                }
            ASSERT_TRUE(first);
            first->trigger();
            EXPECT_EQ(frame.mdiArea()->activeSubWindow(), children[0]->window()->parentWidget());
            w.post(WindowEvent::CloseWindow);
            break;
        }
        default:
            w.post(WindowEvent::CloseWindow);
        }
    });
    frame.RunWindow();
    EXPECT_EQ(listed, (QStringList{"&1 Kassabok", "&2 Perioder", "&3 Innstillinger", "&4 FormInnstillinger"}));
    const std::optional<IniManager::Placement> stored = IniManager::global().read(QStringLiteral("FormInnstillinger"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(QPoint(stored->x, stored->y), keptAt.topLeft()) << "its place in the area is kept";
}

TEST_F(FrameWindows, AboutWindow)
{
    glo().VERSJON = QStringLiteral("2.20 - 26.04.16");
    drive([](WindowController &) {});
    for (const char *button : {"ok", "avbryt"}) {
        WindowController *w = Procedures::start(Procedure::OmProgrammet);
        ASSERT_TRUE(w);
        EXPECT_NE(w->context(), &ThreadContext::current()) << "a context of its own";
        EXPECT_EQ(w->window()->windowTitle(), "Om programmet");
        EXPECT_EQ(w->control<QLabel>(QStringLiteral("versjon"))->text(), "2.20 - 26.04.16");
        EXPECT_EQ(w->control<QLabel>(QStringLiteral("heading"))->text(), "Pollendravikt");
        EXPECT_EQ(w->control<QPushButton>(QStringLiteral("hjelp"))->toolTip(), "Hjelp");
        EXPECT_EQ(w->control<QPushButton>(QStringLiteral("ok"))->toolTip(), "Ok");
        w->post(WindowEvent::Accepted, w->control<QPushButton>(QLatin1String(button)));
        w->processPending();
        const auto &running = WindowController::running();
        EXPECT_EQ(std::find(running.begin(), running.end(), w), running.end()) << button << " closes it";
    }
}

TEST_F(FrameWindows, RightsThreeHidesTheAdministration)
{
    region(3);
    std::vector<QString> log;
    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    drive([&](WindowController &w) {
        ASSERT_EQ(&w, &frame);
        switch (step++) {
        case 0:
            EXPECT_EQ(frame.window()->windowTitle(), "Orv Pollendravikt [QX Region QX - Kasse A]");
            for (const char *hidden : {"actDatasett", "actEksportAgresso", "actGlobaleInnstillinger", "actDatasettCombo"})
                EXPECT_FALSE(visible(frame, hidden)) << hidden;
            EXPECT_FALSE(frame.window()->findChild<QMenu *>("menuKontoplan")->menuAction()->isVisible());
            for (const char *shown : {"actSaksbehandlere", "actLokaleInnstillinger", "actStandardposteringer",
                                      "actPrintSetup", "actExit", "actCut", "actCopy", "actPaste", "actTile",
                                      "actCascade", "actArrangeIcons", "actHelpContents", "actOmPollendravikt",
                                      "toolExit", "toolKassebok", "toolPerioder", "toolRapporter", "toolHjelp"})
                EXPECT_TRUE(visible(frame, shown)) << shown;
            // A window not built yet says so plainly, and opens nothing.
            dialogs.expectMessage("Vinduet BrowSaksbehandler er ikke bygget ennå i denne versjonen av Pollendravikt.",
                                  1, "Pollendravikt");
            frame.action("actSaksbehandlere")->trigger();
            break;
        case 1:
            EXPECT_EQ(dialogs.pending(), 0);
            EXPECT_EQ(WindowController::running().size(), 1u) << "the stand-in opened no window";
            frame.action("actExit")->trigger();
            break;
        default:
            ADD_FAILURE() << "E&xit left the frame open";
            w.post(WindowEvent::CloseWindow);
        }
    });
    frame.setFatalEndsProgram(true);
    EXPECT_EQ(frame.RunWindow(), ThreadContext::RequestCancelled);
    EXPECT_EQ(int(frame.outcome()), int(FrameStart::Outcome::Started));
    EXPECT_FALSE(sharedWritten()) << "level 3 never writes the shared file";
    EXPECT_TRUE(localWritten());
}

TEST_F(FrameWindows, RightsFourCommandsDropComboAndClosing)
{
    region(4);
    std::vector<QString> log;
    ChildWindow *first = nullptr;
    ChildWindow *second = nullptr;
    Procedures::setFactory(Procedure::BrowKassebok, [&] {
        auto w = std::make_unique<ChildWindow>(&log, first ? QStringLiteral("second") : QStringLiteral("first"));
        (first ? second : first) = w.get();
        return w;
    });
    ChildWindow *settingsForm = nullptr;
    Procedures::setFactory(Procedure::FormInnstillinger, [&] {
        auto w = std::make_unique<ChildWindow>(&log, QStringLiteral("settings"));
        settingsForm = w.get();
        return w;
    });

    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    QStringList titles;
    drive([&](WindowController &w) {
        ASSERT_EQ(&w, &frame);
        QComboBox *combo = frame.datasettCombo();
        switch (step++) {
        case 0: {
            titles << frame.window()->windowTitle();
            for (const char *shown : {"actDatasett", "actEksportAgresso", "actGlobaleInnstillinger", "actDatasettCombo"})
                EXPECT_TRUE(visible(frame, shown)) << shown;
            EXPECT_TRUE(frame.window()->findChild<QMenu *>("menuKontoplan")->menuAction()->isVisible());
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            EXPECT_EQ(items, (QStringList{"Kasse A", "Kasse B", "Kasse U", "Kasse X"})) << "not operative rows left out";
            EXPECT_EQ(combo->currentText(), "Kasse A");
            EXPECT_EQ(frame.action("toolKassebok")->toolTip(), "Kassabok (Ctrl+K)");
            EXPECT_EQ(frame.action("toolExit")->toolTip(), "Avslutt dette programmet (Ctrl+Q)");
            EXPECT_EQ(frame.action("actExit")->statusTip(), "Exit this application");
            frame.action("toolKassebok")->trigger();
            break;
        }
        case 1:
            ASSERT_TRUE(first);
            EXPECT_EQ(first->datasettAtOpen, "Kasse A");
            EXPECT_NE(first->context(), frame.context());
            EXPECT_EQ(first->window()->parentWidget() != nullptr, true) << "a child of the frame's area";
            // Another datasett in the drop-combo.
            combo->setCurrentIndex(combo->findText("Kasse B"));
            w.post(WindowEvent::Accepted, combo);
            break;
        case 2:
            titles << frame.window()->windowTitle();
            EXPECT_EQ(glo().DATASETT, "Kasse B");
            EXPECT_EQ(first->datasettNow(), "Kasse A") << "an open window keeps its datasett";
            EXPECT_EQ(rightTrimmed(rec(TableId::Datasett).text(DAT::DATAFILE)), "T2") << "the shared record follows";
            frame.action("toolKassebok")->trigger();   // a second copy, on the new datasett
            break;
        case 3:
            ASSERT_TRUE(second);
            EXPECT_EQ(second->datasettAtOpen, "Kasse B");
            // A datasett without a table prefix is not taken.
            dialogs.expectMessage("Datafile ikke angitt!|Datasettet Kasse B beholdes.");
            combo->setCurrentIndex(combo->findText("Kasse U"));
            w.post(WindowEvent::Accepted, combo);
            break;
        case 4:
            EXPECT_EQ(glo().DATASETT, "Kasse B");
            EXPECT_EQ(combo->currentText(), "Kasse B");
            // Nor one whose prefix cannot name tables.
            dialogs.expectMessage("Datafile \"T1.X\" for datasettet Kasse X kan ikke brukes som prefiks for tabellene!|Bare "
                                  "bokstaver, sifre, \"_\" og \"-\" er tillatt (ingen mellomrom eller punktum), høyst 20 "
                                  "tegn. Rett Datafile i File + Datasett.|Datasettet Kasse B beholdes.");
            combo->setCurrentIndex(combo->findText("Kasse X"));
            w.post(WindowEvent::Accepted, combo);
            break;
        case 5:
            EXPECT_EQ(glo().DATASETT, "Kasse B");
            EXPECT_EQ(combo->currentText(), "Kasse B");
            // The region settings form learns who called it while it is set up.
            frame.action("actGlobaleInnstillinger")->trigger();
            break;
        case 6:
            ASSERT_TRUE(settingsForm);
            EXPECT_EQ(settingsForm->caller, "Hovedmeny");
            // Closing the frame closes its windows first, newest first.
            w.post(WindowEvent::CloseWindow);
            break;
        default:
            ADD_FAILURE() << "the frame stayed open";
            w.post(WindowEvent::CloseWindow);
        }
    });
    frame.setFatalEndsProgram(true);
    frame.RunWindow();
    EXPECT_EQ(titles, (QStringList{"Orv Pollendravikt [QX Region QX - Kasse A]",
                                   "Orv Pollendravikt [QX Region QX - Kasse B]"}));
    EXPECT_EQ(log, (std::vector<QString>{"kill settings", "kill second", "kill first"}));
    EXPECT_TRUE(WindowController::running().empty());
    EXPECT_TRUE(sharedWritten()) << "level 4 writes the shared file";
    EXPECT_EQ(ProfileFile::read(settingsFile(), "System", "Datasett"), "Kasse B");
}

TEST_F(FrameWindows, DropComboListIsReadAgain)
{
    region(4);
    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    drive([&](WindowController &w) {
        switch (step++) {
        case 0: {
            // Another station removes "Kasse B" after the list was filled.
            Table t(tableDef(TableId::Datasett));
            t.setNameSource(&TableNames::sqlName(TableId::Datasett));
            t.open();
            t.rec().setText(DAT::DATASETT, QStringLiteral("Kasse B"));
            t.get(DAT::DATASETTKEY);
            t.remove();
            t.close();
            dialogs.expectMessage("Datasettet Kasse B finnes ikke lenger!|Datasettet Kasse A beholdes.");
            frame.datasettCombo()->setCurrentIndex(frame.datasettCombo()->findText("Kasse B"));
            w.post(WindowEvent::Accepted, frame.datasettCombo());
            break;
        }
        case 1:
            EXPECT_EQ(glo().DATASETT, "Kasse A");
            EXPECT_EQ(frame.window()->windowTitle(), "Orv Pollendravikt [QX Region QX - Kasse A]");
            EXPECT_EQ(frame.datasettCombo()->findText("Kasse B"), -1) << "the list is read again";
            // A datasett registered while the frame runs is in the list the
            // next time it opens (F4 on the drop-combo).
            addDatasett(QStringLiteral("Kasse C"), QStringLiteral("T2"));
            EXPECT_EQ(frame.datasettCombo()->findText("Kasse C"), -1);
            frame.datasettCombo()->setFocus();
            QTest::keyClick(frame.datasettCombo(), Qt::Key_F4);
            EXPECT_NE(frame.datasettCombo()->findText("Kasse C"), -1) << "read again when opened";
            EXPECT_EQ(frame.datasettCombo()->currentText(), "Kasse A") << "opening chooses nothing";
            EXPECT_EQ(glo().DATASETT, "Kasse A");
            frame.datasettCombo()->hidePopup();
            w.post(WindowEvent::CloseWindow);
            break;
        default:
            w.post(WindowEvent::CloseWindow);
        }
    });
    frame.RunWindow();
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST_F(FrameWindows, StoppedStartOpensNoEventLoop)
{
    region(3);
    addRight(QStringLiteral("PER"), QStringLiteral("Alle"), 3);
    addUser(QStringLiteral("PER"), QStringLiteral("X"), QStringLiteral("Finnes ikke"));
    setLoginWindow([](qint32 day) { return checkLogin(QStringLiteral("PER"), QStringLiteral("X"), day) == LoginResult::Ok; });
    dialogs.expectMessage("Angitt datasett fines ikke!");
    drive([](WindowController &) { ADD_FAILURE() << "no event loop after a stop"; });
    FrameWindow frame(CommandLine(QStringList()), Today);
    EXPECT_EQ(frame.RunWindow(), ThreadContext::RequestCancelled);
    EXPECT_EQ(int(frame.outcome()), int(FrameStart::Outcome::Stopped));
    EXPECT_TRUE(localWritten()) << "the close-down ran";
    EXPECT_FALSE(frame.window()->isVisible());
}

// A folder that installs only a call: a start from the frame runs it on a
// context of its own.
TEST_F(FrameWindows, StartedCallRunsOnAContextOfItsOwn)
{
    ThreadContext *ran = nullptr;
    Procedures::setCall(Procedure::BrowPeriode, [&] {
        ran = &ThreadContext::current();
        ThreadContext::current().response = ThreadContext::RequestCompleted;
    });
    EXPECT_EQ(Procedures::start(Procedure::BrowPeriode), nullptr) << "no window stays open";
    ASSERT_TRUE(ran);
    EXPECT_NE(ran, &ThreadContext::current());

    // Called on the current context instead, it runs there.
    Procedures::call(Procedure::BrowPeriode);
    EXPECT_EQ(ran, &ThreadContext::current());
}

// The frame fills the screen on its first start; Escape closes the child
// windows one by one and never the frame itself.
TEST_F(FrameWindows, FirstStartFillsTheScreenAndEscapeNeverClosesTheFrame)
{
    region(4);
    std::vector<QString> log;
    int started = 0;
    Procedures::setFactory(Procedure::BrowKassebok, [&] {
        return std::make_unique<ChildWindow>(&log, QStringLiteral("child%1").arg(++started));
    });
    // Escape as the frame gets it; then the children take what it posted
    // (with a test driver no loop takes their events).
    const auto escape = [](QWidget *target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        std::vector<QPointer<WindowController>> children;
        for (WindowController *c : WindowController::running())
            children.emplace_back(c);
        for (const QPointer<WindowController> &c : children)
            if (c)
                c->processPending();
    };
    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    drive([&](WindowController &w) {
        switch (step++) {
        case 0:
            EXPECT_TRUE(frame.window()->windowState() & Qt::WindowMaximized) << "no placement stored yet";
            frame.action("toolKassebok")->trigger();
            frame.action("toolKassebok")->trigger();
            break;
        case 1:
            ASSERT_EQ(started, 2);
            escape(frame.window());
            EXPECT_EQ(log.size(), 1u) << "one child closed";
            escape(frame.mdiArea());
            EXPECT_EQ(log.size(), 2u) << "then the other";
            escape(frame.window());   // nothing left to close: nothing happens
            break;
        case 2:
            EXPECT_FALSE(frame.closing()) << "the frame is still open";
            EXPECT_EQ(log.size(), 2u);
            w.post(WindowEvent::CloseWindow);   // the exit button, "E&xit" and the close box still close it
            break;
        default:
            ADD_FAILURE() << "the frame stayed open";
            w.post(WindowEvent::CloseWindow);
        }
    });
    frame.setFatalEndsProgram(true);
    frame.RunWindow();
    EXPECT_EQ(step, 3);
    EXPECT_TRUE(WindowController::running().empty());
}

// A picture of the frame at its first start for a person to look at: runs
// only when PV_SCREENSHOT_DIR names a directory (best under Xvfb with
// PV_TEST_QPA=xcb), and writes hovedvindu.png there.
TEST_F(FrameWindows, Screenshot)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "PV_SCREENSHOT_DIR not set";
    region(4);
    FrameWindow frame(CommandLine(QStringList()), Today);
    int step = 0;
    drive([&](WindowController &w) {
        if (step++ == 0) {
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents();
            EXPECT_TRUE(frame.window()->grab().save(out + QStringLiteral("/hovedvindu.png")));
        }
        w.post(WindowEvent::CloseWindow);
    });
    frame.RunWindow();
}
