#include "settings.h"
#include "adminrules.h"
#include "tablecreation.h"
#include "app/globals.h"
#include "app/rights.h"
#include "app/settingsfiles.h"
#include "app/shellfiles.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "platform/threadcontext.h"
#include "ui_browinnstillinger.h"
#include "ui_forminnstillinger.h"
#include "ui_formlokaleinnstillinger.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <array>

// --- the region list ------------------------------------------------------------------------

BrowInnstillinger::BrowInnstillinger()
    : SharedRecordList(QStringLiteral("BrowInnstillinger"), TableId::Innstillinger)
{
}

BrowInnstillinger::~BrowInnstillinger() = default;

BrowseManager *BrowInnstillinger::list() const { return m_ui ? m_ui->liste : nullptr; }

QWidget *BrowInnstillinger::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::BrowInnstillinger>();
    m_ui->setupUi(w);
    m_ui->liste->attach(*this, rm(TableId::Innstillinger));
    return w;
}

WindowLevel BrowInnstillinger::Init()
{
    const WindowLevel rc = SharedRecordList::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    BrowseManager &l = *m_ui->liste;
    BrowseColumn nr(QStringLiteral("R"), INN::REGION_NR, FieldFormat::Text);
    nr.width = 36;
    l.addColumn(nr);
    // The description, the server and the database one above the other.
    BrowseColumn region = BrowseColumn::stacked({{QStringLiteral("Beskrivelse"), INN::BESKRIVELSE, FieldFormat::Text},
                                                 {QStringLiteral("Servernavn"), INN::SERVERNAVN, FieldFormat::Text},
                                                 {QStringLiteral("Databasenavn"), INN::DATABASENAVN, FieldFormat::Text}},
                                                300);
    region.objectName = QStringLiteral("colRegion");
    l.addColumn(region);
    l.addSortOrder(INN::INNSTILLINGER_KEY);
    l.setLocator(0, BrowseManager::Locator::Step, INN::REGION_NR);
    // Only the buttons insert, change and delete: the list's menu and keys
    // know no update buttons.
    l.setSelectButton(m_ui->velg);
    l.setPopupUpdateItems(false);
    l.setUpdateProcedure(SettingsForm);
    registerList(l);
    addCalledProcedure(SettingsForm, [] { FormInnstillinger(); });
    onAccepted(m_ui->ny, [this] { m_ui->liste->askRecord(ThreadContext::InsertRecord); });
    onAccepted(m_ui->endre, [this] { m_ui->liste->askRecord(ThreadContext::ChangeRecord); });
    onAccepted(m_ui->slett, [this] { m_ui->liste->askRecord(ThreadContext::DeleteRecord); });
    setListCloseButton(m_ui->lukk);
    setHelp(QStringLiteral("Tabell innstillinger"), m_ui->hjelp);
    return WindowLevel::Benign;
}

std::unique_ptr<WindowController> makeBrowInnstillinger() { return std::make_unique<BrowInnstillinger>(); }

int runBrowInnstillinger()
{
    BrowInnstillinger list;
    return list.RunWindow();
}

// --- the region form --------------------------------------------------------------------------

namespace {

class FormInnstillingerWindow : public ProgramWindow {
public:
    FormInnstillingerWindow()
        : ProgramWindow(QStringLiteral("FormInnstillinger"))
    {
        useTables({TableId::Innstillinger});
        setUsesDatasettTables(true);
        setRightsName(QLatin1String(RightsName::Innstillinger));
    }

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    WindowLevel Kill() override;
    void PrimeFields() override;
    void Reset(bool force = false) override;
    WindowLevel TakeCompleted(SaveMode mode) override;

private:
    Record &region() { return rec(TableId::Innstillinger); }
    int periodCount();
    void periodsChanged(int n);
    void standardPeriods();
    void chooseDirectory(int field, QLineEdit *entry, const QString &title);
    WindowLevel refuseDirectory(const QString &text, QLineEdit *entry);
    void createSharedTables();

