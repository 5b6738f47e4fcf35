#include "datasett.h"
#include "adminrules.h"
#include "tablecreation.h"
#include "app/globals.h"
#include "app/rights.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "platform/threadcontext.h"
#include "ui_browdatasett.h"
#include "ui_formdatasett.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The blue cross of a datasett that is no longer operative.
QIcon blueCross()
{
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 70, 200), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        return QIcon(pm);
    }();
    return icon;
}

// A date as day.month.year in two digits each; blank for none.
QString shortDate(qint64 day)
{
    const QDate d = DayDate::toDate(qint32(day));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
}

} // namespace

// --- the list ----------------------------------------------------------------------------

BrowDatasett::BrowDatasett()
    : SharedRecordList(QStringLiteral("BrowDatasett"), TableId::Datasett)
{
    setUsesDatasettTables(true);
}

BrowDatasett::~BrowDatasett() = default;

BrowseManager *BrowDatasett::list() const { return m_ui ? m_ui->liste : nullptr; }

QWidget *BrowDatasett::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::BrowDatasett>();
    m_ui->setupUi(w);
    m_ui->liste->attach(*this, rm(TableId::Datasett));
    m_ui->ikkeOperativIkon->setPixmap(blueCross().pixmap(16, 16));
    // Every other row light green, in Arial 8.
    QPalette pal = m_ui->liste->palette();
    pal.setColor(QPalette::AlternateBase, QColor(218, 255, 181));
    m_ui->liste->setPalette(pal);
    m_ui->liste->setAlternatingRowColors(true);
    m_ui->liste->setFont(QFont(QStringLiteral("Arial"), 8));
    return w;
}

WindowLevel BrowDatasett::Init()
{
    const WindowLevel rc = SharedRecordList::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    BrowseManager &l = *m_ui->liste;
    BrowseColumn mark(QString(), -1);
    mark.iconOnly = true;
    mark.width = 24;
    mark.objectName = QStringLiteral("colIkkeOperativt");
    mark.icon = [](const Record &r) { return r.num(DAT::IKKE_OPERATIVT) == 1 ? blueCross() : QIcon(); };
    l.addColumn(mark);
    // The name, the table prefix and the archive directory one above the
    // other in one column; the two dates likewise in the next.
    BrowseColumn names = BrowseColumn::stacked({{QStringLiteral("Datasett (koststed)"), DAT::DATASETT, FieldFormat::Text},
                                                {QStringLiteral("Datakatalog"), DAT::DATAFILE, FieldFormat::Text},
                                                {QStringLiteral("Arkivkatalog"), DAT::ARKIVKATALOG, FieldFormat::Text}},
                                               260);
    names.objectName = QStringLiteral("colDatasett");
    l.addColumn(names);
    const auto dateLine = [](const char *title, int field) {
        BrowseLine line{QString::fromLatin1(title), field};
        line.text = [field](const Record &r) { return shortDate(r.num(field)); };
        return line;
    };
    BrowseColumn dates = BrowseColumn::stacked(
        {dateLine("Opprettet dato", DAT::OPPRETTET_DATO), dateLine("Deaktivert dato", DAT::IKKE_OPERATIVT_DATO)}, 100);
    dates.objectName = QStringLiteral("colDatoer");
    l.addColumn(dates);
    l.addSortOrder(DAT::DATASETTKEY);
    l.setLocator(0, BrowseManager::Locator::Step, DAT::DATASETT);
    l.setInsertButton(m_ui->ny);
    l.setChangeButton(m_ui->endre);
    l.setDeleteButton(m_ui->slett);
    l.setSelectButton(m_ui->velg);
    l.setUpdateProcedure(DatasettForm);
    registerList(l);
    addCalledProcedure(DatasettForm, [] { FormDatasett(); });
    setListCloseButton(m_ui->lukk);
    setHelp(QStringLiteral("TabellDatasett"), m_ui->hjelp);
    return WindowLevel::Benign;
}

std::unique_ptr<WindowController> makeBrowDatasett() { return std::make_unique<BrowDatasett>(); }

int runBrowDatasett()
{
    BrowDatasett list;
    return list.RunWindow();
}

// --- the form ------------------------------------------------------------------------------

namespace {

class FormDatasettWindow : public ProgramWindow {
public:
    FormDatasettWindow()
        : ProgramWindow(QStringLiteral("FormDatasett"))
    {
        useTables({TableId::Datasett});
        setRightsName(QLatin1String(RightsName::Datasett));
    }

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    void PrimeFields() override;
    void Reset(bool force = false) override;
    WindowLevel TakeCompleted(SaveMode mode) override;

private:
    Record &datasett() { return rec(TableId::Datasett); }
    WindowLevel refuse(QWidget *focus);
    bool directoryRefused(int field, QLineEdit *entry, const char *name);
    void chooseDirectory(int field, QLineEdit *entry);
    void chooseTemplate(int field, QLineEdit *entry, const QString &title);
    void startTableCreation();

