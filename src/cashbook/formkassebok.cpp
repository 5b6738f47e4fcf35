#include "formkassebok.h"
#include "attachmentflow.h"
#include "cashbookcalls.h"
#include "entryrules.h"
#include "listlogic.h"
#include "openattachment.h"
#include "posting.h"
#include "platform/table/tableerror.h"
#include "postingwrite.h"
#include "wordvoucher.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/rights.h"
#include "app/shellfiles.h"
#include "app/windowbase.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/threadcontext.h"
#include "ui_formkassebok.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <memory>

namespace {

DateChooser g_dateChooser;

// The calendar of the date's "..." button.
QDate calendarDialog(QWidget *parent, const QDate &start)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("VelgEnDato"));
    dialog.setWindowTitle(QStringLiteral("Velg en dato"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *calendar = new QCalendarWidget(&dialog);
    calendar->setGridVisible(true);
    calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    layout->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Avbryt"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    return dialog.exec() == QDialog::Accepted ? calendar->selectedDate() : QDate();
}

// One account entry of the posting and the master-data table its code is
// looked up in.
struct Account {
    int field;          // K_B field
    TableId table;
    int codeField;
    int textField;
    int key;
    int called;         // lookup procedure number
    Procedure procedure;
};
const Account Accounts[] = {
    {.field = K_B::HOVEDBOKKONTO, .table = TableId::Konto_Hovedbokkonto, .codeField = K_H::HOVEDBOKKONTO,
     .textField = K_H::TEKST, .key = K_H::KONTO_HOVEDBOKKONTO_KEY, .called = FormKasseBokCall::BrowHovedbokkonto,
     .procedure = Procedure::BrowHovedbokkonto},
    {.field = K_B::KOSTSTED, .table = TableId::Konto_Koststed, .codeField = K_K::KOSTSTED, .textField = K_K::TEKST,
     .key = K_K::KONTO_KOSTSTED_KEY, .called = FormKasseBokCall::BrowKoststed, .procedure = Procedure::BrowKoststed},
    {.field = K_B::PROSJEKT, .table = TableId::Konto_Prosjekt, .codeField = K_P::PROSJEKT, .textField = K_P::TEKST,
     .key = K_P::KONTO_PROSJEKT_KEY, .called = FormKasseBokCall::BrowProsjekt, .procedure = Procedure::BrowProsjekt},
    {.field = K_B::FORMAAL, .table = TableId::Konto_Formaal, .codeField = K_F::FORMAAL, .textField = K_F::TEKST,
     .key = K_F::KONTO_FORMAAL_KEY, .called = FormKasseBokCall::BrowFormaal, .procedure = Procedure::BrowFormaal},
    {.field = K_B::KAPPOST, .table = TableId::Kappost, .codeField = KAP::KAPPOST, .textField = KAP::TEKST,
     .key = KAP::KAPPOST_KEY, .called = FormKasseBokCall::BrowKappost, .procedure = Procedure::BrowKappost},
};
constexpr int AccountCount = int(std::size(Accounts));
constexpr int LedgerAccount = 0;

// The cash side and the master table of each of its parts (the first four
// accounts above).
const int CashFields[] = {K_B::KASSE_HOVEDBOKKONTO, K_B::KASSE_KOSTSTED, K_B::KASSE_PROSJEKT, K_B::KASSE_FORMAAL};

// The window's own events.
namespace UserEvent {
inline constexpr int SeveralFilesDropped = 1;
}

QString trimmed(const QString &s) { return s.trimmed(); }

// The local files of a drop.
QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// Takes drops of several files that the window layer leaves alone (it
// takes one file per drop), so the form can say why it refuses them.
class SeveralFilesGuard : public QObject {
public:
    SeveralFilesGuard(QObject *parent, std::function<void(const QStringList &)> dropped)
        : QObject(parent)
        , m_dropped(std::move(dropped))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (localFiles(drag->mimeData()).size() > 1) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList files = localFiles(drop->mimeData());
            if (files.size() > 1) {
                drop->acceptProposedAction();
                m_dropped(files);
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QStringList &)> m_dropped;
};

class FormKasseBokWindow : public ProgramWindow {
public:
    FormKasseBokWindow()
        : ProgramWindow(QStringLiteral("FormKasseBok"))
    {
        useTables({TableId::Datasett, TableId::Kassebok, TableId::Standardposteringer});
        setUsesDatasettTables(true);
        setRightsName(QLatin1String(RightsName::Kassebok));
    }

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    WindowLevel PrimeUpdate() override;
    void PrimeFields() override;
    void Reset(bool force = false) override;
    WindowLevel TakeCompleted(SaveMode mode) override;
    WindowLevel TakeFieldEvent(const WindowEvent &event) override;
    int RunCalledProcedure(int number, int request) override;

private:
    Record &posting() { return rec(TableId::Kassebok); }
    // The datasett this window works with (its accounts and directories).
    const Record &datasett() { return WindowDatasett::ofWindow(); }
    WindowLevel refuse();
    void bindFields();
    void wireHandlers();
    EntryFormState currentState();
    void applyState(const EntryFormState &s);
    bool isCashAccount(const QString &code);
    bool findCode(const Account &a, const QString &code);
    QString codeText(TableId table, int codeField, int textField, int key, const QString &code);
    WindowLevel refuseCashAccount(int i);
    WindowLevel typedAccount(int i);
    void deleteAttachment();
    void lookupAccount(int i);
    void chooseStandardPosting();
    void newStandardPosting();
    void chooseDate();
    WindowLevel receipt();
    bool accountsRefused(Record &k);
    bool findReceiptReport();
    void afterSave();
    QWidget *controlForField(int field);

    std::unique_ptr<Ui::FormKasseBok> m_ui;
    // The account entries in the order of Accounts, and the cash side's.
    std::array<QLineEdit *, AccountCount> m_account = {};
    std::array<QPushButton *, AccountCount> m_accountLookup = {};
    std::array<QLabel *, AccountCount> m_accountText = {};
    std::array<QLineEdit *, 4> m_cash = {};
    std::array<QLabel *, 4> m_cashText = {};

    bool m_locked = false;          // the posting's period is locked
    EntryFormState m_state;
    // A voucher document of the program that "Slett vedlegg" let go of:
    // deleted once the posting is saved without it.
    QString m_documentToDelete;
};

// --- the window -----------------------------------------------------------------------

QWidget *FormKasseBokWindow::buildWindow()
{
    auto *dialog = new QDialog;
    m_ui = std::make_unique<Ui::FormKasseBok>();
    Ui::FormKasseBok &ui = *m_ui;
    ui.setupUi(dialog);
    // An entry is as wide as the characters it takes.
    for (QLineEdit *e : dialog->findChildren<QLineEdit *>())
        if (e->maxLength() < 32767)
            e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (e->maxLength() + 1) + 12);
    // Who registered the posting and when are shown whole: room for an
    // ident of ten capitals and a date of eight digits and points, inside
    // the entry's frame and margins.
    for (const auto &[entry, widest] : {std::pair{ui.regIdent, QString(10, QLatin1Char('W'))},
                                         std::pair{ui.regDato, QStringLiteral("88.88.88")}}) {
        const QMargins m = entry->textMargins();
        const int frame = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, entry);
        entry->setMinimumWidth(entry->fontMetrics().horizontalAdvance(widest) + 2 * frame + 2 * 2 + m.left() + m.right()
                               + 2);
    }
    ui.tekst->setFixedHeight(ui.tekst->fontMetrics().lineSpacing() * 3 + 14);
    m_account = {ui.hovedbokkonto, ui.koststed, ui.prosjekt, ui.formaal, ui.kappost};
    m_accountLookup = {ui.hovedbokkontoOppslag, ui.koststedOppslag, ui.prosjektOppslag, ui.formaalOppslag,
                       ui.kappostOppslag};
    m_accountText = {ui.hovedbokkontoTekst, ui.koststedTekst, ui.prosjektTekst, ui.formaalTekst, ui.kappostTekst};
    m_cash = {ui.kasseHovedbokkonto, ui.kasseKoststed, ui.kasseProsjekt, ui.kasseFormaal};
    m_cashText = {ui.kasseHovedbokkontoTekst, ui.kasseKoststedTekst, ui.kasseProsjektTekst, ui.kasseFormaalTekst};
    return dialog;
}

