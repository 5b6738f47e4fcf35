#include "main_frame.h"
#include "appicons.h"
#include "data/dictionary.h"
#include "datasettcombo.h"
#include "data/tablenames.h"
#include "globals.h"
#include "help.h"
#include "procedures.h"
#include "programstart.h"
#include "windowbase.h"
#include "windowdatasett.h"
#include "platform/dialogs.h"
#include "platform/text.h"
#include "platform/window/inimanager.h"
#include "platform/threadcontext.h"
#include "ui_main_frame.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {

// The toolbar's icons are the program's own (see appicons.h); the theme
// name and the style's picture name what each one stands for.
QIcon icon(const char *theme, QStyle::StandardPixmap fallback)
{
    const QLatin1String name(theme);
    if (name == QLatin1String("application-exit"))
        return AppIcons::icon(AppIcons::Icon::Exit);
    if (name == QLatin1String("accessories-calculator"))
        return AppIcons::icon(AppIcons::Icon::Kassebok);
    if (name == QLatin1String("x-office-calendar"))
        return AppIcons::icon(AppIcons::Icon::Perioder);
    if (name == QLatin1String("document-print"))
        return AppIcons::icon(AppIcons::Icon::Rapporter);
    if (name == QLatin1String("help-contents"))
        return AppIcons::icon(AppIcons::Icon::Hjelp);
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// A private block on Datasett: the drop-combo reads rows without touching
// the shared record buffer that the windows read their datasett from.
class DatasettReader {
public:
    DatasettReader()
        : m_table(tableDef(TableId::Datasett))
    {
        m_table.setNameSource(&TableNames::sqlName(TableId::Datasett));
        m_table.open(AccessMode::ReadOnly);
        m_ok = !ThreadContext::current().hasError();
    }
    ~DatasettReader()
    {
        if (m_table.isOpen())
            m_table.close();
        ThreadContext::current().clearError();
    }
    bool ok() const { return m_ok; }
    Table &table() { return m_table; }
    // The row of that name, if there is one.
    bool get(const QString &name)
    {
        if (!m_ok)
            return false;
        m_table.rec().clear();
        m_table.rec().setText(DAT::DATASETT, name);
        m_table.get(DAT::DATASETTKEY);
        return !ThreadContext::current().hasError();
    }

private:
    Table m_table;
    bool m_ok = false;
};

} // namespace

void Main()
{
    FrameWindow frame(ProgramStart::commandLine());
    frame.setFatalEndsProgram(true);
    frame.RunWindow();
}

FrameWindow::FrameWindow(const CommandLine &commandLine, const QDate &today)
    : m_start(commandLine, today)
{
    installWindowLayer();
}

FrameWindow::~FrameWindow()
{
    if (WindowController::mdiArea() == m_mdi)
        WindowController::setMdiArea(nullptr);
}

QMainWindow *FrameWindow::mainWindow() const { return qobject_cast<QMainWindow *>(window()); }

QAction *FrameWindow::action(const QString &objectName) const
{
    return window() ? window()->findChild<QAction *>(objectName) : nullptr;
}

WindowLevel FrameWindow::Init()
{
    const WindowLevel rc = WindowController::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    // Every window started from here on keeps the datasett it opened with.
    WindowDatasett::install();
    FrameStart::View view;
    view.open = [this] {
        if (OpenWindow() != WindowLevel::Benign)
            return;
        // First start (no placement stored yet): the whole screen, also
        // where no window manager maximises it.
        if (!IniManager::global().fetch(procedureName(), window())) {
            if (const QScreen *screen = window()->screen())
                window()->setGeometry(screen->availableGeometry());
            window()->setWindowState(window()->windowState() | Qt::WindowMaximized);
        }
        window()->show();
    };
    view.showAdminEntries = [this] { setAdminEntriesVisible(true); };
    view.storePlacement = [this] {
        if (window())
            IniManager::global().update(procedureName(), window());
    };
    m_start.setView(std::move(view));
    m_outcome = m_start.initialise();
    if (m_outcome != FrameStart::Outcome::Started)
        return WindowLevel::Notify;
    // The window is shown, the drop-combo filled; children open in the area.
    fillDatasettCombo();
    WindowController::setMdiArea(m_mdi);
    return WindowLevel::Benign;
}

WindowLevel FrameWindow::Kill()
{
    const WindowLevel rc = WindowController::Kill();
    if (rc != WindowLevel::Benign)
        return rc;
    m_start.closeDown();
    if (WindowController::mdiArea() == m_mdi)
        WindowController::setMdiArea(nullptr);
    return WindowLevel::Benign;
}

