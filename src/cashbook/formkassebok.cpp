#include "formkassebok.h"
#include "attachmentflow.h"
#include "cashbookcalls.h"
#include "entryrules.h"
#include "listlogic.h"
#include "openattachment.h"
#include "posting.h"
#include "postingwrite.h"
#include "wordvoucher.h"
#include "app/globals.h"
#include "app/help.h"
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
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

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
    const char *name;   // object name of the entry
    int field;          // K_B field
    TableId table;
    int codeField;
    int textField;
    int key;
    int called;         // lookup procedure number
    Procedure procedure;
    int width;          // characters the entry takes
};
const Account Accounts[] = {
    {"hovedbokkonto", K_B::HOVEDBOKKONTO, TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST,
     K_H::KONTO_HOVEDBOKKONTO_KEY, FormKasseBokCall::BrowHovedbokkonto, Procedure::BrowHovedbokkonto, 8},
    {"koststed", K_B::KOSTSTED, TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, K_K::KONTO_KOSTSTED_KEY,
     FormKasseBokCall::BrowKoststed, Procedure::BrowKoststed, 7},
    {"prosjekt", K_B::PROSJEKT, TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST, K_P::KONTO_PROSJEKT_KEY,
     FormKasseBokCall::BrowProsjekt, Procedure::BrowProsjekt, 5},
    {"formaal", K_B::FORMAAL, TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, K_F::KONTO_FORMAAL_KEY,
     FormKasseBokCall::BrowFormaal, Procedure::BrowFormaal, 3},
    {"kappost", K_B::KAPPOST, TableId::Kappost, KAP::KAPPOST, KAP::TEKST, KAP::KAPPOST_KEY,
     FormKasseBokCall::BrowKappost, Procedure::BrowKappost, 6},
};
constexpr int AccountCount = int(std::size(Accounts));
constexpr int LedgerAccount = 0;

// The cash side and the master table of each of its parts (the first four
// accounts above).
const int CashFields[] = {K_B::KASSE_HOVEDBOKKONTO, K_B::KASSE_KOSTSTED, K_B::KASSE_PROSJEKT, K_B::KASSE_FORMAAL};
const char *const CashNames[] = {"kasseHovedbokkonto", "kasseKoststed", "kasseProsjekt", "kasseFormaal"};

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
    bool findReceiptReport();
    void afterSave();
    QWidget *controlForField(int field);

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_aar = nullptr;
    QLineEdit *m_periode = nullptr;
    QLabel *m_periodeTekst = nullptr;
    QLineEdit *m_bilagsnr = nullptr;
    QLineEdit *m_dato = nullptr;
    QPushButton *m_datoKalender = nullptr;
    QPushButton *m_standardpostering = nullptr;
    QPushButton *m_nyStandardpostering = nullptr;
    QLineEdit *m_account[AccountCount] = {};
    QPushButton *m_accountLookup[AccountCount] = {};
    QLabel *m_accountText[AccountCount] = {};
    QLineEdit *m_klientnummer = nullptr;
    QLineEdit *m_filnavn = nullptr;
    QPushButton *m_velgDokument = nullptr;
    QPushButton *m_slettVedlegg = nullptr;
    QPushButton *m_apneDokument = nullptr;
    QPlainTextEdit *m_tekst = nullptr;
    QLineEdit *m_debet = nullptr;
    QLineEdit *m_kredit = nullptr;
    QLineEdit *m_saldo = nullptr;
    QPushButton *m_kvittering = nullptr;
    QCheckBox *m_autoNyPost = nullptr;
    QLineEdit *m_cash[4] = {};
    QLabel *m_cashText[4] = {};
    QLineEdit *m_debetKasse = nullptr;
    QLineEdit *m_kreditKasse = nullptr;
    QLineEdit *m_saldoKasse = nullptr;
    QLabel *m_melding = nullptr;
    QPushButton *m_lagre = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_avbryt = nullptr;
    QPushButton *m_hjelp = nullptr;
    QLineEdit *m_regIdent = nullptr;
    QLineEdit *m_regDato = nullptr;
    QPushButton *m_utforsker = nullptr;

    bool m_locked = false;          // the posting's period is locked
    EntryFormState m_state;
    // A voucher document of the program that "Slett vedlegg" let go of:
    // deleted once the posting is saved without it.
    QString m_documentToDelete;
};