// --- set-up --------------------------------------------------------------------------------

WindowLevel FormKasseBokWindow::refuse()
{
    if (fm(TableId::Kassebok).reserved())
        rm(TableId::Kassebok).cancelAutoInc();
    setAnswer(ThreadContext::RequestCancelled);
    return WindowLevel::Notify;
}

WindowLevel FormKasseBokWindow::Init()
{
    cashbookState().postLagret = false;
    beginWordVoucherRun();
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    setPrimary(rm(TableId::Kassebok));
    installPostingWriter();   // each save writes the balance (and renumbering) with the posting
    Record &k = posting();
    m_locked = rec(TableId::Periode).num(PER::LOCK) != 0;
    if (takesDatasettCashAccounts(request(), m_locked))
        takeCashAccounts(k, datasett());
    if (request() == ThreadContext::InsertRecord && cashAccountMissing(datasett())) {
        Dialogs::instance().message(QStringLiteral("Kontonummer for kasse er ikke satt!|Registreres i File + Datasett"));
        return refuse();
    }
    if (request() != ThreadContext::DeleteRecord && rec(TableId::Periode).num(PER::PERIODE) == 0) {
        QApplication::beep();
        Dialogs::instance().message(QStringLiteral("Perioden må være registrert!"), QStringLiteral("Advarsel!"),
                                    Dialogs::Exclamation);
        return refuse();
    }

    bindFields();
    wireHandlers();
    setOkButton(m_ui->ok);
    setSaveButton(m_ui->lagre);
    setFirstField(m_ui->dato);
    setCloseButton(m_ui->avbryt, ThreadContext::RequestCancelled);
    // A view closes without a question; otherwise the form opens on the
    // posting to delete (OK deletes it without a question) and asks about
    // unsaved changes when it closes.
    if (request() == ThreadContext::ViewRecord)
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::Cancel});
    else
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::SaveQuery});
    if (request() == ThreadContext::DeleteRecord)
        m_ui->lagre->setVisible(false);
    setActionMessage(m_ui->melding);

    for (int i = 0; i < AccountCount; ++i)
        addCalledProcedure(Accounts[i].called, [p = Accounts[i].procedure] { Procedures::call(p); });
    addCalledProcedure(FormKasseBokCall::BrowStandardposteringer,
                       [] { Procedures::call(Procedure::BrowStandardposteringer); });
    addCalledProcedure(FormKasseBokCall::FormStandardpostering,
                       [] { Procedures::call(Procedure::FormStandardpostering); });

    acceptDrops(window());
    window()->installEventFilter(new SeveralFilesGuard(window(), [this](const QStringList &files) {
        WindowEvent ev(WindowEvent::User, window(), UserEvent::SeveralFilesDropped);
        ev.text = files.join(QLatin1Char('\n'));
        post(ev);
    }));
    m_ui->autoNyPost->setChecked(glo().AUTO_NY_POST != 0);
    return WindowLevel::Benign;
}