    std::unique_ptr<Ui::FormDatasett> m_ui;
    qint64 m_operative = 0;   // DAT:IKKE_OPERATIVT as the form opened or was last saved
    QString m_savedName;      // DAT:DATASETT as the form opened or was last saved
    quint8 m_level = 0;
};

QWidget *FormDatasettWindow::buildWindow()
{
    auto *d = new QDialog;
    m_ui = std::make_unique<Ui::FormDatasett>();
    m_ui->setupUi(d);
    m_ui->lagre->setIcon(d->style()->standardIcon(QStyle::SP_DialogSaveButton));
    return d;
}

WindowLevel FormDatasettWindow::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    if (request() == ThreadContext::DeleteRecord
        && Dialogs::instance().message(
               QStringLiteral("Obs! Dersom et datasett slettes, vil koblingen til tabellene i Sql-databasen brytes!|"
                              "Tabellene i Sql-databasen vil ikke slettes.|Tabellene i Sql-databasen må slettes av "
                              "systemadministrator!|Vil du fortsette?"),
               QStringLiteral("Advarsel ved sletting!"), Dialogs::Exclamation, QStringLiteral("Ja|Nei"), 2)
               != 1) {
        setAnswer(ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    m_operative = datasett().num(DAT::IKKE_OPERATIVT);
    m_savedName = datasett().text(DAT::DATASETT);
    m_level = rights();
    setPrimary(rm(TableId::Datasett));

    Ui::FormDatasett &ui = *m_ui;
    Record &d = datasett();
    bind(ui.datasett, d, DAT::DATASETT);
    bind(ui.datafile, d, DAT::DATAFILE);
    bind(ui.ikkeOperativt, d, DAT::IKKE_OPERATIVT);
    bind(ui.opprettet, d, DAT::OPPRETTET_DATO, FieldFormat::DateShort);
    bind(ui.deaktivert, d, DAT::IKKE_OPERATIVT_DATO, FieldFormat::DateShort);
    bind(ui.dokumentkatalog, d, DAT::DOKUMENTKATALOG);
    bind(ui.arkivkatalog, d, DAT::ARKIVKATALOG);
    const std::pair<QLineEdit *, int> accounts[] = {
        {ui.uHovedbokkonto, DAT::K_U_HOVEDBOKKONTO},
        {ui.uKoststed, DAT::K_U_KOSTSTED},
        {ui.uProsjekt, DAT::K_U_PROSJEKT},
        {ui.uFormaal, DAT::K_U_FORMAAL},
        {ui.malUtgift, DAT::MAL_DOKUMENT_UTGIFSFORING},
        {ui.bHovedbokkonto, DAT::K_B_HOVEDBOKKONTO},
        {ui.bKoststed, DAT::K_B_KOSTSTED},
        {ui.bProsjekt, DAT::K_B_PROSJEKT},
        {ui.bFormaal, DAT::K_B_FORMAAL},
        {ui.malBalanse, DAT::MAL_DOKUMENT_BALANSEFORING},
        {ui.kasseHovedbokkonto, DAT::KASSE_HOVEDBOKKONTO},
        {ui.kasseKoststed, DAT::KASSE_KOSTSTED},
        {ui.kasseProsjekt, DAT::KASSE_PROSJEKT},
        {ui.kasseFormaal, DAT::KASSE_FORMAAL},
        {ui.uttakHovedbokkonto, DAT::KONTANTUTTAK_HOVEDBOKKONTO},
        {ui.uttakKoststed, DAT::KONTANTUTTAK_KOSTSTED},
    };
    for (const auto &[entry, field] : accounts)
        bind(entry, d, field);
    // Accepting an expense account or a template refreshes the window.
    for (QLineEdit *e : {ui.uHovedbokkonto, ui.uKoststed, ui.uProsjekt, ui.uFormaal, ui.malUtgift, ui.malBalanse})
        onAccepted(e, [this] { requestReset(); });

    setOkButton(ui.ok);
    setSaveButton(ui.lagre);
    setFirstField(ui.datasett);
    setCloseButton(ui.avbryt, ThreadContext::RequestCancelled);
    if (request() == ThreadContext::ViewRecord)
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::Cancel});
    else
        setFormActions({.remove = DeleteAction::InForm, .cancel = CancelAction::SaveQuery});
    if (request() == ThreadContext::DeleteRecord)
        ui.lagre->setVisible(false);
    ui.vindrakel->setEnabled(request() != ThreadContext::InsertRecord && request() != ThreadContext::DeleteRecord);
    setActionMessage(ui.melding);