    std::unique_ptr<Ui::FormInnstillinger> m_ui;
    std::unique_ptr<RecordBufferGuard> m_shared;
    std::array<QLabel *, INN::PeriodTextCount> m_periodLabels = {};
    std::array<QLineEdit *, INN::PeriodTextCount> m_periodTexts = {};
    bool m_admin = false;
};

QWidget *FormInnstillingerWindow::buildWindow()
{
    auto *d = new QDialog;
    m_ui = std::make_unique<Ui::FormInnstillinger>();
    m_ui->setupUi(d);
    for (int n = 1; n <= INN::PeriodTextCount; ++n) {
        m_periodLabels[n - 1] = d->findChild<QLabel *>(QStringLiteral("periodeLedetekst%1").arg(n));
        m_periodTexts[n - 1] = d->findChild<QLineEdit *>(QStringLiteral("periode%1").arg(n));
    }
    return d;
}

WindowLevel FormInnstillingerWindow::Init()
{
    // From the frame's menu: a change of the running region's record.
    if (glo().KALLER == QLatin1String("Hovedmeny")) {
        glo().KALLER.clear();
        ThreadContext::current().request = ThreadContext::ChangeRecord;
    }
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    // Without a save, the shared record goes back as it was.
    m_shared = std::make_unique<RecordBufferGuard>(fm(TableId::Innstillinger).table());
    if (request() == ThreadContext::DeleteRecord
        && Dialogs::instance().message(
               QStringLiteral("Obs! Dersom denne posten slettes, vil alle forbindelsen til sql-databasen fjernes.|"
                              "Databasen blir ikke berørt, men koblingen må eventuelt gjenopprettes.|Vil du fortsette?"),
               QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("Nei|Ja"), 1)
               != 2) {
        setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    setPrimary(rm(TableId::Innstillinger));
    m_admin = rightTrimmed(glo().IDENT) == QLatin1String(Rights::AdminIdent);

    Ui::FormInnstillinger &ui = *m_ui;
    Record &r = region();
    bind(ui.regionNr, r, INN::REGION_NR);
    bind(ui.beskrivelse, r, INN::BESKRIVELSE);
    bind(ui.servernavn, r, INN::SERVERNAVN);
    bind(ui.databasenavn, r, INN::DATABASENAVN);
    bind(ui.brukernavn, r, INN::BRUKERNAVN);
    bind(ui.passord, r, INN::PASSORD);
    bind(ui.felleskatalog, r, INN::FELLESKATALOG);
    bind(ui.arkivkatalog, r, INN::ARKIVKATALOG);
    bind(ui.antallDagerPassord, r, INN::ANTALL_DAGER_PASSORD);
    bind(ui.antallDagerVarsel, r, INN::ANTALL_DAGER_VARSEL);
    bind(ui.bilagsart, r, INN::BILAGSART);
    for (int n = 0; n < INN::PeriodTextCount; ++n)
        bind(m_periodTexts[size_t(n)], r, INN::TEKST + n);
    // The number of periods is text in the record; the spin box offers 1 to
    // 52 and each change shows the rows at once.
    QObject::connect(ui.antPerioder, &QSpinBox::valueChanged, this, [this](int n) {
        if (periodCount() != n)
            post(WindowEvent::Accepted, m_ui->antPerioder, n);
    });
    onAccepted(ui.antPerioder, [this] { periodsChanged(m_ui->antPerioder->value()); });
    onAccepted(ui.settTilStandard, [this] { standardPeriods(); });
    onAccepted(ui.velgFelleskatalog, [this] {
        chooseDirectory(INN::FELLESKATALOG, m_ui->felleskatalog, QStringLiteral("Velg felleskatalog"));
    });
    onAccepted(ui.velgArkivkatalog, [this] {
        chooseDirectory(INN::ARKIVKATALOG, m_ui->arkivkatalog, QStringLiteral("Velg arkivkatalog"));
    });
    onAccepted(ui.opprettFellestabeller, [this] { createSharedTables(); });
    setHelp(QStringLiteral("Globale innstillinger"), ui.hjelp);

    setOkButton(ui.ok);
    setFirstField(m_admin ? static_cast<QWidget *>(ui.regionNr) : ui.antallDagerPassord);
    setCloseButton(ui.avbryt, ThreadContext::RequestCancelled);
    setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::Cancel});
    setActionMessage(ui.melding);
    return WindowLevel::Benign;
}