void FormKasseBokWindow::bindFields()
{
    Record &k = posting();
    bind(m_ui->aar, k, K_B::AAR);
    bind(m_ui->periode, k, K_B::PERIODE, FieldFormat::Number);
    bind(m_ui->bilagsnr, k, K_B::BILAGSNR, FieldFormat::Number);
    bind(m_ui->dato, k, K_B::DATO, FieldFormat::DateShort);
    for (int i = 0; i < AccountCount; ++i)
        bind(m_account[i], k, Accounts[i].field, FieldFormat::Auto, [this, i] { return refuseCashAccount(i); });
    bind(m_ui->klientnummer, k, K_B::KLIENTNUMMER);
    bind(m_ui->filnavnDokument, k, K_B::FILNAVN_DOKUMENT);
    bind(m_ui->tekst, k, K_B::TEKST);
    bind(m_ui->debet, k, K_B::DEBET, FieldFormat::MoneyBlankZero);
    bind(m_ui->kredit, k, K_B::KREDIT, FieldFormat::MoneyBlankZero);
    bind(m_ui->saldo, k, K_B::SALDO, FieldFormat::Money);
    for (int i = 0; i < 4; ++i)
        bind(m_cash[i], k, CashFields[i]);
    bind(m_ui->debetKasse, k, K_B::DEBET_KASSE, FieldFormat::MoneyBlankZero);
    bind(m_ui->kreditKasse, k, K_B::KREDIT_KASSE, FieldFormat::MoneyBlankZero);
    bind(m_ui->saldoKasse, k, K_B::SALDO, FieldFormat::Money);
    bind(m_ui->regIdent, k, K_B::REG_IDENT);
    bind(m_ui->regDato, k, K_B::REG_DATO, FieldFormat::DateShort);
}

