#include "windowbase.h"
#include "windowdatasett.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "globals.h"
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

int ProgramWindow::Init()
{
    ThreadContext &ctx = ThreadContext::current();
    // 1. the procedure name
    ErrorManager::global().registerProcedure(m_name);
    m_registered = true;
    // 2. the request, and the standard set-up
    REQUEST = ctx.request;
    int rc = WindowController::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    // 3. the error manager and ThreadVcrRequest; the request is taken
    ERRORS = &ErrorManager::global();
    VCRREQUEST = &ctx.vcrRequest;
    ctx.request = 0;
    ctx.response = 0;
    // 4. table names, then the tables through their relation managers
    // (each window names them from the datasett it opened with)
    if (m_usesDatasett)
        SettTabellnavn(WindowDatasett::ofWindow());
    for (TableId id : m_tables) {
        rc = rm(id).open();
        if (rc != Level::Benign)
            return WindowLevel::Notify;
        m_opened.push_back(id);
    }
    FILESOPENED = true;
    for (TableId id : m_tables)
        if (fm(id).useFile() != Level::Benign)
            return WindowLevel::Notify;
    // 5. the rights level
    if (!m_rightsName.isEmpty())
        m_ownRights.emplace(m_rightsName);
    // 6. the window, at its stored placement
    rc = OpenWindow();
    if (rc != WindowLevel::Benign)
        return rc;
    if (m_keepsPlacement)
        IniManager::global().fetch(m_name, window());
    return WindowLevel::Benign;
}

int ProgramWindow::Kill()
{
    const int rc = WindowController::Kill();
    if (rc != WindowLevel::Benign)
        return rc;
    for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it)
        rm(*it).close();
    m_opened.clear();
    FILESOPENED = false;
    if (OPENED && INITED && m_keepsPlacement && window())
        IniManager::global().update(m_name, window());
    m_ownRights.reset();
    if (m_registered) {
        ErrorManager::global().unregisterProcedure();
        m_registered = false;
    }
    return WindowLevel::Benign;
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
        if (auto *le = qobject_cast<QLineEdit *>(w))
            le->setReadOnly(disabled);
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(w))
            pe->setReadOnly(disabled);
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            spin->setReadOnly(disabled);
        else
            SetControlDisabled(w, disabled);
    }
    if (OKCONTROL && REQUEST != ThreadContext::ViewRecord)
        SetControlDisabled(OKCONTROL, disabled);
    if (SAVECONTROL)
        SetControlDisabled(SAVECONTROL, disabled);
}

void ProgramWindow::showPeriodLocked()
{
    showActionMessage(periodLockedText());
    setEditingDisabled(true);
}

void ProgramWindow::applyFormRights()
{
    QString text = actionText(m_actionTexts, REQUEST);
    const quint8 level = rights();
    if (REQUEST == ThreadContext::ViewRecord) {
        setEditingDisabled(true);
    } else if (level < 2 && REQUEST != ThreadContext::NoRequest) {
        text = readOnlyText();
        setEditingDisabled(true);
    } else if (REQUEST == ThreadContext::DeleteRecord) {
        setEditingDisabled(true);
        if (level < 3) {
            text = noDeleteText();
            if (OKCONTROL)
                SetControlDisabled(OKCONTROL, true);
        }
    }
    showActionMessage(text);
}

int ProgramWindow::Ask()
{
    if (m_hasActionMessage && PRIMARY)
        applyFormRights();
    return WindowController::Ask();
}

int ProgramWindow::PrimeUpdate()
{
    // A delete done before the form opens is refused below level 3, and a
    // form that only shows a refusal does not reserve numbers or write.
    if (m_hasActionMessage && PRIMARY && REQUEST == ThreadContext::DeleteRecord && rights() < 3
        && (DELETEACTION == DeleteAction::Warn || DELETEACTION == DeleteAction::Auto)) {
        Dialogs::instance().message(noDeleteText());
        ORIGINALREQUEST = REQUEST;
        RESPONSE = ThreadContext::RequestCancelled;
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
