#include "users.h"
#include "adminrules.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/rights.h"
#include "data/dictionary.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "platform/threadcontext.h"
#include "ui_browsaksbehandler.h"
#include "ui_formsaksbehandler.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>
#include <optional>

// --- the list ----------------------------------------------------------------------------

BrowSaksbehandler::BrowSaksbehandler()
    : ProgramWindow(QStringLiteral("BrowSaksbehandler"))
{
    useTables({TableId::Saksbehandler});
    setUsesDatasettTables(true);
}

BrowSaksbehandler::~BrowSaksbehandler() = default;

BrowseManager *BrowSaksbehandler::list() const { return m_ui ? m_ui->liste : nullptr; }

QWidget *BrowSaksbehandler::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::BrowSaksbehandler>();
    m_ui->setupUi(w);
    m_ui->liste->attach(*this, rm(TableId::Saksbehandler));
    m_ui->filter->setMaxLength(GloWidth::FILTER);
    return w;
}

WindowLevel BrowSaksbehandler::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    BrowseManager &l = *m_ui->liste;
    BrowseColumn ident(QStringLiteral("Ident"), SBH::IDENT, FieldFormat::Text);
    ident.width = 90;
    l.addColumn(ident);
    // The name above the user's datasett, in one column.
    BrowseColumn navn = BrowseColumn::stacked({{QStringLiteral("Navn"), SBH::NAVN, FieldFormat::Text},
                                               {QStringLiteral("Datasett"), SBH::DATASETT, FieldFormat::Text}},
                                              260);
    navn.objectName = QStringLiteral("colNavnDatasett");
    l.addColumn(navn);
    l.addSortOrder(SBH::SAKSBEH_KEY);
    l.setLocator(0, BrowseManager::Locator::Step, SBH::IDENT);
    l.setFilterControls(m_ui->filter, m_ui->settFilter, m_ui->slettFilter, &glo().FILTER,
                        AdminRules::userFilterFields());
    l.setInsertButton(m_ui->ny);
    l.setChangeButton(m_ui->endre);
    l.setDeleteButton(m_ui->slette);
    l.setSelectButton(m_ui->velg);
    l.setUpdateProcedure(UserForm);
    registerList(l);
    addCalledProcedure(UserForm, [] { FormSaksbehandler(); });
    setCloseButton(m_ui->lukk, request() == ThreadContext::SelectRecord ? ThreadContext::RequestCancelled
                                                                      : ThreadContext::RequestCompleted);
    setHelp(QStringLiteral("Tabell saksbehandler"), m_ui->hjelp);
    return WindowLevel::Benign;
}

std::unique_ptr<WindowController> makeBrowSaksbehandler() { return std::make_unique<BrowSaksbehandler>(); }

// --- the form ------------------------------------------------------------------------------

namespace {

// The warning image beside "Passord:".
QPixmap warningImage(const QWidget *w)
{
    return w->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20);
}

class FormSaksbehandlerWindow : public ProgramWindow {
public:
    FormSaksbehandlerWindow()
        : ProgramWindow(QStringLiteral("FormSaksbehandler"))
    {
        useTables({TableId::Saksbehandler, TableId::Rettigheter, TableId::Datasett});
        setRightsName(QLatin1String(RightsName::Saksbehandler));
    }

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    WindowLevel Kill() override;
    WindowLevel PrimeUpdate() override;
    void Reset(bool force = false) override;
    WindowLevel TakeCompleted(SaveMode mode) override;

private:
    Record &user() { return rec(TableId::Saksbehandler); }
    void setUpRightsList();
    void applyPasswordRule();
    void applyEnabling();
    WindowLevel datasettAccepted();
    void chooseDatasett();
    bool lookUpDatasett(bool always);

    std::unique_ptr<Ui::FormSaksbehandler> m_ui;
    std::optional<RecordBufferGuard> m_userBuffer;
    QString m_oldPassword;       // SBH:PASSORD as the form opened
    QString m_testPassword;      // LOC:TESTPASSORD, the confirmation
    QString m_storedIdent;       // the ident the row is stored under (blank before an insert is saved)
    bool m_red = false;          // the days count, once red, stays red
    bool m_saved = false;        // "Lagre" wrote the row
};