WindowLevel FormKasseBokWindow::PrimeUpdate()
{
    // The caller has normally primed the row and reserved its number; a
    // locked period, or a user who may not write, reserves none. Only
    // where none of this holds does the form reserve the number itself.
    if (request() == ThreadContext::InsertRecord
        && (fm(TableId::Kassebok).reserved() || m_locked || rights() < Rights::Skrive)) {
        PrimeFields();
        form().takePrimed();
        return WindowLevel::Benign;
    }
    return ProgramWindow::PrimeUpdate();
}

void FormKasseBokWindow::PrimeFields()
{
    Record &k = posting();
    k.setNum(K_B::DATO, DayDate::today());
    k.setText(K_B::KAPPOST, glo().KAPPOST);
    k.setBlob(K_B::VEDLEGG, QByteArray());
    CashbookState &state = cashbookState();
    if (state.draSlipp) {
        state.draSlipp = false;
        QString source = k.text(K_B::FILNAVN_DOKUMENT);
        if (source.trimmed().isEmpty())
            source = state.droppedFile;
        state.droppedFile.clear();
        if (!m_locked && !source.trimmed().isEmpty())
            AttachmentFlow::attachFile(k, source);
    }
}

// --- reset --------------------------------------------------------------------------------

EntryFormState FormKasseBokWindow::currentState()
{
    const Record &k = posting();
    EntryFormInput in;
    in.request = request();
    in.periodLocked = m_locked;
    in.rights = rights();
    in.attachmentName = k.text(K_B::FILNAVN_DOKUMENT);
    in.hovedbokkonto = k.text(K_B::HOVEDBOKKONTO);
    in.expenseAccount = datasett().text(DAT::K_U_HOVEDBOKKONTO);
    in.balanceAccount = datasett().text(DAT::K_B_HOVEDBOKKONTO);
    return entryFormState(in);
}

void FormKasseBokWindow::applyState(const EntryFormState &s)
{
    m_state = s;
    showActionMessage(s.message);
    const bool edit = s.editable;
    m_ui->dato->setReadOnly(!edit);
    for (QLineEdit *e : m_account)
        e->setReadOnly(!edit);
    m_ui->klientnummer->setReadOnly(!edit);
    m_ui->tekst->setReadOnly(!edit);
    m_ui->debet->setReadOnly(!edit);
    m_ui->kredit->setReadOnly(!edit);
    m_ui->bilagsnr->setReadOnly(!s.voucherNumberEditable);
    // A posting that can only be looked at: the entries of the posting are
    // disabled, so they look so and take no keys; the cash tab stays open to
    // be read (its entries are read-only always).
    const auto entries = [](QWidget *under) {
        QList<QWidget *> out;
        for (QWidget *w : under->findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
                out << w;
        return out;
    };
    for (QWidget *w : entries(m_ui->tabBilag))
        w->setEnabled(edit);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->regIdent), static_cast<QWidget *>(m_ui->regDato)})
        w->setEnabled(edit);
    for (QWidget *w : entries(m_ui->tabKasse))
        w->setEnabled(true);
    for (QPushButton *b : m_accountLookup)
        b->setEnabled(edit);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->datoKalender), static_cast<QWidget *>(m_ui->standardpostering),
                       static_cast<QWidget *>(m_ui->nyStandardpostering), static_cast<QWidget *>(m_ui->velgDokument),
                       static_cast<QWidget *>(m_ui->autoNyPost)})
        w->setEnabled(edit);
    m_ui->slettVedlegg->setEnabled(s.deleteAttachment);
    m_ui->apneDokument->setEnabled(s.openDocument);
    m_ui->kvittering->setEnabled(s.receipt);
    m_ui->lagre->setEnabled(s.save);
    if (!s.saveVisible)
        m_ui->lagre->setVisible(false);
    m_ui->ok->setEnabled(s.ok);
    window()->setAcceptDrops(edit);
}

