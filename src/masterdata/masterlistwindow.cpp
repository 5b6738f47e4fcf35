#include "masterlistwindow.h"
#include "app/globals.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "sdvimport.h"
#include "ui_masterlistwindow.h"
#include <QAbstractButton>
#include <QFileInfo>
#include <QStyle>

namespace {
// LOC:MELDING
constexpr int MessageWidth = 30;
}

MasterListWindow::MasterListWindow(MasterList list)
    : ProgramWindow(masterList(list).procedure)
    , m_list(list)
    , m_info(masterList(list))
{
    useTables({m_info.table});
    // The cost-centre and project tables are the datasett's own.
    setUsesDatasettTables(true);
    setRightsName(m_info.rightsName);
}

MasterListWindow::~MasterListWindow() = default;

BrowseManager *MasterListWindow::browse() const { return m_ui ? m_ui->liste : nullptr; }

QString MasterListWindow::message() const { return m_ui ? m_ui->melding->text() : QString(); }

QWidget *MasterListWindow::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::MasterListWindow>();
    m_ui->setupUi(w);
    w->setObjectName(m_info.procedure);
    w->setWindowTitle(m_info.caption);
    m_ui->liste->attach(*this, rm(m_info.table));
    m_ui->filter->setMaxLength(GloWidth::FILTER_KONTO);
    m_ui->lesInn->setText(m_info.lesInnText);
    m_ui->lesInn->setToolTip(QStringLiteral("Importkatalogen settes i ") + m_info.lesInnSettingsWindow);
    m_ui->info->setPixmap(w->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    setFilterIcons(m_ui->settFilter, m_ui->slettFilter);
    return w;
}

WindowLevel MasterListWindow::Init()
{
    // The procedure name, the request, the table names, the rights level,
    // the table and the window (ProgramWindow).
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    BrowseManager &l = *m_ui->liste;
    // A row without a code can never be looked up: it is not stored.
    l.setBeforeWrite([this](const Record &row) {
        if (!Glo::rightTrimmed(row.text(m_info.codeField)).isEmpty())
            return true;
        Dialogs::instance().message(blankCodeRefusedText(m_info), QStringLiteral("Advarsel"), Dialogs::Exclamation);
        return false;
    });
    BrowseColumn code(m_info.codeHeader, m_info.codeField, FieldFormat::Text);
    code.width = 90;
    code.objectName = QStringLiteral("colKode");
    code.editable = true;
    l.addColumn(code);
    BrowseColumn text(QStringLiteral("Tekst"), m_info.textField, FieldFormat::Text);
    text.width = 360;
    text.objectName = QStringLiteral("colTekst");
    text.editable = true;
    l.addColumn(text);
    l.addSortOrder(m_info.key);
    l.setLocator(0, BrowseManager::Locator::Step, m_info.codeField);
    l.setFilterControls(m_ui->filter, m_ui->settFilter, m_ui->slettFilter, &(glo().*m_info.filter),
                        {m_info.codeField, m_info.textField});
    l.setEditInPlace(true);
    l.setDeleteAsks(false);
    l.setPopupUpdateItems(false);
    setUpListButtons(*this, l, {m_ui->velg, m_ui->ny, m_ui->endre, m_ui->slette, m_ui->lukk, m_ui->hjelp});
    registerList(l);

    // The datasett in the title is the one the window opened with.
    if (m_info.datasettInTitle)
        window()->setWindowTitle(titleWithDatasett(m_info.title));
    else if (!m_info.title.isEmpty())
        window()->setWindowTitle(m_info.title);

    m_ui->lesInn->setVisible(m_info.lesInnAtEveryLevel);
    onAccepted(m_ui->lesInn, [this] { lesInn(); });
    setHelp(m_info.caption, m_ui->hjelp);
    acceptDrops(m_ui->liste);
    setFirstField(m_ui->liste);
    return WindowLevel::Benign;
}

void MasterListWindow::Reset(bool force)
{
    ProgramWindow::Reset(force);
    if (!m_ui)
        return;
    const bool maintain = rights() >= 4;
    for (QPushButton *b : {m_ui->ny, m_ui->endre, m_ui->slette})
        b->setEnabled(maintain);
    // Shown from level 4; nothing hides it again.
    if (maintain)
        m_ui->lesInn->show();
}