void FormInnstillingerWindow::PrimeFields()
{
    Record &r = region();
    r.clear();   // all other fields blank, whatever record the buffer held
    r.setText(INN::ANT_PERIODER, QStringLiteral("52"));
    for (int n = 1; n <= INN::PeriodTextCount; ++n)
        r.setText(INN::TEKST + n - 1, QStringLiteral("Uke %1").arg(n));
    r.setNum(INN::ANTALL_DAGER_PASSORD, 30);
    r.setNum(INN::ANTALL_DAGER_VARSEL, 5);
}

int FormInnstillingerWindow::periodCount()
{
    bool ok = false;
    const int n = region().text(INN::ANT_PERIODER).trimmed().toInt(&ok);
    return ok ? n : 0;
}

void FormInnstillingerWindow::periodsChanged(int n)
{
    region().setText(INN::ANT_PERIODER, QString::number(n));
    requestReset();
}

// 52 week periods "Uke 1" to "Uke 52"; the password rules stay.
void FormInnstillingerWindow::standardPeriods()
{
    Update();
    Record &r = region();
    for (int n = 1; n <= INN::PeriodTextCount; ++n)
        r.setText(INN::TEKST + n - 1, QStringLiteral("Uke %1").arg(n));
    r.setText(INN::ANT_PERIODER, QStringLiteral("52"));
    requestReset();
}

void FormInnstillingerWindow::Reset(bool force)
{
    ProgramWindow::Reset(force);
    Ui::FormInnstillinger &ui = *m_ui;
    const int n = periodCount();
    {
        const QSignalBlocker quiet(ui.antPerioder);
        ui.antPerioder->setValue(qBound(1, n, int(INN::PeriodTextCount)));
    }
    for (int i = 0; i < INN::PeriodTextCount; ++i) {
        const bool shown = i < n;
        m_periodLabels[size_t(i)]->setVisible(shown);
        m_periodTexts[size_t(i)]->setVisible(shown);
    }
    // The connection and the directories: the administrator only.
    ui.databaseinnstillinger->setEnabled(m_admin && !editingDisabled());
    ui.opprettFellestabeller->setEnabled(m_admin && request() == ThreadContext::ChangeRecord && !editingDisabled());
    ui.settTilStandard->setEnabled(!editingDisabled());
    ui.antPerioder->setEnabled(!editingDisabled());
}

WindowLevel FormInnstillingerWindow::refuseDirectory(const QString &text, QLineEdit *entry)
{
    QApplication::beep();
    Dialogs::instance().message(text);
    m_ui->faner->setCurrentWidget(m_ui->fane1);
    select(entry);
    return WindowLevel::Notify;
}

WindowLevel FormInnstillingerWindow::TakeCompleted(SaveMode mode)
{
    Record &r = region();
    if (!SjekkKatalog(rightTrimmed(r.text(INN::FELLESKATALOG))))
        return refuseDirectory(QStringLiteral("Katalog for fellesfiler må angis!"), m_ui->felleskatalog);
    if (!SjekkKatalog(rightTrimmed(r.text(INN::ARKIVKATALOG))))
        return refuseDirectory(QStringLiteral("Katalog for arkivfiler må angis!"), m_ui->arkivkatalog);
    if (request() != ThreadContext::DeleteRecord && !AdminRules::periodCountAllowed(r.text(INN::ANT_PERIODER))) {
        Dialogs::instance().message(AdminRules::periodCountRefusedText(), QStringLiteral("Advarsel!"),
                                    Dialogs::Exclamation);
        m_ui->faner->setCurrentWidget(m_ui->fane2);
        select(m_ui->antPerioder);
        return WindowLevel::Notify;
    }
    return ProgramWindow::TakeCompleted(mode);
}