void FormKasseBokWindow::Reset(bool force)
{
    Record &k = posting();
    // The posting's period: its text and its lock.
    {
        FileManager &p = fm(TableId::Periode);
        p.rec().clear();
        p.rec().setText(PER::AAR, k.text(K_B::AAR));
        p.rec().setNum(PER::PERIODE, k.num(K_B::PERIODE));
        if (p.fetch(PER::PERIODE_KEY) == Level::Benign)
            m_locked = p.rec().num(PER::LOCK) != 0;
        m_ui->periodeTekst->setText(p.rec().text(PER::TEKST));
    }
    if (takesDatasettCashAccounts(request(), m_locked))
        takeCashAccounts(k, datasett());
    // The cash side's texts first, the posting's own last: the master
    // buffers then hold the posting's rows (the voucher document reads them).
    for (int i = 0; i < 4; ++i)
        m_cashText[i]->setText(codeText(Accounts[i].table, Accounts[i].codeField, Accounts[i].textField,
                                        Accounts[i].key, k.text(CashFields[i])));
    for (int i = AccountCount - 1; i >= 0; --i)
        m_accountText[i]->setText(codeText(Accounts[i].table, Accounts[i].codeField, Accounts[i].textField,
                                           Accounts[i].key, k.text(Accounts[i].field)));

    applyState(currentState());
    const QString iconName = attachmentIconName(k.text(K_B::FILNAVN_DOKUMENT));
    m_ui->apneDokument->setIcon(iconName.isEmpty() ? QIcon() : cashbookIcon(iconName));
    m_ui->kvittering->setToolTip(QStringLiteral("Skriver kvittering til ") + trimmed(glo().PRINTERDEVICE_KVITTERING));
    m_ui->autoNyPost->setChecked(glo().AUTO_NY_POST != 0);
    ProgramWindow::Reset(force);
}

// --- lookups ------------------------------------------------------------------------------

bool FormKasseBokWindow::isCashAccount(const QString &code)
{
    const QString c = code.trimmed();
    return !c.isEmpty() && Collation::equal(c, datasett().text(DAT::KASSE_HOVEDBOKKONTO).trimmed());
}

bool FormKasseBokWindow::findCode(const Account &a, const QString &code)
{
    FileManager &m = fm(a.table);
    m.rec().clear();
    m.rec().setText(a.codeField, code);
    return m.tryFetch(a.key) == Level::Benign;
}

QString FormKasseBokWindow::codeText(TableId table, int codeField, int textField, int key, const QString &code)
{
    FileManager &m = fm(table);
    m.rec().clear();
    if (code.trimmed().isEmpty())
        return QString();
    m.rec().setText(codeField, code);
    return m.fetch(key) == Level::Benign ? m.rec().text(textField) : QString();
}

// The ledger account may not be the cash account: checked when the entry
// is left and again on OK.
WindowLevel FormKasseBokWindow::refuseCashAccount(int i)
{
    if (i != LedgerAccount || !m_state.editable || !isCashAccount(posting().text(Accounts[i].field)))
        return WindowLevel::Benign;
    Dialogs::instance().message(QStringLiteral("Kassekonto er ikke gyldig her!"));
    select(m_account[i]);
    return WindowLevel::Notify;
}