    onAccepted(ui.vindrakel, [this] { startTableCreation(); });
    onAccepted(ui.velgDokumentkatalog, [this] { chooseDirectory(DAT::DOKUMENTKATALOG, m_ui->dokumentkatalog); });
    onAccepted(ui.velgArkivkatalog, [this] { chooseDirectory(DAT::ARKIVKATALOG, m_ui->arkivkatalog); });
    onAccepted(ui.velgMalUtgift, [this] {
        chooseTemplate(DAT::MAL_DOKUMENT_UTGIFSFORING, m_ui->malUtgift, QStringLiteral("Velg malfile"));
    });
    onAccepted(ui.velgMalBalanse, [this] {
        chooseTemplate(DAT::MAL_DOKUMENT_BALANSEFORING, m_ui->malBalanse, QStringLiteral("Malfile for balanseføring"));
    });
    onAccepted(ui.apneMalUtgift, [this] {
        ApneFil(window(), QStringLiteral("Open"), rightTrimmed(datasett().text(DAT::MAL_DOKUMENT_UTGIFSFORING)));
    });
    onAccepted(ui.apneMalBalanse, [this] {
        ApneFil(window(), QStringLiteral("Open"), rightTrimmed(datasett().text(DAT::MAL_DOKUMENT_BALANSEFORING)));
    });
    setHelp(QStringLiteral("Skjema datasett"), ui.hjelp);
    return WindowLevel::Benign;
}

void FormDatasettWindow::PrimeFields()
{
    datasett().clear();   // a new datasett starts blank, whatever row the shared buffer held
    datasett().setText(DAT::K_U_HOVEDBOKKONTO, QStringLiteral("60002050"));
}

void FormDatasettWindow::Reset(bool force)
{
    ProgramWindow::Reset(force);
    Ui::FormDatasett &ui = *m_ui;
    ui.apneMalUtgift->setEnabled(!rightTrimmed(datasett().text(DAT::MAL_DOKUMENT_UTGIFSFORING)).isEmpty());
    ui.apneMalBalanse->setEnabled(!rightTrimmed(datasett().text(DAT::MAL_DOKUMENT_BALANSEFORING)).isEmpty());
    if (m_level < Rights::System) {
        // Below level 4 only the accounts and templates can be changed.
        for (QWidget *w : {static_cast<QWidget *>(ui.datasett), static_cast<QWidget *>(ui.datafile),
                           static_cast<QWidget *>(ui.ikkeOperativt), static_cast<QWidget *>(ui.vindrakel),
                           static_cast<QWidget *>(ui.dokumentkatalog), static_cast<QWidget *>(ui.velgDokumentkatalog),
                           static_cast<QWidget *>(ui.arkivkatalog), static_cast<QWidget *>(ui.velgArkivkatalog)})
            w->setEnabled(false);
    } else if (m_level == Rights::System && request() != ThreadContext::InsertRecord) {
        // The prefix of an existing datasett: level 5 only.
        ui.datafile->setEnabled(false);
        ui.datafileLedetekst->setEnabled(false);
    }
    if (editingDisabled()) {
        for (QWidget *w : {static_cast<QWidget *>(ui.vindrakel), static_cast<QWidget *>(ui.velgDokumentkatalog),
                           static_cast<QWidget *>(ui.velgArkivkatalog), static_cast<QWidget *>(ui.velgMalUtgift),
                           static_cast<QWidget *>(ui.velgMalBalanse)})
            w->setEnabled(false);
    }
}

WindowLevel FormDatasettWindow::refuse(QWidget *focus)
{
    QApplication::beep();
    m_ui->faner->setCurrentWidget(m_ui->fane1);   // the directories and the prefix
    select(focus);
    return WindowLevel::Notify;
}

// A directory name of 64 characters or more is refused with its length.
bool FormDatasettWindow::directoryRefused(int field, QLineEdit *entry, const char *name)
{
    const int length = int(rightTrimmed(datasett().text(field)).size());
    if (length < 64)
        return false;
    Dialogs::instance().message(QStringLiteral("Navn på %1 (i Datasett) har %2 karakterer.|Navnet må være kortere enn "
                                               "64 karakterer!")
                                    .arg(QLatin1String(name))
                                    .arg(length, 3),
                                QStringLiteral("Navn %1").arg(QLatin1String(name)), Dialogs::Exclamation);
    m_ui->faner->setCurrentWidget(m_ui->fane1);
    select(entry);
    return true;
}