WindowLevel MasterListWindow::TakeFieldEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::Drop && m_ui && event.control == m_ui->liste) {
        dropped(event.text);
        return WindowLevel::Notify;
    }
    return ProgramWindow::TakeFieldEvent(event);
}

QString MasterListWindow::defaultImportFile() const
{
    const QString directory = m_info.regionDirectory ? rec(TableId::Innstillinger).text(INN::ARKIVKATALOG)
                                                     : WindowDatasett::ofWindow().text(DAT::ARKIVKATALOG);
    return Glo::rightTrimmed(directory) + QLatin1Char('/') + m_info.defaultFile;
}

bool MasterListWindow::storeEditedRow()
{
    // An import reads the list again from the start: a row being edited in
    // place is stored first, and a row that cannot be stored stops the import.
    BrowseManager &l = *m_ui->liste;
    return !l.editing() || l.writeEditedRow();
}

void MasterListWindow::lesInn()
{
    if (!storeEditedRow())
        return;
    // Any file may be chosen here, whatever its extension.
    const QString file = Dialogs::instance().openFile(
        QStringLiteral("Velg importfile"), defaultImportFile(),
        QStringLiteral("Sdv filer|*.sdv|Txt filer|*.txt|Alle filer|*.*"));
    if (!file.isEmpty())
        importFile(file);
}

void MasterListWindow::dropped(const QString &fileName)
{
    // Only ".sdv" files, in any case, and only after a question.
    if (QFileInfo(fileName).suffix().toUpper() != QLatin1String("SDV"))
        return;
    if (!storeEditedRow())
        return;
    const int answer = Dialogs::instance().message(
        QStringLiteral("Skal konti i fila: ") + Glo::rightTrimmed(fileName) + QStringLiteral("|leses inn?"),
        QStringLiteral("Les inn"), Dialogs::Question, QStringLiteral("Ja|Nei"), 1);
    if (answer == 1)
        importFile(fileName);
}

void MasterListWindow::showMessage(const QString &text)
{
    // LOC:MELDING holds 30 characters; the count takes the room it needs.
    m_ui->melding->setText(text.size() > MessageWidth ? text : Glo::fit(text, MessageWidth));
    m_ui->melding->repaint();
}

void MasterListWindow::importFile(const QString &fileName)
{
    const SdvImport::Result r = SdvImport::importFile(m_list, fileName, m_count,
                                                      [this](int count) { showMessage(SdvImport::progressText(count)); });
    if (r.status == SdvImport::Result::NotOpened || r.status == SdvImport::Result::Refused)
        return;
    m_ui->liste->resetFromStart();
    if (r.status == SdvImport::Result::Completed) {
        // The count as it stands now, also after a file that stored nothing.
        showMessage(SdvImport::progressText(m_count));
        Dialogs::instance().message(SdvImport::summaryText(r.stored, r.skipped));
    }
}

void setUpListButtons(WindowController &window, BrowseManager &list, const ListButtons &b)
{
    const bool lookup = window.request() == ThreadContext::SelectRecord;
    window.setCloseButton(b.lukk, lookup ? ThreadContext::RequestCancelled : ThreadContext::RequestCompleted);
    list.setInsertButton(b.ny);
    list.setChangeButton(b.endre);
    list.setDeleteButton(b.slette);
    if (lookup) {
        list.setSelectButton(b.velg);
        b.velg->setDefault(true);
    } else {
        b.velg->hide();
    }
}

void setFilterIcons(QAbstractButton *set, QAbstractButton *clear)
{
    set->setIcon(set->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    clear->setIcon(clear->style()->standardIcon(QStyle::SP_DialogResetButton));
}

QString titleWithDatasett(const QString &title)
{
    return title + QStringLiteral(" [") + Glo::rightTrimmed(WindowDatasett::ofWindow().text(DAT::DATASETT))
        + QLatin1Char(']');
}

int runMasterList(MasterList list)
{
    MasterListWindow window(list);
    return window.RunWindow();
}