QWidget *FrameWindow::buildWindow()
{
    auto *w = new QMainWindow;
    m_ui = std::make_unique<Ui::FrameWindow>();
    m_ui->setupUi(w);
    const Ui::FrameWindow &ui = *m_ui;
    m_mdi = ui.mdiArea;
    m_combo = ui.datasett;
    // A menu's status tip shows for its entry in the menu bar.
    for (QMenu *menu : w->findChildren<QMenu *>())
        menu->menuAction()->setStatusTip(menu->statusTip());
    // The drop-combo comes last on the toolbar; its entry is hidden with the
    // other administration entries.
    for (QAction *a : ui.toolbar->actions())
        if (ui.toolbar->widgetForAction(a) == m_combo) {
            ui.toolbar->removeAction(a);
            ui.toolbar->addAction(a);
            a->setObjectName(QStringLiteral("actDatasettCombo"));
            m_comboAction = a;
        }
    ui.toolExit->setIcon(icon("application-exit", QStyle::SP_DialogCloseButton));
    ui.toolKassebok->setIcon(icon("accessories-calculator", QStyle::SP_FileDialogDetailedView));
    ui.toolPerioder->setIcon(icon("x-office-calendar", QStyle::SP_FileDialogContentsView));
    ui.toolRapporter->setIcon(icon("document-print", QStyle::SP_FileDialogListView));
    ui.toolHjelp->setIcon(icon("help-contents", QStyle::SP_MessageBoxQuestion));

    // What the entries run. Every window starts on a context of its own.
    const auto start = [this](QAction *entry, Procedure p) { onAccepted(entry, [p] { Procedures::start(p); }); };
    start(ui.actDatasett, Procedure::BrowDatasett);
    start(ui.actHovedbokkonto, Procedure::BrowHovedbokkonto);
    start(ui.actKoststed, Procedure::BrowKoststed);
    start(ui.actProsjekt, Procedure::BrowProsjekt);
    start(ui.actFormaal, Procedure::BrowFormaal);
    start(ui.actKappost, Procedure::BrowKappost);
    start(ui.actEksportAgresso, Procedure::EksportAgreso);
    start(ui.actSaksbehandlere, Procedure::BrowSaksbehandler);
    onAccepted(ui.actGlobaleInnstillinger, [] {
        // The form reads its caller while it is set up, which happens now,
        // before anything can reset the frame.
        glo().KALLER = QStringLiteral("Hovedmeny");
        Procedures::start(Procedure::FormInnstillinger);
    });
    start(ui.actLokaleInnstillinger, Procedure::FormLokaleInnstillinger);
    start(ui.actStandardposteringer, Procedure::BrowStandardposteringer);
    onAccepted(ui.actPrintSetup, [this] { printSetup(); });
    onAccepted(ui.actExit, [this] { post(WindowEvent::CloseWindow); });
    onAccepted(ui.actCut, [this] { clipboard("cut"); });
    onAccepted(ui.actCopy, [this] { clipboard("copy"); });
    onAccepted(ui.actPaste, [this] { clipboard("paste"); });
    onAccepted(ui.actTile, [this] { m_mdi->tileSubWindows(); });
    onAccepted(ui.actCascade, [this] { m_mdi->cascadeSubWindows(); });
    onAccepted(ui.actArrangeIcons, [this] { arrangeIcons(); });
    QObject::connect(ui.menuWindow, &QMenu::aboutToShow, ui.menuWindow, [this] { listOpenWindows(); });
    setHelp(QStringLiteral("Hovedmeny"), ui.actHelpContents);
    onAccepted(ui.actHelpSearch, [] { showHelpSearch(); });
    onAccepted(ui.actHelpOnHelp, [] { showHelpOnHelp(); });
    start(ui.actOmPollendravikt, Procedure::OmProgrammet);
    onAccepted(ui.toolExit, [this] { post(WindowEvent::CloseWindow); });
    start(ui.toolKassebok, Procedure::BrowKassebok);
    start(ui.toolPerioder, Procedure::BrowPeriode);
    start(ui.toolRapporter, Procedure::BrowRapport);
    setHelp(QStringLiteral("Hovedmeny"), ui.toolHjelp);
    onAccepted(m_combo, [this] { chooseDatasett(m_combo->currentText()); });
    // The list is the Datasett table as it is when the list opens: a
    // datasett registered since (here or at another station) is in it.
    ui.datasett->beforePopup = [this] {
        if (ThreadContext *ctx = context()) {
            ContextScope scope(*ctx);
            fillDatasettCombo();
        }
    };

    m_adminEntries = {ui.actDatasett, ui.menuKontoplan->menuAction(), ui.actEksportAgresso,
                      ui.actGlobaleInnstillinger, m_comboAction};
    setAdminEntriesVisible(false);
    return w;
}

void FrameWindow::setAdminEntriesVisible(bool visible)
{
    for (QAction *a : m_adminEntries)
        a->setVisible(visible);
}

void FrameWindow::Reset(bool force)
{
    FrameStart::reloadDatasett();
    if (window())
        window()->setWindowTitle(FrameStart::title());
    glo().KALLER.clear();
    if (m_combo) {
        const int index = m_combo->findText(rightTrimmed(glo().DATASETT));
        m_combo->setPlaceholderText(rightTrimmed(glo().DATASETT));
        m_combo->setCurrentIndex(index);
    }
    WindowController::Reset(force);
}