QWidget *FormSaksbehandlerWindow::buildWindow()
{
    auto *d = new QDialog;
    m_ui = std::make_unique<Ui::FormSaksbehandler>();
    m_ui->setupUi(d);
    m_ui->passord->setMaxLength(AdminRules::passwordWidth());
    m_ui->bekreftPassord->setMaxLength(AdminRules::passwordWidth());
    m_ui->rettighetListe->attach(*this, rm(TableId::Rettigheter));
    m_ui->advarsel->setPixmap(warningImage(d));
    m_ui->advarsel->setVisible(false);
    return d;
}

WindowLevel FormSaksbehandlerWindow::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    // The shared record goes back as it was when the form ends cancelled.
    m_userBuffer.emplace(fm(TableId::Saksbehandler).table());
    // Below level 4 only the own row opens, at level 3.
    const AdminRules::UserFormAccess access = AdminRules::userFormAccess(rights(), user().text(SBH::IDENT), glo().IDENT);
    if (!access.opens) {
        setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    ThreadContext::current().rights = access.level;
    if (request() == ThreadContext::DeleteRecord && !AdminRules::mayDeleteUser(access.level)) {
        Dialogs::instance().message(AdminRules::ownRowDeleteRefusedText(), QStringLiteral("Advarsel"),
                                    Dialogs::Exclamation);
        setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    m_storedIdent = request() == ThreadContext::InsertRecord ? QString() : user().text(SBH::IDENT);
    setPrimary(rm(TableId::Saksbehandler));

    Record &u = user();
    bind(m_ui->ident, u, SBH::IDENT);
    bind(m_ui->navn, u, SBH::NAVN);
    bind(m_ui->stilling, u, SBH::STILLING);
    bind(m_ui->avdeling, u, SBH::AVDELING);
    bind(m_ui->datasett, u, SBH::DATASETT, FieldFormat::Auto, [this] { return datasettAccepted(); });
    bind(m_ui->passord, u, SBH::PASSORD);
    setOkButton(m_ui->ok);
    setSaveButton(m_ui->lagre);
    setFirstField(access.level < Rights::System ? static_cast<QWidget *>(m_ui->passord) : m_ui->ident);
    setCloseButton(m_ui->avbryt, ThreadContext::RequestCancelled);
    if (request() == ThreadContext::ViewRecord)
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::Cancel});
    else
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::SaveQuery});
    if (request() == ThreadContext::DeleteRecord)
        m_ui->lagre->setVisible(false);
    setActionMessage(m_ui->melding, ActionTexts::UserForm);

    for (QWidget *c : {static_cast<QWidget *>(m_ui->ident), static_cast<QWidget *>(m_ui->passord)})
        onAccepted(c, [this] { requestReset(); });
    onAccepted(m_ui->bekreftPassord, [this] {
        m_testPassword = m_ui->bekreftPassord->text();
        requestReset();
    });
    onAccepted(m_ui->velgDatasett, [this] { chooseDatasett(); });
    setHelp(QStringLiteral("Skjema saksbehandler"), m_ui->hjelp);
    addCalledProcedure(FormSaksbehandlerCall::BrowDatasett, [] { Procedures::call(Procedure::BrowDatasett); });
    setUpRightsList();
    return WindowLevel::Benign;
}

void FormSaksbehandlerWindow::setUpRightsList()
{
    BrowseManager &l = *m_ui->rettighetListe;
    BrowseColumn tabell(QStringLiteral("Tabell"), RET::TABELL, FieldFormat::Text);
    tabell.width = 220;
    tabell.editable = true;
    tabell.objectName = QStringLiteral("colTabell");
    tabell.editor = [](QWidget *parent) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("tabellValg"));
        for (const QString &name : glo().RightsTableNames)
            c->addItem(name);
        c->setMaxVisibleItems(10);
        return c;
    };
    l.addColumn(tabell);
    BrowseColumn klasse(QStringLiteral("Klasse"), RET::KLASSE, FieldFormat::NumberBlankZero);
    klasse.width = 120;
    klasse.editable = true;
    klasse.objectName = QStringLiteral("colKlasse");
    klasse.editor = [](QWidget *parent) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("klasseValg"));
        for (const RightsWord &w : glo().R_Q)
            c->addItem(QStringLiteral("%1 %2").arg(w.KLASSE).arg(w.RETTIGHET_TEKST), int(w.KLASSE));
        c->setMaxVisibleItems(20);
        return c;
    };
    l.addColumn(klasse);
    l.addSortOrder(RET::RETTIGHET_KEY, {RangeLimit{RET::IDENT, user().text(SBH::IDENT), {}}});
    l.setLocator(0, BrowseManager::Locator::Step, RET::TABELL);
    l.setInsertButton(m_ui->nyRettighet);
    l.setChangeButton(m_ui->endreRettighet);
    l.setDeleteButton(m_ui->sletteRettighet);
    l.setEditInPlace(true);
    l.setDeleteAsks(false);
    l.setPopupUpdateItems(false);
    l.setPrimeInsert([this](Record &r) { r.setText(RET::IDENT, m_storedIdent); });
    registerList(l);
}