WindowLevel FormDatasettWindow::TakeCompleted(SaveMode mode)
{
    Record &d = datasett();
    Ui::FormDatasett &ui = *m_ui;
    if (directoryRefused(DAT::DOKUMENTKATALOG, ui.dokumentkatalog, "Dokumentkatalog")
        || directoryRefused(DAT::ARKIVKATALOG, ui.arkivkatalog, "Arkivkatalog"))
        return WindowLevel::Notify;
    if (!SjekkKatalog(rightTrimmed(d.text(DAT::DOKUMENTKATALOG))))
        return refuse(ui.dokumentkatalog);
    if (!SjekkKatalog(rightTrimmed(d.text(DAT::ARKIVKATALOG))))
        return refuse(ui.arkivkatalog);
    if (AdminRules::refusedPrefixCharacter(d.text(DAT::DATAFILE)) >= 0) {
        Dialogs::instance().message(QStringLiteral("Ulovlig karakter i Fornavn datafiler!"), QStringLiteral("Advarsel!"),
                                    Dialogs::Exclamation);
        return refuse(ui.datafile);
    }
    if (request() == ThreadContext::InsertRecord || request() == ThreadContext::ChangeRecord) {
        // Two datasett on one prefix would share their tables: asked first.
        const qint64 own = request() == ThreadContext::InsertRecord ? 0 : fm(TableId::Datasett).table().rowId();
        const QString other = AdminRules::datasettSharingPrefix(d.text(DAT::DATAFILE), own);
        if (!other.isEmpty()
            && Dialogs::instance().message(AdminRules::sharedPrefixQuestion(d.text(DAT::DATAFILE), other),
                                           QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("Ja|Nei"), 2)
                   != 1)
            return refuse(ui.datafile);
    }
    if (request() == ThreadContext::InsertRecord)
        d.setNum(DAT::OPPRETTET_DATO, DayDate::today());
    if (request() == ThreadContext::ChangeRecord && d.num(DAT::IKKE_OPERATIVT) != m_operative)
        d.setNum(DAT::IKKE_OPERATIVT_DATO, d.num(DAT::IKKE_OPERATIVT) != 0 ? DayDate::today() : 0);
    const bool writes = request() == ThreadContext::InsertRecord || request() == ThreadContext::ChangeRecord;
    const WindowLevel rc = ProgramWindow::TakeCompleted(mode);
    if (writes && rc == WindowLevel::Benign && answer() == ThreadContext::RequestCompleted && !form().recordChanged()) {
        // Written: the frame's current datasett follows its row.
        WindowDatasett::takeSaved(m_savedName, d);
        m_savedName = d.text(DAT::DATASETT);
    }
    if (rc == WindowLevel::Benign && mode == SaveMode::Stay && request() == ThreadContext::ChangeRecord) {
        ui.vindrakel->setEnabled(m_level >= Rights::System);
        showActionMessage(actionText(ActionTexts::Standard, ThreadContext::ChangeRecord));
        m_operative = d.num(DAT::IKKE_OPERATIVT);
        requestReset();
    }
    return rc;
}

void FormDatasettWindow::chooseDirectory(int field, QLineEdit *entry)
{
    updateField(entry);
    const QString chosen =
        Dialogs::instance().chooseDirectory(QStringLiteral("Velg katalog"), rightTrimmed(datasett().text(field)));
    datasett().setText(field, chosen);
    displayField(entry);
}

void FormDatasettWindow::chooseTemplate(int field, QLineEdit *entry, const QString &title)
{
    updateField(entry);
    const QString chosen = Dialogs::instance().openFile(title, rightTrimmed(rec(TableId::Innstillinger).text(INN::FELLESKATALOG)),
                                                        QStringLiteral("MS-Word-filer|*.doc|All Files|*.*"));
    datasett().setText(field, chosen);
    displayField(entry);
    requestReset();
}

// The window's values into the record, then the table-creation program for
// this datasett, waited for.
void FormDatasettWindow::startTableCreation()
{
    if (Update() != WindowLevel::Benign)
        return;
    TableCreation::runShowingOutcome(TableCreation::fromRegion(QStringLiteral("Datasett"), rec(TableId::Innstillinger),
                                                               datasett().text(DAT::DATASETT), m_level),
                                     QStringLiteral("Vindrakel."));
}

} // namespace

int FormDatasett()
{
    FormDatasettWindow form;
    return form.RunWindow();
}