// Closing the frame closes the windows its commands started first, newest
// first, each as on its own close request. A window that stays open (a form
// whose user chose to stay) keeps the frame open too.
WindowLevel FrameWindow::TakeCloseEvent()
{
    std::vector<WindowController *> children;
    for (WindowController *w : WindowController::running())
        if (w != this && w->context() != context())
            children.push_back(w);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        WindowController *child = *it;
        const auto &now = WindowController::running();
        if (std::find(now.begin(), now.end(), child) == now.end())
            continue;
        child->post(WindowEvent::CloseWindow);
        child->processPending();
        const auto &after = WindowController::running();
        if (std::find(after.begin(), after.end(), child) != after.end())
            return WindowLevel::Notify;
    }
    return WindowLevel::Benign;
}

void FrameWindow::TakeEscape()
{
    if (!m_mdi)
        return;
    // The children in the area that are still open, the newest last; the
    // active one is preferred.
    QMdiSubWindow *current = m_mdi->currentSubWindow();
    WindowController *target = nullptr;
    for (WindowController *w : WindowController::running()) {
        if (w == this || w->closing() || !w->window() || !m_mdi->isAncestorOf(w->window()))
            continue;
        if (current && current->widget() == w->window()) {
            target = w;
            break;
        }
        target = w;
    }
    if (target)
        target->TakeEscape();
}

void FrameWindow::fillDatasettCombo()
{
    if (!m_combo)
        return;
    QStringList names;
    {
        DatasettReader reader;
        if (reader.ok()) {
            Table &t = reader.table();
            t.set(DAT::DATASETTKEY, false);
            for (;;) {
                t.next();
                if (ThreadContext::current().hasError())
                    break;
                if (t.rec().num(DAT::IKKE_OPERATIVT) == 0)
                    names << rightTrimmed(t.rec().text(DAT::DATASETT));
            }
        }
    }
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(names);
    m_combo->setPlaceholderText(rightTrimmed(glo().DATASETT));
    m_combo->setCurrentIndex(m_combo->findText(rightTrimmed(glo().DATASETT)));
}

void FrameWindow::chooseDatasett(const QString &name)
{
    const QString chosen = rightTrimmed(name);
    if (chosen.isEmpty())
        return;
    QString refusal;
    {
        DatasettReader reader;
        if (!reader.get(chosen))
            refusal = QStringLiteral("Datasettet ") + chosen + QStringLiteral(" finnes ikke lenger!");
        else if (rightTrimmed(reader.table().rec().text(DAT::DATAFILE)).isEmpty())
            refusal = QStringLiteral("Datafile ikke angitt!");
        else
            refusal = TableNames::prefixRefusal(chosen, reader.table().rec().text(DAT::DATAFILE));
    }
    if (!refusal.isEmpty()) {
        Dialogs::instance().message(refusal + QStringLiteral("|Datasettet ") + rightTrimmed(glo().DATASETT)
                                    + QStringLiteral(" beholdes."));
        fillDatasettCombo();
        return;
    }
    glo().DATASETT = Glo::fit(chosen, GloWidth::DATASETT);
    requestReset();
}

void FrameWindow::clipboard(const char *slot)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0)
        QMetaObject::invokeMethod(focus, slot);
}

// The Window menu ends with the open windows, the active one checked; a
// choice brings that window to the front.
void FrameWindow::listOpenWindows()
{
    QMenu *menu = m_ui->menuWindow;
    for (QAction *a : menu->actions())
        if (a->property("pvOpenWindow").toBool())
            delete a;
    const QList<QMdiSubWindow *> open = m_mdi ? m_mdi->subWindowList() : QList<QMdiSubWindow *>();
    if (open.isEmpty())
        return;
    menu->addSeparator()->setProperty("pvOpenWindow", true);
    int number = 0;
    for (QMdiSubWindow *sub : open) {
        if (!sub->isVisible())
            continue;
        ++number;
        const QString title = sub->windowTitle().isEmpty() && sub->widget() ? sub->widget()->windowTitle()
                                                                            : sub->windowTitle();
        QAction *a = menu->addAction((number < 10 ? QStringLiteral("&%1 ") : QStringLiteral("%1 ")).arg(number)
                                     + QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setProperty("pvOpenWindow", true);
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->activeSubWindow());
        QObject::connect(a, &QAction::triggered, m_mdi, [mdi = m_mdi, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) {
                if (sub->isMinimized())
                    sub->showNormal();
                mdi->setActiveSubWindow(sub);
            }
        });
    }
}

// Minimised windows in a row along the bottom of the area.
void FrameWindow::arrangeIcons()
{
    if (!m_mdi)
        return;
    int x = 0;
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        sub->move(x, m_mdi->viewport()->height() - size.height());
        x += size.width();
    }
}

void FrameWindow::printSetup()
{
    const QString printer = Dialogs::instance().choosePrinter(glo().PRINTERDEVICE);
    if (!printer.isEmpty())
        glo().PRINTERDEVICE = Glo::fit(printer, GloWidth::PRINTERDEVICE);
}