WindowLevel FormSaksbehandlerWindow::PrimeUpdate()
{
    const WindowLevel rc = ProgramWindow::PrimeUpdate();
    // The password as the window opens, to tell a new one from it.
    m_oldPassword = user().text(SBH::PASSORD);
    return rc;
}

// The reset rule: upper case, the date of a confirmed new password, the days
// left.
void FormSaksbehandlerWindow::applyPasswordRule()
{
    Record &u = user();
    u.setText(SBH::IDENT, u.text(SBH::IDENT).toUpper());
    u.setText(SBH::PASSORD, u.text(SBH::PASSORD).toUpper());
    m_testPassword = m_testPassword.toUpper();
    const QString password = rightTrimmed(u.text(SBH::PASSORD));
    if (password != rightTrimmed(m_oldPassword) && rightTrimmed(m_testPassword) == password)
        u.setNum(SBH::PASSORD_ENDRET, DayDate::today());
    const Record &region = rec(TableId::Innstillinger);
    const qint64 validity = region.num(INN::ANTALL_DAGER_PASSORD);
    if (validity == 0) {
        glo().ANTALL_DAGER = 0;
    } else {
        const qint64 days = validity + u.num(SBH::PASSORD_ENDRET) - DayDate::today();
        glo().ANTALL_DAGER = qint16(std::clamp<qint64>(days, 0, 32767));
    }
}

void FormSaksbehandlerWindow::applyEnabling()
{
    const quint8 level = rights();
    const bool own = level < Rights::System;
    const bool editable = !editingDisabled();
    for (QWidget *w : {static_cast<QWidget *>(m_ui->ident), static_cast<QWidget *>(m_ui->navn),
                       static_cast<QWidget *>(m_ui->stilling), static_cast<QWidget *>(m_ui->avdeling),
                       static_cast<QWidget *>(m_ui->datasett), static_cast<QWidget *>(m_ui->velgDatasett)})
        w->setEnabled(!own && editable);
    m_ui->bekreftPassord->setEnabled(editable);
    if (own)
        m_ui->lagre->setEnabled(false);
    const bool rightsTab = editable
        && AdminRules::rightsTabEnabled(request(), level, m_storedIdent, user().text(SBH::IDENT));
    m_ui->faner->setTabEnabled(m_ui->faner->indexOf(m_ui->rettigheter), rightsTab);
}

void FormSaksbehandlerWindow::Reset(bool force)
{
    applyPasswordRule();
    ProgramWindow::Reset(force);
    const qint16 days = glo().ANTALL_DAGER;
    if (days <= rec(TableId::Innstillinger).num(INN::ANTALL_DAGER_VARSEL))
        m_red = true;
    m_ui->advarsel->setVisible(days <= rec(TableId::Innstillinger).num(INN::ANTALL_DAGER_VARSEL));
    m_ui->antallDager->setText(QString::number(days));
    m_ui->antallDager->setStyleSheet(m_red ? QStringLiteral("color: red;") : QStringLiteral("color: blue;"));
    applyEnabling();
}

