#include "standardpostingwindows.h"
#include "app/globals.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "masterlistwindow.h"
#include "platform/dialogs.h"
#include "ui_formstandardpostering.h"
#include "ui_standardpostinglist.h"

using StandardPosting::Part;
using StandardPosting::PartCount;

// --- BrowStandardposteringer ------------------------------------------------------------

StandardPostingListWindow::StandardPostingListWindow()
    : ProgramWindow(QStringLiteral("BrowStandardposteringer"))
{
    useTables({TableId::Standardposteringer});
    setUsesDatasettTables(true);
}

StandardPostingListWindow::~StandardPostingListWindow() = default;

BrowseManager *StandardPostingListWindow::browse() const { return m_ui ? m_ui->liste : nullptr; }

QWidget *StandardPostingListWindow::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::StandardPostingList>();
    m_ui->setupUi(w);
    w->setObjectName(QStringLiteral("BrowStandardposteringer"));
    m_ui->liste->attach(*this, rm(TableId::Standardposteringer));
    m_ui->filter->setMaxLength(GloWidth::FILTER);
    setFilterIcons(m_ui->settFilter, m_ui->slettFilter);
    return w;
}

WindowLevel StandardPostingListWindow::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    window()->setWindowTitle(titleWithDatasett(QStringLiteral("Tabell standardposteringer")));

    BrowseManager &l = *m_ui->liste;
    BrowseColumn name(QStringLiteral("Beskrivelse"), S_P::BESKRIVELSE, FieldFormat::Text);
    name.width = 360;
    name.objectName = QStringLiteral("colBeskrivelse");
    l.addColumn(name);
    l.addSortOrder(S_P::STANDARDPOSTERINGER_KEY);
    l.setLocator(0, BrowseManager::Locator::Step, S_P::BESKRIVELSE);
    l.setFilterControls(m_ui->filter, m_ui->settFilter, m_ui->slettFilter, &glo().FILTER_STANDARDPOSTERINGER,
                        {S_P::BESKRIVELSE, S_P::HOVEDBOKKONTO, S_P::KOSTSTED, S_P::PROSJEKT, S_P::FORMAAL, S_P::TEKST});
    setUpListButtons(*this, l, {m_ui->velg, m_ui->ny, m_ui->endre, m_ui->slette, m_ui->lukk, m_ui->hjelp});
    l.setUpdateProcedure(UpdateForm);
    l.setPrimeInsert([this](Record &r) {
        if (!m_kopi)
            return;
        m_kopi = false;
        r = m_copied;
    });
    registerList(l);
    addCalledProcedure(UpdateForm, [] { FormStandardpostering(); });
    onAccepted(m_ui->kopi, [this] { copy(); });
    setHelp(QStringLiteral("Tabell standardposteringer"), m_ui->hjelp);
    setFirstField(m_ui->liste);
    return WindowLevel::Benign;
}

void StandardPostingListWindow::copy()
{
    BrowseManager &l = *m_ui->liste;
    if (!l.loadCurrent())
        return;
    m_copied = rec(TableId::Standardposteringer);
    m_kopi = true;
    if (!l.pressButton(m_ui->ny))
        m_kopi = false;
}

int BrowStandardposteringer()
{
    StandardPostingListWindow window;
    return window.RunWindow();
}

// --- FormStandardpostering -----------------------------------------------------------------

FormStandardposteringWindow::FormStandardposteringWindow()
    : ProgramWindow(QStringLiteral("FormStandardpostering"))
{
    useTables({TableId::Standardposteringer, TableId::Konto_Hovedbokkonto, TableId::Konto_Koststed,
               TableId::Konto_Prosjekt, TableId::Konto_Formaal});
    setUsesDatasettTables(true);
    setRightsName(QStringLiteral("Standardposteringer"));
}

FormStandardposteringWindow::~FormStandardposteringWindow() = default;

Record &FormStandardposteringWindow::posting() { return rec(TableId::Standardposteringer); }

QWidget *FormStandardposteringWindow::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::FormStandardpostering>();
    m_ui->setupUi(w);
    m_entry = {m_ui->hovedbokkonto, m_ui->koststed, m_ui->prosjekt, m_ui->formaal};
    m_lookup = {m_ui->hovedbokkontoOppslag, m_ui->koststedOppslag, m_ui->prosjektOppslag, m_ui->formaalOppslag};
    m_text = {m_ui->hovedbokkontoTekst, m_ui->koststedTekst, m_ui->prosjektTekst, m_ui->formaalTekst};
    return w;
}