WindowLevel FormInnstillingerWindow::Kill()
{
    const bool completed = answer() == ThreadContext::RequestCompleted;
    const WindowLevel rc = ProgramWindow::Kill();
    if (m_shared) {
        // Without a save, the shared record (the running region's, from the
        // menu) goes back to what it held.
        if (completed)
            m_shared->release();
        m_shared.reset();
    }
    return rc;
}

void FormInnstillingerWindow::chooseDirectory(int field, QLineEdit *entry, const QString &title)
{
    updateField(entry);
    const QString current = QDir::currentPath();
    const QString chosen = Dialogs::instance().chooseDirectory(title, rightTrimmed(region().text(field)));
    // The local files are opened by names relative to the current directory.
    QDir::setCurrent(current);
    region().setText(field, chosen);
    displayField(entry);
}

// The window's values into the record (nothing is saved), then the
// table-creation program for the shared tables, waited for.
void FormInnstillingerWindow::createSharedTables()
{
    if (Update() != WindowLevel::Benign)
        return;
    TableCreation::runShowingOutcome(TableCreation::fromRegion(QStringLiteral("Felles"), region(),
                                                               rec(TableId::Datasett).text(DAT::DATASETT), rights()),
                                     QStringLiteral("Opprett fellestabeller"));
}

// --- the local settings ---------------------------------------------------------------------

class FormLokaleInnstillingerWindow : public ProgramWindow {
public:
    FormLokaleInnstillingerWindow()
        : ProgramWindow(QStringLiteral("FormLokaleInnstillinger"))
    {
        setRightsName(QLatin1String(RightsName::Innstillinger));
        setKeepsPlacement(false);
    }

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    void Reset(bool force = false) override;

private:
    void takeScreen();
    void updateActiveDirectories();
    void choosePrinter(bool receipt);
    void chooseFile(QString Globals::*global, const QString &title, const QString &allFiles);
    void chooseDirectory(QString Globals::*global);
    WindowLevel ok();

    std::unique_ptr<Ui::FormLokaleInnstillinger> m_ui;
};

QWidget *FormLokaleInnstillingerWindow::buildWindow()
{
    auto *d = new QDialog;
    m_ui = std::make_unique<Ui::FormLokaleInnstillinger>();
    m_ui->setupUi(d);
    m_ui->oppdaterKataloger->setIcon(d->style()->standardIcon(QStyle::SP_BrowserReload));
    // The report choices: every key of the report catalogue, in key order,
    // none chosen by itself.
    QStringList reports;
    Table catalogue(tableDef(TableId::Rapport));
    catalogue.open(AccessMode::ReadOnly);
    if (!err()) {
        catalogue.set(RAP::RAPPORTKEY, false);
        for (catalogue.next(); !err(); catalogue.next())
            reports << rightTrimmed(catalogue.rec().text(RAP::RAPPORT));
        ThreadContext::current().clearError();
        catalogue.close();
    }
    ThreadContext::current().clearError();
    for (QComboBox *c : {m_ui->rapportKvittering, m_ui->rapportTelleliste, m_ui->rapportPeriodeavslutning}) {
        c->setEditable(true);
        c->addItems(reports);
        c->setCurrentIndex(-1);
    }
    return d;
}