// A typed account code that is not found opens its lookup list on it.
WindowLevel FormKasseBokWindow::typedAccount(int i)
{
    const Account &a = Accounts[i];
    Record &k = posting();
    const QString code = k.text(a.field).trimmed();
    requestReset();
    if (code.isEmpty() || findCode(a, code))
        return WindowLevel::Benign;
    if (err() != TableError::RecordNotFound) {
        // the master table could not be read: said so, no lookup list
        Dialogs::instance().message(unreadMessage(QStringLiteral("Koden ") + code), QStringLiteral("Advarsel!"),
                                    Dialogs::Exclamation);
        select(m_account[i]);
        return WindowLevel::Notify;
    }
    rec(a.table).clear();
    rec(a.table).setText(a.codeField, code);
    if (RunCalledProcedure(a.called, ThreadContext::SelectRecord) != ThreadContext::RequestCompleted) {
        select(m_account[i]);
        return WindowLevel::Notify;
    }
    k.setText(a.field, rec(a.table).text(a.codeField));
    displayField(m_account[i]);
    return refuseCashAccount(i);
}

void FormKasseBokWindow::lookupAccount(int i)
{
    const Account &a = Accounts[i];
    Record &k = posting();
    rec(a.table).clear();
    rec(a.table).setText(a.codeField, k.text(a.field));
    if (RunCalledProcedure(a.called, ThreadContext::SelectRecord) == ThreadContext::RequestCompleted) {
        k.setText(a.field, rec(a.table).text(a.codeField));
        displayField(m_account[i]);
        if (i == LedgerAccount && isCashAccount(k.text(a.field))) {
            Dialogs::instance().message(QStringLiteral("Kassekonto er ikke gyldig her!"));
            select(m_account[i]);
        }
    }
    requestReset();
}

void FormKasseBokWindow::chooseStandardPosting()
{
    if (RunCalledProcedure(FormKasseBokCall::BrowStandardposteringer, ThreadContext::SelectRecord)
        != ThreadContext::RequestCompleted)
        return;
    const Record &s = rec(TableId::Standardposteringer);
    Record &k = posting();
    k.setText(K_B::HOVEDBOKKONTO, s.text(S_P::HOVEDBOKKONTO));
    k.setText(K_B::KOSTSTED, s.text(S_P::KOSTSTED));
    k.setText(K_B::PROSJEKT, s.text(S_P::PROSJEKT));
    k.setText(K_B::FORMAAL, s.text(S_P::FORMAAL));
    requestReset();
}

void FormKasseBokWindow::newStandardPosting()
{
    Record &s = rec(TableId::Standardposteringer);
    const Record &k = posting();
    s.clear();
    s.setText(S_P::HOVEDBOKKONTO, k.text(K_B::HOVEDBOKKONTO));
    s.setText(S_P::KOSTSTED, k.text(K_B::KOSTSTED));
    s.setText(S_P::PROSJEKT, k.text(K_B::PROSJEKT));
    s.setText(S_P::FORMAAL, k.text(K_B::FORMAAL));
    s.setText(S_P::TEKST, k.text(K_B::TEKST));
    RunCalledProcedure(FormKasseBokCall::FormStandardpostering, ThreadContext::InsertRecord);
}

int FormKasseBokWindow::RunCalledProcedure(int number, int calledRequest)
{
    if (request() == ThreadContext::ViewRecord && number >= FormKasseBokCall::BrowHovedbokkonto
        && number <= FormKasseBokCall::BrowKappost)
        return ThreadContext::RequestCancelled;
    return ProgramWindow::RunCalledProcedure(number, calledRequest);
}

void FormKasseBokWindow::chooseDate()
{
    Record &k = posting();
    const QDate start = DayDate::toDate(qint32(k.num(K_B::DATO)));
    const QDate chosen = g_dateChooser ? g_dateChooser(window(), start) : calendarDialog(window(), start);
    if (!chosen.isValid())
        return;
    k.setNum(K_B::DATO, DayDate::fromDate(chosen));
    displayField(m_ui->dato);
}

// --- events ----------------------------------------------------------------------------------

QWidget *FormKasseBokWindow::controlForField(int field)
{
    for (int i = 0; i < AccountCount; ++i)
        if (Accounts[i].field == field)
            return m_account[i];
    if (field == K_B::DEBET)
        return m_ui->debet;
    if (field == K_B::KREDIT)
        return m_ui->kredit;
    return firstField();
}