WindowLevel FormStandardposteringWindow::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    setPrimary(rm(TableId::Standardposteringer));
    Record &s = posting();
    bind(m_ui->beskrivelse, s, S_P::BESKRIVELSE);
    for (int i = 0; i < PartCount; ++i) {
        const Part p = Part(i);
        bind(m_entry[i], s, StandardPosting::part(p).field, FieldFormat::Auto, [this, p] { return partAccepted(p); });
        onAccepted(m_lookup[i], [this, p] { return lookupPressed(p); });
        // Tab goes from entry to entry; the "..." is F4 in its entry (its
        // tip says so).
        setLookupKey(m_entry[i], m_lookup[i]);
        const MasterList list = StandardPosting::part(p).list;
        addCalledProcedure(lookupNumber(p), [list] { runMasterList(list); });
    }
    bind(m_ui->tekst, s, S_P::TEKST);

    setOkButton(m_ui->ok);
    // OK tests the four parts before anything else.
    onAccepted(m_ui->ok, [this] { return okPressed(); });
    setCloseButton(m_ui->avbryt, ThreadContext::RequestCancelled);
    setFirstField(m_ui->beskrivelse);
    // A view closes without a question; a delete shows the template and
    // deletes it on OK; otherwise a change left unsaved is asked about.
    if (request() == ThreadContext::ViewRecord)
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::Cancel});
    else
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::SaveQuery});
    setActionMessage(m_ui->melding, ActionTexts::StandardPosting);
    setHelp(QStringLiteral("Skjema Standardposteringer"), m_ui->hjelp);
    return WindowLevel::Benign;
}

void FormStandardposteringWindow::showLookupTexts()
{
    for (int i = 0; i < PartCount; ++i) {
        const MasterListInfo &list = masterList(StandardPosting::part(Part(i)).list);
        m_text[i]->setText(rec(list.table).text(list.textField));
    }
}

void FormStandardposteringWindow::Reset(bool force)
{
    if (!m_acceptingAll && m_ui) {
        StandardPosting::lookUpAll(posting());
        showLookupTexts();
        // The "..." buttons change fields: they go with the entries.
        for (QPushButton *b : m_lookup)
            b->setEnabled(!editingDisabled());
    }
    ProgramWindow::Reset(force);
}

int FormStandardposteringWindow::RunCalledProcedure(int number, int calledRequest)
{
    // A form that only shows a template calls no list.
    if (request() == ThreadContext::ViewRecord)
        return ThreadContext::RequestCancelled;
    return ProgramWindow::RunCalledProcedure(number, calledRequest);
}

WindowLevel FormStandardposteringWindow::refuseCashAccount(Part p)
{
    if (!StandardPosting::isCashAccount(p, posting(), WindowDatasett::ofWindow()))
        return WindowLevel::Benign;
    Dialogs::instance().message(StandardPosting::cashAccountText());
    select(m_entry[int(p)]);
    return WindowLevel::Notify;
}

// An account part entered: a code that is not in the master data opens its
// list as a lookup (cancelled: back to the entry); then the texts and the
// cash-account test. While OK accepts every field only the test runs.
WindowLevel FormStandardposteringWindow::partAccepted(Part p)
{
    Record &s = posting();
    const StandardPosting::PartInfo &info = StandardPosting::part(p);
    if (!m_acceptingAll && !s.text(info.field).trimmed().isEmpty() && !StandardPosting::lookUp(p, s)) {
        const MasterListInfo &list = masterList(info.list);
        rec(list.table).setText(list.codeField, s.text(info.field));
        if (RunCalledProcedure(lookupNumber(p), ThreadContext::SelectRecord) != ThreadContext::RequestCompleted) {
            select(m_entry[int(p)]);
            return WindowLevel::Notify;
        }
        s.setText(info.field, rec(list.table).text(list.codeField));
        displayField(m_entry[int(p)]);
    }
    if (!m_acceptingAll) {
        StandardPosting::lookUpAll(s);
        showLookupTexts();
    }
    return refuseCashAccount(p);
}

WindowLevel FormStandardposteringWindow::lookupPressed(Part p)
{
    binder().readAll();
    Record &s = posting();
    const StandardPosting::PartInfo &info = StandardPosting::part(p);
    const MasterListInfo &list = masterList(info.list);
    rec(list.table).clear();
    rec(list.table).setText(list.codeField, s.text(info.field));
    if (RunCalledProcedure(lookupNumber(p), ThreadContext::SelectRecord) == ThreadContext::RequestCompleted) {
        s.setText(info.field, rec(list.table).text(list.codeField));
        displayField(m_entry[int(p)]);
    }
    StandardPosting::lookUpAll(s);
    showLookupTexts();
    select(m_entry[int(p)]);
    return refuseCashAccount(p);
}

WindowLevel FormStandardposteringWindow::okPressed()
{
    if (request() == ThreadContext::ViewRecord) {
        SetResponse(ThreadContext::RequestCancelled);
        return WindowLevel::Benign;
    }
    // A delete goes at once: a template whose codes have since left the
    // master data can still be removed.
    if (request() == ThreadContext::DeleteRecord)
        return TakeCompleted(SaveMode::Close);
    binder().readAll();
    if (const std::optional<Part> missing = StandardPosting::firstMissing(posting())) {
        Dialogs::instance().message(StandardPosting::part(*missing).missingText, QStringLiteral("Advarsel!"),
                                    Dialogs::Exclamation, QStringLiteral("&OK"), 1);
        select(m_entry[int(*missing)]);
        return WindowLevel::Notify;
    }
    showLookupTexts();
    // Every field once more: the cash-account tests, without the lookups.
    m_acceptingAll = true;
    const WindowLevel checked = checkFields();
    m_acceptingAll = false;
    if (checked != WindowLevel::Benign)
        return WindowLevel::Notify;
    return TakeCompleted(SaveMode::Close);
}

int FormStandardpostering()
{
    FormStandardposteringWindow form;
    return form.RunWindow();
}