WindowLevel FormLokaleInnstillingerWindow::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    Ui::FormLokaleInnstillinger &ui = *m_ui;
    ui.systeminnstillinger->setEnabled(rights() >= Rights::System);
    onAccepted(ui.velgPrinterdevice, [this] { choosePrinter(false); });
    onAccepted(ui.velgPrinterKvittering, [this] { choosePrinter(true); });
    onAccepted(ui.velgWordfile, [this] {
        chooseFile(&Globals::WORDFILE, QStringLiteral("Velg programfile for MS Word"), QStringLiteral("All Files"));
    });
    onAccepted(ui.velgExcelfile, [this] {
        chooseFile(&Globals::EXCELFILE, QStringLiteral("Velg programfile for MS Excel"), QStringLiteral("Alle Filer"));
    });
    onAccepted(ui.velgTempKatalogIni, [this] { chooseDirectory(&Globals::TEMP_KATALOG_INI); });
    onAccepted(ui.velgTempKatalogDokumenterIni, [this] { chooseDirectory(&Globals::TEMP_KATALOG_DOKUMENTER_INI); });
    onAccepted(ui.oppdaterKataloger, [this] {
        takeScreen();
        updateActiveDirectories();
        requestReset();
    });
    // Every control takes effect for the program as soon as it is accepted.
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui.printerdevice, ui.printerKvittering, ui.wordfile, ui.excelfile, ui.tempKatalogIni,
             ui.tempKatalogDokumenterIni, ui.rapportKvittering, ui.rapportTelleliste, ui.rapportPeriodeavslutning,
             ui.xlsx})
        onAccepted(w, [this] { takeScreen(); });
    onAccepted(ui.ok, [this] { return ok(); });
    setCloseButton(ui.avbryt, ThreadContext::RequestCancelled);
    setHelp(QStringLiteral("Skjema lokale innstillinger"), ui.hjelp);
    setFirstField(ui.printerdevice);
    return WindowLevel::Benign;
}

void FormLokaleInnstillingerWindow::Reset(bool force)
{
    ProgramWindow::Reset(force);
    const Globals &g = glo();
    Ui::FormLokaleInnstillinger &ui = *m_ui;
    ui.printerdevice->setText(g.PRINTERDEVICE);
    ui.printerKvittering->setText(g.PRINTERDEVICE_KVITTERING);
    ui.wordfile->setText(g.WORDFILE);
    ui.excelfile->setText(g.EXCELFILE);
    ui.tempKatalogIni->setText(g.TEMP_KATALOG_INI);
    ui.tempKatalog->setText(g.TEMP_KATALOG);
    ui.tempKatalogDokumenterIni->setText(g.TEMP_KATALOG_DOKUMENTER_INI);
    // The directory copies to be opened really go to.
    ui.tempKatalogDokumenter->setText(documentCopyDirectory());
    ui.rapportKvittering->setCurrentText(g.RAPPORT_KVITTERING);
    ui.rapportTelleliste->setCurrentText(g.RAPPORT_TELLELISTE);
    ui.rapportPeriodeavslutning->setCurrentText(g.RAPPORT_PERIODEAVSLUTNING);
    ui.xlsx->setChecked(g.XLSX != 0);
}

// The screen into the globals it is bound to.
void FormLokaleInnstillingerWindow::takeScreen()
{
    Globals &g = glo();
    Ui::FormLokaleInnstillinger &ui = *m_ui;
    g.PRINTERDEVICE = Glo::fit(ui.printerdevice->text(), GloWidth::PRINTERDEVICE);
    g.PRINTERDEVICE_KVITTERING = Glo::fit(ui.printerKvittering->text(), GloWidth::PRINTERDEVICE);
    if (!ui.systeminnstillinger->isEnabled())
        return;
    g.WORDFILE = ui.wordfile->text();
    g.EXCELFILE = ui.excelfile->text();
    g.TEMP_KATALOG_INI = ui.tempKatalogIni->text();
    g.TEMP_KATALOG_DOKUMENTER_INI = ui.tempKatalogDokumenterIni->text();
    g.RAPPORT_KVITTERING = Glo::fit(ui.rapportKvittering->currentText(), GloWidth::RAPPORT);
    g.RAPPORT_TELLELISTE = Glo::fit(ui.rapportTelleliste->currentText(), GloWidth::RAPPORT);
    g.RAPPORT_PERIODEAVSLUTNING = Glo::fit(ui.rapportPeriodeavslutning->currentText(), GloWidth::RAPPORT);
    g.XLSX = ui.xlsx->isChecked() ? 1 : 0;
}