void FormKasseBokWindow::deleteAttachment()
{
    if (!m_state.deleteAttachment)
        return;
    const AttachmentFlow::Removal r =
        AttachmentFlow::deleteAttachment(tbl(TableId::Kassebok), datasett().text(DAT::ARKIVKATALOG));
    if (r.removed) {
        if (!r.documentToDelete.isEmpty())
            m_documentToDelete = r.documentToDelete;
        requestReset();
    }
}

// What the buttons and entries run. Buttons that change the posting are
// enabled only while it can be edited; entries that are read-only run
// nothing.
void FormKasseBokWindow::wireHandlers()
{
    onAccepted(m_ui->kvittering, [this] { return receipt(); });
    onAccepted(m_ui->apneDokument, [this] { openAttachment(window(), tbl(TableId::Kassebok), false); });
    onAccepted(m_ui->utforsker, [this] { ApneKatalog(trimmed(datasett().text(DAT::DOKUMENTKATALOG))); });
    setHelp(QStringLiteral("Skjema Kassebok"), m_ui->hjelp);
    onAccepted(m_ui->autoNyPost, [this] { glo().AUTO_NY_POST = m_ui->autoNyPost->isChecked() ? 1 : 0; });
    onAccepted(m_ui->slettVedlegg, [this] { deleteAttachment(); });
    onAccepted(m_ui->velgDokument, [this] {
        if (AttachmentFlow::chooseAttachment(posting(), datasett().text(DAT::DOKUMENTKATALOG)))
            requestReset();
    });
    onAccepted(m_ui->datoKalender, [this] { chooseDate(); });
    setLookupKey(m_ui->dato, m_ui->datoKalender);
    // Tab goes from entry to entry; each "..." by F4 in its entry, the
    // standard posting buttons by F6 and Shift+F6 (their tips say so; in
    // the .ui the shortcut follows the text, which would replace it).
    onAccepted(m_ui->standardpostering, [this] { chooseStandardPosting(); });
    onAccepted(m_ui->nyStandardpostering, [this] { newStandardPosting(); });
    for (int i = 0; i < AccountCount; ++i) {
        onAccepted(m_accountLookup[i], [this, i] { lookupAccount(i); });
        setLookupKey(m_account[i], m_accountLookup[i]);
        onAccepted(m_account[i], [this, i] { return typedAccount(i); });
    }
    // An amount also goes to the other side of the cash posting.
    onAccepted(m_ui->debet, [this] {
        posting().setMoney(K_B::KREDIT_KASSE, posting().money(K_B::DEBET));
        displayField(m_ui->kreditKasse);
    });
    onAccepted(m_ui->kredit, [this] {
        posting().setMoney(K_B::DEBET_KASSE, posting().money(K_B::KREDIT));
        displayField(m_ui->debetKasse);
    });
}

WindowLevel FormKasseBokWindow::TakeFieldEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::Drop) {
        if (!m_state.editable) {
            QApplication::beep();
            return WindowLevel::Benign;
        }
        binder().readUnsignalled();
        if (AttachmentFlow::acceptDroppedFiles({event.text})) {
            AttachmentFlow::attachFile(posting(), event.text);
            requestReset();
        }
        return WindowLevel::Benign;
    }
    if (event.type == WindowEvent::User && event.value == UserEvent::SeveralFilesDropped) {
        AttachmentFlow::acceptDroppedFiles(event.text.split(QLatin1Char('\n')));
        return WindowLevel::Benign;
    }
    const WindowLevel rc = ProgramWindow::TakeFieldEvent(event);
    if (event.type == WindowEvent::History)
        requestReset();
    return rc;
}

// --- saving --------------------------------------------------------------------------------

void FormKasseBokWindow::afterSave()
{
    Record &k = posting();
    glo().KAPPOST = Glo::fit(k.text(K_B::KAPPOST), GloWidth::KAPPOST);
    if (!m_documentToDelete.isEmpty() && k.text(K_B::FILNAVN_DOKUMENT).trimmed() != m_documentToDelete)
        QFile::remove(m_documentToDelete);
    m_documentToDelete.clear();
}