// --- the window -----------------------------------------------------------------------

QLineEdit *lineEdit(QWidget *parent, const char *name, bool shownOnly, int chars = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(shownOnly);
    e->setAcceptDrops(false);   // a file dropped on a field goes to the form
    if (chars > 0) {
        e->setMaxLength(chars);
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (chars + 1) + 12);
    }
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &tip = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QPushButton *dots(QWidget *parent, const QString &name, const QString &tip)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QLabel *textLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(180);
    return l;
}

QWidget *FormKasseBokWindow::buildWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("FormKasseBok"));
    dialog->setWindowTitle(QStringLiteral("Skjema Kassebok"));
    auto *main = new QVBoxLayout(dialog);

    m_tabs = new QTabWidget(dialog);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    main->addWidget(m_tabs);

    // --- "&Bilag" ---
    auto *bilag = new QWidget;
    bilag->setObjectName(QStringLiteral("tabBilag"));
    auto *grid = new QGridLayout(bilag);
    int row = 0;
    {
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("År:"), bilag));
        m_aar = lineEdit(bilag, "aar", true, 4);
        line->addWidget(m_aar);
        line->addSpacing(12);
        line->addWidget(new QLabel(QStringLiteral("Periode:"), bilag));
        m_periode = lineEdit(bilag, "periode", true, 2);
        line->addWidget(m_periode);
        m_periodeTekst = textLabel(bilag, QStringLiteral("periodeTekst"));
        line->addWidget(m_periodeTekst);
        line->addStretch();
        line->addWidget(new QLabel(QStringLiteral("Løpenr:"), bilag));
        m_bilagsnr = lineEdit(bilag, "bilagsnr", true, 5);
        m_bilagsnr->setToolTip(QStringLiteral("Bilagsnummer"));
        line->addWidget(m_bilagsnr);
        grid->addLayout(line, row++, 0, 1, 4);
    }
    {
        grid->addWidget(new QLabel(QStringLiteral("Dato:"), bilag), row, 0);
        auto *line = new QHBoxLayout;
        m_dato = lineEdit(bilag, "dato", false, 8);
        m_dato->setToolTip(QStringLiteral("Dato for registreringen"));
        line->addWidget(m_dato);
        m_datoKalender = dots(bilag, QStringLiteral("datoKalender"), QStringLiteral("Kalender"));
        line->addWidget(m_datoKalender);
        line->addStretch();
        m_standardpostering = button(bilag, "standardpostering", QStringLiteral("Standardpostering"),
                                     QStringLiteral("Velg en standardpostering"));
        line->addWidget(m_standardpostering);
        m_nyStandardpostering = button(bilag, "nyStandardpostering", QStringLiteral("Opprett ny standardpostering"));
        line->addWidget(m_nyStandardpostering);
        grid->addLayout(line, row++, 1, 1, 3);
    }
    {
        auto *group = new QGroupBox(QStringLiteral("Kontonummer"), bilag);
        group->setObjectName(QStringLiteral("kontonummer"));
        auto *g = new QGridLayout(group);
        const char *const labels[] = {"Hovedbokkonto:", "Koststed:", "Prosjekt:", "Formål:"};
        const char *const tips[] = {"", "Slå opp koststed", "Slå opp prosjekt", "Slå opp formål"};
        for (int i = 0; i < 4; ++i) {
            g->addWidget(new QLabel(QString::fromUtf8(labels[i]), group), i, 0);
            m_account[i] = lineEdit(group, Accounts[i].name, false, Accounts[i].width);
            g->addWidget(m_account[i], i, 1);
            m_accountLookup[i] = dots(group, QLatin1String(Accounts[i].name) + QStringLiteral("Oppslag"),
                                      QString::fromUtf8(tips[i]));
            g->addWidget(m_accountLookup[i], i, 2);
            m_accountText[i] = textLabel(group, QLatin1String(Accounts[i].name) + QStringLiteral("Tekst"));
            g->addWidget(m_accountText[i], i, 3);
        }
        g->setColumnStretch(3, 1);
        grid->addWidget(group, row++, 0, 1, 4);
    }
    {
        const int i = AccountCount - 1;   // Kappost
        grid->addWidget(new QLabel(QStringLiteral("Kappost:"), bilag), row, 0);
        auto *line = new QHBoxLayout;
        m_account[i] = lineEdit(bilag, Accounts[i].name, false, Accounts[i].width);
        line->addWidget(m_account[i]);
        m_accountLookup[i] = dots(bilag, QLatin1String(Accounts[i].name) + QStringLiteral("Oppslag"), QString());
        line->addWidget(m_accountLookup[i]);
        m_accountText[i] = textLabel(bilag, QLatin1String(Accounts[i].name) + QStringLiteral("Tekst"));
        line->addWidget(m_accountText[i], 1);
        grid->addLayout(line, row++, 1, 1, 3);
    }
    {
        grid->addWidget(new QLabel(QStringLiteral("Klientnummer:"), bilag), row, 0);
        m_klientnummer = lineEdit(bilag, "klientnummer", false, 9);
        grid->addWidget(m_klientnummer, row++, 1);
    }
    {
        grid->addWidget(new QLabel(QStringLiteral("Filnavn dokument:"), bilag), row, 0);
        auto *line = new QHBoxLayout;
        m_filnavn = lineEdit(bilag, "filnavnDokument", true);
        m_filnavn->setToolTip(QStringLiteral("Filnavn på ev. dokument som knyttes til bilaget.\n"
                                             "Obs! Kan hentes ved dra og slipp fra Windows utforsker."));
        line->addWidget(m_filnavn, 1);
        m_velgDokument = dots(bilag, QStringLiteral("velgDokument"), QStringLiteral("Velg dokument"));
        line->addWidget(m_velgDokument);
        m_slettVedlegg = button(bilag, "slettVedlegg", QStringLiteral("Slett vedlegg"));
        line->addWidget(m_slettVedlegg);
        m_apneDokument = button(bilag, "apneDokument", QStringLiteral("Åpne dokument"));
        line->addWidget(m_apneDokument);
        grid->addLayout(line, row++, 1, 1, 3);
    }
    {
        grid->addWidget(new QLabel(QStringLiteral("Tekst:"), bilag), row, 0, Qt::AlignTop);
        m_tekst = new QPlainTextEdit(bilag);
        m_tekst->setObjectName(QStringLiteral("tekst"));
        m_tekst->setAcceptDrops(false);
        m_tekst->setTabChangesFocus(true);
        m_tekst->setFixedHeight(m_tekst->fontMetrics().lineSpacing() * 3 + 14);
        grid->addWidget(m_tekst, row++, 1, 1, 3);
    }
    {
        auto *line = new QHBoxLayout;
        grid->addWidget(new QLabel(QStringLiteral("Debet:"), bilag), row, 0);
        m_debet = lineEdit(bilag, "debet", false, 14);
        m_debet->setAlignment(Qt::AlignRight);
        line->addWidget(m_debet);
        line->addSpacing(12);
        line->addWidget(new QLabel(QStringLiteral("Kredit:"), bilag));
        m_kredit = lineEdit(bilag, "kredit", false, 14);
        m_kredit->setAlignment(Qt::AlignRight);
        line->addWidget(m_kredit);
        line->addSpacing(12);
        line->addWidget(new QLabel(QStringLiteral("Saldo"), bilag));
        m_saldo = lineEdit(bilag, "saldo", true, 14);
        m_saldo->setAlignment(Qt::AlignRight);
        line->addWidget(m_saldo);
        line->addStretch();
        m_kvittering = button(bilag, "kvittering", QStringLiteral("Kvittering"),
                              QStringLiteral("Lagrer posten og skriver ut kvittering"));
        line->addWidget(m_kvittering);
        grid->addLayout(line, row++, 1, 1, 3);
    }
    {
        m_autoNyPost = new QCheckBox(QStringLiteral("Automatisk ny post ved lagring"), bilag);
        m_autoNyPost->setObjectName(QStringLiteral("autoNyPost"));
        grid->addWidget(m_autoNyPost, row++, 1, 1, 3);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    m_tabs->addTab(bilag, QStringLiteral("&Bilag"));

    // --- "&Kasse" ---
    auto *kasse = new QWidget;
    kasse->setObjectName(QStringLiteral("tabKasse"));
    auto *kl = new QVBoxLayout(kasse);
    auto *group = new QGroupBox(QStringLiteral("Kasse"), kasse);
    group->setObjectName(QStringLiteral("kasse"));
    auto *g = new QGridLayout(group);
    const char *const labels[] = {"Hovedbokkonto:", "Koststed:", "Prosjekt:", "Formål:"};
    for (int i = 0; i < 4; ++i) {
        g->addWidget(new QLabel(QString::fromUtf8(labels[i]), group), i, 0);
        m_cash[i] = lineEdit(group, CashNames[i], true, Accounts[i].width);
        g->addWidget(m_cash[i], i, 1);
        m_cashText[i] = textLabel(group, QLatin1String(CashNames[i]) + QStringLiteral("Tekst"));
        g->addWidget(m_cashText[i], i, 2);
    }
    g->addWidget(new QLabel(QStringLiteral("Debet"), group), 4, 0);
    m_debetKasse = lineEdit(group, "debetKasse", true, 14);
    m_debetKasse->setAlignment(Qt::AlignRight);
    g->addWidget(m_debetKasse, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Kredit"), group), 5, 0);
    m_kreditKasse = lineEdit(group, "kreditKasse", true, 14);
    m_kreditKasse->setAlignment(Qt::AlignRight);
    g->addWidget(m_kreditKasse, 5, 1);
    g->addWidget(new QLabel(QStringLiteral("Saldo"), group), 6, 0);
    m_saldoKasse = lineEdit(group, "saldoKasse", true, 14);
    m_saldoKasse->setAlignment(Qt::AlignRight);
    g->addWidget(m_saldoKasse, 6, 1);
    g->setColumnStretch(2, 1);
    kl->addWidget(group);
    kl->addStretch();
    m_tabs->addTab(kasse, QStringLiteral("&Kasse"));

    // --- below the tabs ---
    m_melding = new QLabel(dialog);
    m_melding->setObjectName(QStringLiteral("melding"));
    m_melding->setMinimumWidth(m_melding->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    QFont bold = m_melding->font();
    bold.setBold(true);
    m_melding->setFont(bold);
    main->addWidget(m_melding);
    auto *bottom = new QHBoxLayout;
    m_lagre = button(dialog, "lagre", QStringLiteral("Lagre"), QStringLiteral("Lagre posten uten å lukke vinduet"));
    m_ok = button(dialog, "ok", QStringLiteral("OK"));
    m_ok->setDefault(true);
    m_avbryt = button(dialog, "avbryt", QStringLiteral("Avbryt"));
    m_hjelp = button(dialog, "hjelp", QStringLiteral("Hjelp"));
    m_utforsker = button(dialog, "utforsker", QStringLiteral("Utforsker"),
                         QStringLiteral("Åpne windows utforsker i dokumentkatalog"));
    m_regIdent = lineEdit(dialog, "regIdent", true, 10);
    m_regDato = lineEdit(dialog, "regDato", true, 8);
    bottom->addWidget(m_utforsker);
    bottom->addWidget(m_regIdent);
    bottom->addWidget(m_regDato);
    bottom->addStretch();
    bottom->addWidget(m_lagre);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_avbryt);
    bottom->addWidget(m_hjelp);
    main->addLayout(bottom);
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
    setOkButton(m_ok);
    setSaveButton(m_lagre);
    setFirstField(m_dato);
    setCloseButton(m_avbryt, ThreadContext::RequestCancelled);
    // A view closes without a question; otherwise the form opens on the
    // posting to delete (OK deletes it without a question) and asks about
    // unsaved changes when it closes.
    if (request() == ThreadContext::ViewRecord)
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::Cancel});
    else
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::SaveQuery});
    if (request() == ThreadContext::DeleteRecord)
        m_lagre->setVisible(false);
    setActionMessage(m_melding);

    for (int i = 0; i < AccountCount; ++i)
        addCalledProcedure(Accounts[i].called, [p = Accounts[i].procedure] { Procedures::call(p); });
    addCalledProcedure(FormKasseBokCall::BrowStandardposteringer,
                       [] { Procedures::call(Procedure::BrowStandardposteringer); });
    addCalledProcedure(FormKasseBokCall::FormStandardpostering, [] { CashbookCalls::FormStandardpostering(); });

    acceptDrops(window());
    window()->installEventFilter(new SeveralFilesGuard(window(), [this](const QStringList &files) {
        WindowEvent ev(WindowEvent::User, window(), UserEvent::SeveralFilesDropped);
        ev.text = files.join(QLatin1Char('\n'));
        post(ev);
    }));
    m_autoNyPost->setChecked(glo().AUTO_NY_POST != 0);
    return WindowLevel::Benign;
}

