#include "windowbase.h"
#include "windowdatasett.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "globals.h"
#include "help.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "platform/window/inimanager.h"
#include "platform/threadcontext.h"
#include "platform/window/listformats.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QByteArrayView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QWidget>

void installWindowLayer()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ListFormatStore::global().setDefinition(&tableDef(TableId::Formats));
    ListFormatStore::global().setApplication(QStringLiteral("Pollendravikt"));
    // F1 and the windows' "Hjelp" open their page of the user guide.
    WindowController::setHelpOpener([](const QString &topic) { showHelp(topic); });
}

ProgramWindow::ProgramWindow(const QString &procedureName, QObject *parent)
    : WindowController(parent)
    , m_name(procedureName)
    , m_keepsPlacement(keepsPlacementByDefault(procedureName))
{
    installWindowLayer();
}

ProgramWindow::~ProgramWindow() = default;

bool ProgramWindow::keepsPlacementByDefault(const QString &procedureName)
{
    static const QStringList names{QStringLiteral("Main"), QStringLiteral("FormDatasett"),
                                   QStringLiteral("EksportAgreso"), QStringLiteral("BrowInnstillinger"),
                                   QStringLiteral("FormInnstillinger")};
    return names.contains(procedureName, Qt::CaseInsensitive);
}

void ProgramWindow::useTables(std::initializer_list<TableId> tables)
{
    for (TableId id : tables)
        if (std::find(m_tables.begin(), m_tables.end(), id) == m_tables.end())
            m_tables.push_back(id);
}

quint8 ProgramWindow::rights() const
{
    const ThreadContext *ctx = context() ? context() : ThreadContext::currentOrNull();
    return ctx ? ctx->rights : 0;
}

WindowLevel ProgramWindow::Init()
{
    ThreadContext &ctx = ThreadContext::current();
    // 1. the procedure name
    ErrorManager::global().registerProcedure(m_name);
    m_registered = true;
    // 2. the request, and the standard set-up
    setRequest(ctx.request);
    const WindowLevel rc = WindowController::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    // 3. the request is taken
    ctx.request = 0;
    ctx.response = 0;
    // 4. table names, then the tables through their relation managers
    // (each window names them from the datasett it opened with)
    if (m_usesDatasett)
        SettTabellnavn(WindowDatasett::ofWindow());
    for (TableId id : m_tables) {
        if (rm(id).open() != Level::Benign)
            return WindowLevel::Notify;
        m_opened.push_back(id);
    }
    for (TableId id : m_tables)
        if (fm(id).useFile() != Level::Benign)
            return WindowLevel::Notify;
    // 5. the rights level
    if (!m_rightsName.isEmpty())
        m_ownRights.emplace(m_rightsName);
    // 6. the window, at its stored placement
    if (const WindowLevel opened = OpenWindow(); opened != WindowLevel::Benign)
        return opened;
    if (m_keepsPlacement)
        IniManager::global().fetch(m_name, window());
    return WindowLevel::Benign;
}

WindowLevel ProgramWindow::Kill()
{
    const WindowLevel rc = WindowController::Kill();
    if (rc != WindowLevel::Benign)
        return rc;
    for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it)
        rm(*it).close();
    m_opened.clear();
    if (opened() && inited() && m_keepsPlacement && window())
        storePlacement();
    m_ownRights.reset();
    if (m_registered) {
        ErrorManager::global().unregisterProcedure();
        m_registered = false;
    }
    return WindowLevel::Benign;
}

// A window in the frame's area keeps its position there (its sub-window's)
// and its own size; a window of its own its geometry on the desktop.
void ProgramWindow::storePlacement()
{
    const QWidget *placed = placedWindow();
    if (!placed || placed == window()) {
        IniManager::global().update(m_name, window());
        return;
    }
    IniManager::Placement p;
    p.x = placed->x();
    p.y = placed->y();
    p.width = window()->width();
    p.height = window()->height();
    // Maximised or minimised in the area: the normal placement stays as
    // stored (a sub-window keeps no normal geometry of its own).
    if (placed->isMaximized() || placed->isMinimized())
        if (const std::optional<IniManager::Placement> before = IniManager::global().read(m_name))
            p = *before;
    p.maximized = placed->isMaximized();
    p.minimized = placed->isMinimized();
    IniManager::global().write(m_name, p);
}