// The effective directories from the stored ones by the "$" rule (a blank
// "Temp" option removes the "$"); below level 4 they stay as they are.
void FormLokaleInnstillingerWindow::updateActiveDirectories()
{
    if (rights() < Rights::System)
        return;
    Globals &g = glo();
    g.TEMP_KATALOG = SettingsFiles::applyTempOption(g.TEMP_KATALOG_INI, g.TEMP_PARAMETER);
    g.TEMP_KATALOG_DOKUMENTER = SettingsFiles::applyTempOption(g.TEMP_KATALOG_DOKUMENTER_INI, g.TEMP_PARAMETER);
}

void FormLokaleInnstillingerWindow::choosePrinter(bool receipt)
{
    takeScreen();
    QString &target = receipt ? glo().PRINTERDEVICE_KVITTERING : glo().PRINTERDEVICE;
    const QString chosen = Dialogs::instance().choosePrinter(target, QStringLiteral("Velg skriver"));
    if (!chosen.isEmpty())
        target = Glo::fit(chosen, GloWidth::PRINTERDEVICE);
    requestReset();
}

void FormLokaleInnstillingerWindow::chooseFile(QString Globals::*global, const QString &title, const QString &allFiles)
{
    takeScreen();
    // Programs on this system have no ".exe": "Programfiler" offers every file.
    const QString chosen = Dialogs::instance().openFile(
        title, QFileInfo(glo().*global).absolutePath(), QStringLiteral("Programfiler|*|%1|*.*").arg(allFiles));
    if (!chosen.isEmpty())
        glo().*global = chosen;
    requestReset();
}

void FormLokaleInnstillingerWindow::chooseDirectory(QString Globals::*global)
{
    takeScreen();
    const QString chosen = Dialogs::instance().chooseDirectory(QStringLiteral("Velg katalog"), glo().*global);
    if (!chosen.isEmpty())
        glo().*global = chosen;
    requestReset();
}

WindowLevel FormLokaleInnstillingerWindow::ok()
{
    takeScreen();
    updateActiveDirectories();
    Globals &g = glo();
    if (!SjekkKatalog(g.TEMP_KATALOG)) {
        QApplication::beep();
        Dialogs::instance().message(QStringLiteral("Kan ikke opprette katalog for innstillinger: ") + g.TEMP_KATALOG
                                    + QStringLiteral("!"));
        requestReset();
        select(m_ui->tempKatalogIni);
        return WindowLevel::Notify;
    }
    if (!SjekkKatalog(g.TEMP_KATALOG_DOKUMENTER)) {
        QApplication::beep();
        Dialogs::instance().message(QStringLiteral("Kan ikke opprette temporær dokumentkatalog: ")
                                    + g.TEMP_KATALOG_DOKUMENTER + QStringLiteral("!"));
        requestReset();
        select(m_ui->tempKatalogDokumenterIni);
        return WindowLevel::Notify;
    }
    SetResponse(ThreadContext::RequestCompleted);
    return WindowLevel::Benign;
}

} // namespace

int FormInnstillinger()
{
    FormInnstillingerWindow form;
    return form.RunWindow();
}

std::unique_ptr<WindowController> makeFormInnstillinger() { return std::make_unique<FormInnstillingerWindow>(); }

std::unique_ptr<WindowController> makeFormLokaleInnstillinger()
{
    return std::make_unique<FormLokaleInnstillingerWindow>();
}

int FormLokaleInnstillinger()
{
    FormLokaleInnstillingerWindow form;
    return form.RunWindow();
}
