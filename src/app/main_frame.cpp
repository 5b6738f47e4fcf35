#include "main_frame.h"
#include "appicons.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "globals.h"
#include "help.h"
#include "procedures.h"
#include "programstart.h"
#include "windowdatasett.h"
#include "platform/dialogs.h"
#include "platform/window/inimanager.h"
#include "platform/threadcontext.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {

QString trimmed(const QString &s) { return Glo::rightTrimmed(s); }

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
        IniManager::global().fetch(procedureName(), window());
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

QAction *FrameWindow::addCommand(QWidget *owner, const QString &objectName, const QString &text,
                                 const QString &statusTip, std::function<void()> command)
{
    auto *menu = qobject_cast<QMenu *>(owner);
    auto *a = new QAction(text, owner);
    a->setObjectName(objectName);
    if (!statusTip.isEmpty())
        a->setStatusTip(statusTip);
    if (menu)
        menu->addAction(a);
    onAccepted(a, std::move(command));
    return a;
}

QWidget *FrameWindow::buildWindow()
{
    auto *w = new QMainWindow;
    w->setObjectName(QStringLiteral("Main"));
    w->setWindowTitle(QStringLiteral("Pollendravikt"));
    w->resize(1024, 700);

    m_mdi = new QMdiArea(w);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w->setCentralWidget(m_mdi);
    w->setStatusBar(new QStatusBar(w));

    auto start = [](Procedure p) { return [p] { Procedures::start(p); }; };

    // File
    QMenu *file = w->menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    QAction *datasett = addCommand(file, QStringLiteral("actDatasett"), QStringLiteral("Datasett"), QString(),
                                   start(Procedure::BrowDatasett));
    QMenu *kontoplan = file->addMenu(QStringLiteral("Kontoplan"));
    kontoplan->setObjectName(QStringLiteral("menuKontoplan"));
    addCommand(kontoplan, QStringLiteral("actHovedbokkonto"), QStringLiteral("Hovedbokkonto"), QString(),
               start(Procedure::BrowHovedbokkonto));
    addCommand(kontoplan, QStringLiteral("actKoststed"), QStringLiteral("Koststed"), QString(),
               start(Procedure::BrowKoststed));
    addCommand(kontoplan, QStringLiteral("actProsjekt"), QStringLiteral("Prosjekt"), QString(),
               start(Procedure::BrowProsjekt));
    addCommand(kontoplan, QStringLiteral("actFormaal"), QStringLiteral("Formål"), QString(),
               start(Procedure::BrowFormaal));
    addCommand(kontoplan, QStringLiteral("actKappost"), QStringLiteral("Kappost"), QString(),
               start(Procedure::BrowKappost));
    QAction *agresso = addCommand(file, QStringLiteral("actEksportAgresso"), QStringLiteral("Eksport Agresso"),
                                  QString(), start(Procedure::EksportAgreso));
    addCommand(file, QStringLiteral("actSaksbehandlere"), QStringLiteral("&Saksbehandlere"), QString(),
               start(Procedure::BrowSaksbehandler));
    QAction *global = addCommand(file, QStringLiteral("actGlobaleInnstillinger"),
                                 QStringLiteral("&Globale innstillinger"), QString(), [] {
                                     // The form reads its caller while it is set up, which
                                     // happens now, before anything can reset the frame.
                                     glo().KALLER = QStringLiteral("Hovedmeny");
                                     Procedures::start(Procedure::FormInnstillinger);
                                 });
    addCommand(file, QStringLiteral("actLokaleInnstillinger"), QStringLiteral("Lokale innstillinger"), QString(),
               start(Procedure::FormLokaleInnstillinger));
    addCommand(file, QStringLiteral("actStandardposteringer"), QStringLiteral("Standardposteringer"), QString(),
               start(Procedure::BrowStandardposteringer));
    addCommand(file, QStringLiteral("actPrintSetup"), QStringLiteral("P&rint Setup..."),
               QStringLiteral("Setup Printer"), [this] { printSetup(); });
    file->addSeparator();
    addCommand(file, QStringLiteral("actExit"), QStringLiteral("E&xit"), QStringLiteral("Exit this application"),
               [this] { post(WindowEvent::CloseWindow); });
    m_adminEntries = {datasett, kontoplan->menuAction(), agresso, global};

    // Edit
    QMenu *edit = w->menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    addCommand(edit, QStringLiteral("actCut"), QStringLiteral("Cu&t"), QStringLiteral("Remove item to Windows Clipboard"),
               [this] { clipboard("cut"); });
    addCommand(edit, QStringLiteral("actCopy"), QStringLiteral("&Copy"), QStringLiteral("Copy item to Windows Clipboard"),
               [this] { clipboard("copy"); });
    addCommand(edit, QStringLiteral("actPaste"), QStringLiteral("&Paste"),
               QStringLiteral("Paste contents of Windows Clipboard"), [this] { clipboard("paste"); });

    // Window
    QMenu *windows = w->menuBar()->addMenu(QStringLiteral("&Window"));
    windows->setObjectName(QStringLiteral("menuWindow"));
    windows->menuAction()->setStatusTip(QStringLiteral("Create and Arrange windows"));
    addCommand(windows, QStringLiteral("actTile"), QStringLiteral("T&ile"), QStringLiteral("Make all open windows visible"),
               [this] { m_mdi->tileSubWindows(); });
    addCommand(windows, QStringLiteral("actCascade"), QStringLiteral("&Cascade"), QStringLiteral("Stack all open windows"),
               [this] { m_mdi->cascadeSubWindows(); });
    addCommand(windows, QStringLiteral("actArrangeIcons"), QStringLiteral("&Arrange Icons"),
               QStringLiteral("Align all window icons"), [this] { arrangeIcons(); });

    // Help
    QMenu *help = w->menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->menuAction()->setStatusTip(QStringLiteral("Windows Help"));
    addCommand(help, QStringLiteral("actHelpContents"), QStringLiteral("&Contents"),
               QStringLiteral("View the contents of the help file"), [] { showHelp(QStringLiteral("Hovedmeny")); });
    addCommand(help, QStringLiteral("actHelpSearch"), QStringLiteral("&Search for Help On..."),
               QStringLiteral("Search for help on a subject"), [] { showHelpSearch(); });
    addCommand(help, QStringLiteral("actHelpOnHelp"), QStringLiteral("&How to Use Help"),
               QStringLiteral("How to use Windows Help"), [] { showHelpOnHelp(); });
    addCommand(help, QStringLiteral("actOmPollendravikt"), QStringLiteral("Om Pollendravikt"), QString(),
               start(Procedure::OmProgrammet));

    // Toolbar
    QToolBar *bar = w->addToolBar(QStringLiteral("Verktøylinje"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    auto tool = [&](const QString &name, const QIcon &ic, const QString &tip, std::function<void()> command) {
        QAction *a = addCommand(bar, name, tip, QString(), std::move(command));
        a->setIcon(ic);
        a->setToolTip(tip);
        bar->addAction(a);
        return a;
    };
    tool(QStringLiteral("toolExit"), icon("application-exit", QStyle::SP_DialogCloseButton),
         QStringLiteral("Avslutt dette programmet"), [this] { post(WindowEvent::CloseWindow); });
    tool(QStringLiteral("toolKassebok"), icon("accessories-calculator", QStyle::SP_FileDialogDetailedView),
         QStringLiteral("Kassabok"), start(Procedure::BrowKassebok));
    tool(QStringLiteral("toolPerioder"), icon("x-office-calendar", QStyle::SP_FileDialogContentsView),
         QStringLiteral("Perioder"), start(Procedure::BrowPeriode));
    tool(QStringLiteral("toolRapporter"), icon("document-print", QStyle::SP_FileDialogListView),
         QStringLiteral("Rapporter"), start(Procedure::BrowRapport));
    tool(QStringLiteral("toolHjelp"), icon("help-contents", QStyle::SP_MessageBoxQuestion), QStringLiteral("Hjelp"),
         [] { showHelp(QStringLiteral("Hovedmeny")); });
    m_combo = new QComboBox(bar);
    m_combo->setObjectName(QStringLiteral("datasett"));
    m_combo->setEditable(false);
    m_combo->setMinimumContentsLength(24);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    onAccepted(m_combo, [this] { chooseDatasett(m_combo->currentText()); });
    m_comboAction = bar->addWidget(m_combo);
    m_comboAction->setObjectName(QStringLiteral("actDatasettCombo"));
    m_adminEntries.push_back(m_comboAction);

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
        const int index = m_combo->findText(trimmed(glo().DATASETT));
        m_combo->setPlaceholderText(trimmed(glo().DATASETT));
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
                    names << trimmed(t.rec().text(DAT::DATASETT));
            }
        }
    }
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(names);
    m_combo->setPlaceholderText(trimmed(glo().DATASETT));
    m_combo->setCurrentIndex(m_combo->findText(trimmed(glo().DATASETT)));
}

void FrameWindow::chooseDatasett(const QString &name)
{
    const QString chosen = trimmed(name);
    if (chosen.isEmpty())
        return;
    QString refusal;
    {
        DatasettReader reader;
        if (!reader.get(chosen))
            refusal = QStringLiteral("Datasettet ") + chosen + QStringLiteral(" finnes ikke lenger!");
        else if (trimmed(reader.table().rec().text(DAT::DATAFILE)).isEmpty())
            refusal = QStringLiteral("Datafile ikke angitt!");
    }
    if (!refusal.isEmpty()) {
        Dialogs::instance().message(refusal + QStringLiteral("|Datasettet ") + trimmed(glo().DATASETT)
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