// --- forms -------------------------------------------------------------------------------

QString ProgramWindow::actionText(ActionTexts texts, int request)
{
    const bool own = texts != ActionTexts::Standard;
    switch (request) {
    case ThreadContext::ViewRecord:
        return own ? QStringLiteral("View Record") : QStringLiteral("Se på posten");
    case ThreadContext::InsertRecord:
        return QStringLiteral("Ny post vil bli lagret");
    case ThreadContext::ChangeRecord:
        return QStringLiteral("Posten vil bli endret");
    case ThreadContext::DeleteRecord:
        switch (texts) {
        case ActionTexts::UserForm:
        case ActionTexts::ReportEntry:
            return QStringLiteral("Posten vil bli slettet");
        case ActionTexts::StandardPosting:
            return QStringLiteral("TastOk for å slette");
        case ActionTexts::Standard:
            break;
        }
        return QStringLiteral("Tast Ok for å slette");
    default:
        return QString();
    }
}

void ProgramWindow::setActionMessage(QLabel *line, ActionTexts texts)
{
    m_actionLabel = line;
    m_actionBar = nullptr;
    m_actionTexts = texts;
    m_hasActionMessage = true;
}

void ProgramWindow::setActionMessage(QStatusBar *bar, ActionTexts texts)
{
    m_actionBar = bar;
    m_actionLabel = nullptr;
    m_actionTexts = texts;
    m_hasActionMessage = true;
}

void ProgramWindow::showActionMessage(const QString &text)
{
    m_actionShown = text;
    if (m_actionLabel)
        m_actionLabel->setText(text);
    if (m_actionBar)
        m_actionBar->showMessage(text);
}

void ProgramWindow::setEditingDisabled(bool disabled)
{
    m_editingDisabled = disabled;
    if (!window())
        return;
    for (QWidget *w : window()->findChildren<QWidget *>()) {
        if (!isBound(w))
            continue;
        // An entry that takes no typing is read-only and disabled too, so
        // it looks so and a key typed never goes to it.
        if (auto *le = qobject_cast<QLineEdit *>(w))
            le->setReadOnly(disabled);
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(w))
            pe->setReadOnly(disabled);
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            spin->setReadOnly(disabled);
        SetControlDisabled(w, disabled);
    }
    if (okButton() && request() != ThreadContext::ViewRecord)
        SetControlDisabled(okButton(), disabled);
    if (saveButton())
        SetControlDisabled(saveButton(), disabled);
}

void ProgramWindow::showPeriodLocked()
{
    showActionMessage(periodLockedText());
    setEditingDisabled(true);
}

void ProgramWindow::applyFormRights()
{
    QString text = actionText(m_actionTexts, request());
    const quint8 level = rights();
    if (request() == ThreadContext::ViewRecord) {
        setEditingDisabled(true);
    } else if (level < 2 && request() != ThreadContext::NoRequest) {
        text = readOnlyText();
        setEditingDisabled(true);
    } else if (request() == ThreadContext::DeleteRecord) {
        // The fields are shown only; OK deletes, from level 3.
        setEditingDisabled(true);
        if (level < 3)
            text = noDeleteText();
        if (okButton())
            SetControlDisabled(okButton(), level < 3);
    }
    showActionMessage(text);
}

WindowLevel ProgramWindow::Ask()
{
    if (m_hasActionMessage && primary())
        applyFormRights();
    return WindowController::Ask();
}

WindowLevel ProgramWindow::PrimeUpdate()
{
    // A delete done before the form opens is refused below level 3, and a
    // form that only shows a refusal does not reserve numbers or write.
    if (m_hasActionMessage && primary() && request() == ThreadContext::DeleteRecord && rights() < 3
        && formActions().remove != DeleteAction::InForm) {
        Dialogs::instance().message(noDeleteText());
        setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    return WindowController::PrimeUpdate();
}

// --- lists ------------------------------------------------------------------------------------

int ProgramWindow::formatUser(const QString &ident)
{
    const QByteArray key = ident.trimmed().toUpper().toUtf8();
    if (key.isEmpty())
        return 0;
    return int(qChecksum(QByteArrayView(key)) % 32767) + 1;
}

void ProgramWindow::registerList(BrowseManager &list, int number)
{
    list.registerFormats(m_name, glo().IniFileName, formatUser(glo().IDENT), number);
}