void FormKasseBokWindow::bindFields()
{
    Record &k = posting();
    bind(m_aar, k, K_B::AAR);
    bind(m_periode, k, K_B::PERIODE, FieldFormat::Number);
    bind(m_bilagsnr, k, K_B::BILAGSNR, FieldFormat::Number);
    bind(m_dato, k, K_B::DATO, FieldFormat::DateShort);
    for (int i = 0; i < AccountCount; ++i)
        bind(m_account[i], k, Accounts[i].field, FieldFormat::Auto, [this, i] { return refuseCashAccount(i); });
    bind(m_klientnummer, k, K_B::KLIENTNUMMER);
    bind(m_filnavn, k, K_B::FILNAVN_DOKUMENT);
    bind(m_tekst, k, K_B::TEKST);
    bind(m_debet, k, K_B::DEBET, FieldFormat::MoneyBlankZero);
    bind(m_kredit, k, K_B::KREDIT, FieldFormat::MoneyBlankZero);
    bind(m_saldo, k, K_B::SALDO, FieldFormat::Money);
    for (int i = 0; i < 4; ++i)
        bind(m_cash[i], k, CashFields[i]);
    bind(m_debetKasse, k, K_B::DEBET_KASSE, FieldFormat::MoneyBlankZero);
    bind(m_kreditKasse, k, K_B::KREDIT_KASSE, FieldFormat::MoneyBlankZero);
    bind(m_saldoKasse, k, K_B::SALDO, FieldFormat::Money);
    bind(m_regIdent, k, K_B::REG_IDENT);
    bind(m_regDato, k, K_B::REG_DATO, FieldFormat::DateShort);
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
    m_dato->setReadOnly(!edit);
    for (QLineEdit *e : m_account)
        e->setReadOnly(!edit);
    m_klientnummer->setReadOnly(!edit);
    m_tekst->setReadOnly(!edit);
    m_debet->setReadOnly(!edit);
    m_kredit->setReadOnly(!edit);
    m_bilagsnr->setReadOnly(!s.voucherNumberEditable);
    for (QPushButton *b : m_accountLookup)
        b->setEnabled(edit);
    for (QWidget *w : {static_cast<QWidget *>(m_datoKalender), static_cast<QWidget *>(m_standardpostering),
                       static_cast<QWidget *>(m_nyStandardpostering), static_cast<QWidget *>(m_velgDokument),
                       static_cast<QWidget *>(m_autoNyPost)})
        w->setEnabled(edit);
    m_slettVedlegg->setEnabled(s.deleteAttachment);
    m_apneDokument->setEnabled(s.openDocument);
    m_kvittering->setEnabled(s.receipt);
    m_lagre->setEnabled(s.save);
    if (!s.saveVisible)
        m_lagre->setVisible(false);
    m_ok->setEnabled(s.ok);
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
        m_periodeTekst->setText(p.rec().text(PER::TEKST));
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
    m_apneDokument->setIcon(iconName.isEmpty() ? QIcon() : cashbookIcon(iconName));
    m_kvittering->setToolTip(QStringLiteral("Skriver kvittering til ") + trimmed(glo().PRINTERDEVICE_KVITTERING));
    m_autoNyPost->setChecked(glo().AUTO_NY_POST != 0);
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
    displayField(m_dato);
}