WindowLevel FormKasseBokWindow::TakeCompleted(SaveMode mode)
{
    if (request() != ThreadContext::InsertRecord && request() != ThreadContext::ChangeRecord)
        return ProgramWindow::TakeCompleted(mode);
    const EntryFormState s = currentState();
    if (!s.editable)
        return WindowLevel::Notify;
    if (s.voucherMissing) {
        Dialogs::instance().message(QStringLiteral("Posten kan ikke lagres før et bilag er vedlagt!"),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        select(m_ui->velgDokument);
        return WindowLevel::Notify;
    }
    Record &k = posting();
    if (accountsRefused(k))
        return WindowLevel::Notify;
    takeCashAccounts(k, datasett());
    syncCashAmounts(k);
    ForberedLagring();
    if (mode == SaveMode::Stay)
        showActionMessage(EntryText::forRequest(ThreadContext::ChangeRecord));
    const WindowLevel rc = ProgramWindow::TakeCompleted(mode);
    if (rc == WindowLevel::Benign && answer() == ThreadContext::RequestCompleted && !form().recordChanged()) {
        afterSave();
        requestReset();
    }
    return rc;
}

// The account check before a save or a receipt: a failure is said and its
// entry selected.
bool FormKasseBokWindow::accountsRefused(Record &k)
{
    const KontoCheck check = KontrollerKonti(k);
    if (!check.failed)
        return false;
    Dialogs::instance().message(check.message, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    select(controlForField(check.field));
    return true;
}

bool FormKasseBokWindow::findReceiptReport()
{
    const QString key = glo().RAPPORT_KVITTERING.trimmed();
    if (key.isEmpty())
        return false;
    // The catalogue is a local file that may be missing: read it directly,
    // so a missing file means "no receipt report", not a failed window.
    Table &t = tbl(TableId::Rapport);
    const bool wasOpen = t.isOpen();
    if (!wasOpen) {
        t.open(AccessMode::ReadOnly);
        if (!t.isOpen())
            return false;
    }
    t.rec().clear();
    t.rec().setText(RAP::RAPPORT, key);
    t.get(RAP::RAPPORTKEY);
    const bool found = !ThreadContext::current().hasError();
    if (!wasOpen)
        t.close();
    return found;
}

WindowLevel FormKasseBokWindow::receipt()
{
    const EntryFormState s = currentState();
    if (!s.receipt)
        return WindowLevel::Notify;
    if (s.editable && Update() != WindowLevel::Benign)
        return WindowLevel::Notify;
    Record &k = posting();
    if (accountsRefused(k))
        return WindowLevel::Notify;
    // Written only where the posting may be saved: insert and change of an
    // open period, and never a locked posting.
    if (s.receiptWrites && k.num(K_B::LOCK) == 0) {
        k.setText(K_B::REG_IDENT, glo().IDENT);
        k.setNum(K_B::REG_DATO, DayDate::today());
        takeCashAccounts(k, datasett());
        syncCashAmounts(k);
        form().saveHistory();
        const int rc = request() == ThreadContext::InsertRecord ? primary()->insert() : primary()->update(true);
        if (rc == Level::Benign) {
            cashbookState().postLagret = true;
            setRequest(ThreadContext::ChangeRecord);
            form().takeSaved();
            afterSave();
        }
    }
    requestReset();

    if (!findReceiptReport()) {
        Dialogs::instance().message(QStringLiteral("Rapport for kvittering ikke definert!"));
        return WindowLevel::Benign;
    }
    const quint8 preview = glo().FORHANDSVISNING;
    glo().FORHANDSVISNING = 0;
    glo().AAR = Glo::fit(k.text(K_B::AAR), GloWidth::AAR);
    glo().PERIODE = qint16(k.num(K_B::PERIODE));
    glo().BILAGSNR = qint16(k.num(K_B::BILAGSNR));
    const bool printed = CashbookCalls::SkrivRapport(glo().PRINTERDEVICE_KVITTERING, 1);
    glo().FORHANDSVISNING = preview;
    if (printed)
        Dialogs::instance().message(QStringLiteral("Rapport for kvittering er sendt til kvitteringsskriver!"));
    return WindowLevel::Benign;
}

} // namespace

void setDateChooser(DateChooser chooser) { g_dateChooser = std::move(chooser); }

int FormKasseBok()
{
    FormKasseBokWindow form;
    return form.RunWindow();
}