WindowLevel FormSaksbehandlerWindow::TakeCompleted(SaveMode mode)
{
    m_testPassword = m_ui->bekreftPassord->text();
    applyPasswordRule();
    const QString password = rightTrimmed(user().text(SBH::PASSORD));
    const QString old = rightTrimmed(m_oldPassword);
    if ((request() == ThreadContext::InsertRecord || request() == ThreadContext::ChangeRecord)
        && rightTrimmed(user().text(SBH::IDENT)).isEmpty()) {
        Dialogs::instance().message(AdminRules::blankIdentRefusedText(), QStringLiteral("Advarsel"), Dialogs::Exclamation);
        Reset();
        select(m_ui->ident);
        return WindowLevel::Notify;
    }
    if (request() != ThreadContext::ViewRecord) {
        if (glo().PASSORD_ENDRES == 1 && password == old) {
            Dialogs::instance().message(QStringLiteral("Det må angis et NYTT passord!"), QStringLiteral("Advarsel"),
                                        Dialogs::Exclamation);
            Reset();
            select(m_ui->passord);
            return WindowLevel::Notify;
        }
        if (password != old && rightTrimmed(m_testPassword) != password) {
            Dialogs::instance().message(QStringLiteral("Bekreftelse på passord feilet! Forsøk igjen"),
                                        QStringLiteral("Advarsel"), Dialogs::Exclamation);
            Reset();
            select(m_ui->bekreftPassord);
            return WindowLevel::Notify;
        }
        glo().PASSORD_ENDRES = 0;
    }
    const bool inserting = request() == ThreadContext::InsertRecord;
    const WindowLevel rc = ProgramWindow::TakeCompleted(mode);
    if (rc == WindowLevel::Benign && mode == SaveMode::Stay && request() == ThreadContext::ChangeRecord
        && !ThreadContext::current().hasError()) {
        m_saved = true;
        // The row is stored under this ident now: its rights can be given.
        m_storedIdent = user().text(SBH::IDENT);
        m_oldPassword = user().text(SBH::PASSORD);
        m_testPassword.clear();
        m_ui->bekreftPassord->clear();
        m_ui->rettighetListe->setRange(0, {RangeLimit{RET::IDENT, m_storedIdent, {}}});
        if (inserting)
            showActionMessage(actionText(ActionTexts::UserForm, ThreadContext::ChangeRecord));
        requestReset();
    }
    return rc;
}

WindowLevel FormSaksbehandlerWindow::Kill()
{
    const bool completed = answer() == ThreadContext::RequestCompleted;
    const WindowLevel rc = ProgramWindow::Kill();
    if (m_userBuffer) {
        if (completed) {
            m_userBuffer->release();
        } else if (m_saved) {
            // Saved with "Lagre", then cancelled: the row as stored.
            m_userBuffer->release();
            fm(TableId::Saksbehandler).table().reread();
            ThreadContext::current().clearError();
        }
        m_userBuffer.reset();
    }
    return rc;
}

// The typed datasett must exist; an unknown one opens the datasett list to
// choose one. The shared Datasett record is put back afterwards: choosing a
// user's datasett does not change the one the frame works with.
WindowLevel FormSaksbehandlerWindow::datasettAccepted()
{
    requestReset();
    if (rightTrimmed(user().text(SBH::DATASETT)).isEmpty())
        return WindowLevel::Benign;
    if (lookUpDatasett(false))
        return WindowLevel::Benign;
    select(m_ui->datasett);
    return WindowLevel::Notify;
}

void FormSaksbehandlerWindow::chooseDatasett()
{
    lookUpDatasett(true);
    requestReset();
}

bool FormSaksbehandlerWindow::lookUpDatasett(bool always)
{
    FileManager &d = fm(TableId::Datasett);
    RecordBufferGuard keep(d.table());
    d.rec().clear();
    d.rec().setText(DAT::DATASETT, user().text(SBH::DATASETT));
    if (!always && d.tryFetch(DAT::DATASETTKEY) == Level::Benign)
        return true;
    ThreadContext::current().clearError();
    if (RunCalledProcedure(FormSaksbehandlerCall::BrowDatasett, ThreadContext::SelectRecord)
        != ThreadContext::RequestCompleted)
        return false;
    user().setText(SBH::DATASETT, d.rec().text(DAT::DATASETT));
    displayField(m_ui->datasett);
    return true;
}

} // namespace

int FormSaksbehandler()
{
    FormSaksbehandlerWindow form;
    return form.RunWindow();
}