// --- events ----------------------------------------------------------------------------------

QWidget *FormKasseBokWindow::controlForField(int field)
{
    for (int i = 0; i < AccountCount; ++i)
        if (Accounts[i].field == field)
            return m_account[i];
    if (field == K_B::DEBET)
        return m_debet;
    if (field == K_B::KREDIT)
        return m_kredit;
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
    onAccepted(m_kvittering, [this] { return receipt(); });
    onAccepted(m_apneDokument, [this] { openAttachment(window(), tbl(TableId::Kassebok), false); });
    onAccepted(m_utforsker, [this] { ApneKatalog(trimmed(datasett().text(DAT::DOKUMENTKATALOG))); });
    onAccepted(m_hjelp, [] { showHelp(QStringLiteral("Skjema Kassebok")); });
    onAccepted(m_autoNyPost, [this] { glo().AUTO_NY_POST = m_autoNyPost->isChecked() ? 1 : 0; });
    onAccepted(m_slettVedlegg, [this] { deleteAttachment(); });
    onAccepted(m_velgDokument, [this] {
        if (AttachmentFlow::chooseAttachment(posting(), datasett().text(DAT::DOKUMENTKATALOG)))
            requestReset();
    });
    onAccepted(m_datoKalender, [this] { chooseDate(); });
    onAccepted(m_standardpostering, [this] { chooseStandardPosting(); });
    onAccepted(m_nyStandardpostering, [this] { newStandardPosting(); });
    for (int i = 0; i < AccountCount; ++i) {
        onAccepted(m_accountLookup[i], [this, i] { lookupAccount(i); });
        onAccepted(m_account[i], [this, i] { return typedAccount(i); });
    }
    // An amount also goes to the other side of the cash posting.
    onAccepted(m_debet, [this] {
        posting().setMoney(K_B::KREDIT_KASSE, posting().money(K_B::DEBET));
        displayField(m_kreditKasse);
    });
    onAccepted(m_kredit, [this] {
        posting().setMoney(K_B::DEBET_KASSE, posting().money(K_B::KREDIT));
        displayField(m_debetKasse);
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
        select(m_velgDokument);
        return WindowLevel::Notify;
    }
    Record &k = posting();
    const KontoCheck check = KontrollerKonti(k);
    if (check.failed) {
        Dialogs::instance().message(check.message, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        select(controlForField(check.field));
        return WindowLevel::Notify;
    }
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
    const KontoCheck check = KontrollerKonti(k);
    if (check.failed) {
        Dialogs::instance().message(check.message, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        select(controlForField(check.field));
        return WindowLevel::Notify;
    }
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
