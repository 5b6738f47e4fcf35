#include "browperiode.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/rights.h"
#include "app/shellfiles.h"
#include "app/waitcursor.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "periodclosing.h"
#include "periodlist.h"
#include "periodprocs.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "platform/window/drawnicon.h"
#include "ui_browperiode.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>

namespace {

// The list's two icons, drawn so they look the same on every desktop.
QIcon pdfIcon()
{
    static const QIcon icon = drawnIcon([](QPainter &p, qreal s) {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), s));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3 * s, 1 * s, 10 * s, 14 * s));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc6, 0x28, 0x28));
        p.drawRect(QRectF(1 * s, 7 * s, 14 * s, 6 * s));
        QFont f = p.font();
        f.setPixelSize(qMax(5, int(5.5 * s)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1 * s, 7 * s, 14 * s, 6 * s), Qt::AlignCenter, QStringLiteral("PDF"));
    });
    return icon;
}

QIcon lockIcon()
{
    static const QIcon icon = drawnIcon([](QPainter &p, qreal s) {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6 * s));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4.5 * s, 1.5 * s, 7 * s, 9 * s), 0, 180 * 16);
        p.drawLine(QPointF(4.5 * s, 6 * s), QPointF(4.5 * s, 8 * s));
        p.drawLine(QPointF(11.5 * s, 6 * s), QPointF(11.5 * s, 8 * s));
        p.setPen(QPen(QColor(0x8a, 0x6d, 0x10), s));
        p.setBrush(QColor(0xe8, 0xb9, 0x2e));
        p.drawRoundedRect(QRectF(2.5 * s, 7.5 * s, 11 * s, 7.5 * s), 1.5 * s, 1.5 * s);
    });
    return icon;
}

const QString Warning = QStringLiteral("Advarsel");
const QString ReportNotStored = QStringLiteral("Noe gikk galt ved lagring av perioderapport");

} // namespace

BrowPeriode::BrowPeriode()
    : ProgramWindow(QStringLiteral("BrowPeriode"))
{
    // The postings, summaries and count lists: "Fjern et år" removes them,
    // and a period moved to another year or number takes them along.
    useTables({TableId::Datasett, TableId::Periode, TableId::Kassebok, TableId::Sammendrag, TableId::Telleliste});
    setUsesDatasettTables(true);
    setRightsName(QLatin1String(RightsName::Periode));
}

BrowPeriode::~BrowPeriode() = default;

BrowseManager *BrowPeriode::list() const { return m_ui ? m_ui->periodeListe : nullptr; }

QWidget *BrowPeriode::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::BrowPeriode>();
    m_ui->setupUi(w);
    m_ui->periodeListe->attach(*this, rm(TableId::Periode));
    m_ui->apnePerioderapport->setIcon(pdfIcon());
    m_ui->explorer->setIcon(w->style()->standardIcon(QStyle::SP_DirOpenIcon));
    return w;
}

WindowLevel BrowPeriode::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    window()->setWindowTitle(QStringLiteral("Perioder [") + WindowDatasett::ofWindow().text(DAT::DATASETT).trimmed()
                             + QLatin1Char(']'));
    BrowseManager &l = *m_ui->periodeListe;
    const int charWidth = QFontMetrics(l.font()).averageCharWidth();

    BrowseColumn pdf(QString(), -1);
    pdf.iconOnly = true;
    pdf.width = 26;
    pdf.objectName = QStringLiteral("colPdf");
    pdf.icon = [](const Record &r) {
        return r.text(PER::FILNAVN_PERIODERAPPORT).trimmed().isEmpty() ? QIcon() : pdfIcon();
    };
    l.addColumn(pdf);
    BrowseColumn aar(QStringLiteral("År"), PER::AAR, FieldFormat::Text);
    aar.width = charWidth * 4 + 24;
    aar.objectName = QStringLiteral("colAar");
    BrowseColumn periode(QStringLiteral("Periode"), PER::PERIODE, FieldFormat::NumberBlankZero);
    periode.width = 60;
    periode.objectName = QStringLiteral("colPeriode");
    BrowseColumn tekst(QStringLiteral("Tekst"), PER::TEKST, FieldFormat::Text);
    tekst.width = charWidth * 40;
    tekst.objectName = QStringLiteral("colTekst");
    for (BrowseColumn *c : {&aar, &periode, &tekst}) {
        c->editable = true;
        l.addColumn(*c);
    }
    for (const auto &[title, field, name] : {std::tuple{"Inng. saldo", int(PER::INNG_SALDO), "colInngSaldo"},
                                             {"Utg. saldo", int(PER::UTG_SALDO), "colUtgSaldo"},
                                             {"Beh. saldo", int(PER::BEH_SALDO), "colBehSaldo"}}) {
        BrowseColumn c(QString::fromLatin1(title), field, FieldFormat::Money);
        c.width = 110;
        c.editable = true;
        c.objectName = QString::fromLatin1(name);
        l.addColumn(c);
    }
    BrowseColumn laast(QStringLiteral("Låst"), -1);
    laast.iconOnly = true;
    laast.width = 40;
    laast.objectName = QStringLiteral("colLaast");
    laast.icon = [](const Record &r) { return r.num(PER::LOCK) != 0 ? lockIcon() : QIcon(); };
    l.addColumn(laast);
    BrowseColumn eksportert(QStringLiteral("Eksportert"), PER::EKSPORTERT, FieldFormat::DateShort);
    eksportert.width = 80;
    eksportert.objectName = QStringLiteral("colEksportert");
    l.addColumn(eksportert);

    // Opened before any list has set the year (the frame's start): the
    // year of the last period, so the list does not open empty.
    m_yearShown = m_yearWanted = glo().AAR;
    if (m_yearShown.trimmed().isEmpty()) {
        RecordBufferGuard keep(tbl(TableId::Periode));   // a caller's primed row stays
        m_yearShown = m_yearWanted = Glo::fit(PeriodList::yearToShow(tbl(TableId::Periode)), GloWidth::AAR);
    }
    l.addSortOrder(PER::PERIODE_KEY, {RangeLimit{PER::AAR, m_yearShown, {}}});
    l.setLocator(0, BrowseManager::Locator::Step, PER::PERIODE);
    l.setInsertButton(m_ui->ny);
    l.setChangeButton(m_ui->endre);
    l.setSelectButton(m_ui->velg);
    l.setEditInPlace(true);
    l.setPopupUpdateItems(false);
    l.setAfterWrite([this](int request) { afterWrite(request); });
    registerList(l);

    {
        const QSignalBlocker block(m_ui->aar);
        m_ui->aar->setValue(m_yearShown.trimmed().toInt());
    }
    connect(m_ui->aar, &QSpinBox::valueChanged, this, [this] { post(WindowEvent::Accepted, m_ui->aar); });
    onAccepted(m_ui->aar, [this] {
        yearChanged();
        return WindowLevel::Notify;
    });
    const auto taken = [this](QObject *button, std::function<void()> action) {
        onAccepted(button, [action = std::move(action)] {
            action();
            return WindowLevel::Notify;
        });
    };
    taken(m_ui->fjernAar, [this] { removeYear(); });
    taken(m_ui->apnePerioderapport, [this] { openReport(); });
    taken(m_ui->explorer, [] { ApneKatalog(WindowDatasett::ofWindow().text(DAT::ARKIVKATALOG).trimmed()); });
    setHelp(QStringLiteral("Tabell perioder"), m_ui->hjelp);
    connect(l.selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateRowControls(); });

    // Lukk stays usable at every rights level: it only closes the window.
    setCloseButton(m_ui->lukk, request() == ThreadContext::SelectRecord ? ThreadContext::RequestCancelled
                                                                        : ThreadContext::RequestCompleted);
    acceptDrops(m_ui->periodeListe, rights() >= Rights::System);
    setFirstField(m_ui->periodeListe);
    return WindowLevel::Benign;
}

void BrowPeriode::Reset(bool force)
{
    if (!m_ui) {
        ProgramWindow::Reset(force);
        return;
    }
    if (m_yearShown != m_yearWanted) {
        m_yearShown = m_yearWanted;
        m_ui->periodeListe->setRange(0, {RangeLimit{PER::AAR, m_yearShown, {}}});
        force = true;
    }
    {
        const QSignalBlocker block(m_ui->aar);
        m_ui->aar->setValue(m_yearShown.trimmed().toInt());
    }
    ProgramWindow::Reset(force);
    const bool system = rights() >= Rights::System;
    for (QWidget *w : {static_cast<QWidget *>(m_ui->endre), static_cast<QWidget *>(m_ui->ny),
                       static_cast<QWidget *>(m_ui->fjernAar)})
        SetControlDisabled(w, !system);
    m_ui->draOgSlipp->setVisible(system);
    acceptDrops(m_ui->periodeListe, system);
    updateRowControls();
}

void BrowPeriode::updateRowControls()
{
    if (!m_ui)
        return;
    BrowseManager &l = *m_ui->periodeListe;
    const int row = l.currentRow();
    const bool stored = row >= 0 && !l.browseModel().row(row).rec.text(PER::FILNAVN_PERIODERAPPORT).trimmed().isEmpty();
    m_ui->apnePerioderapport->setEnabled(stored);
}

// The list's own year: GLO:AAR is the year of every list of the program,
// so the cash-book list open beside this one keeps its period.
void BrowPeriode::yearChanged()
{
    const int year = m_ui->aar->value();
    m_yearWanted = Glo::fit(year ? QString::number(year) : QString(), GloWidth::AAR);
    Reset(true);
}

WindowLevel BrowPeriode::TakeFieldEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::Drop && m_ui && event.control == m_ui->periodeListe) {
        dropped(event.text);
        return WindowLevel::Notify;
    }
    return ProgramWindow::TakeFieldEvent(event);
}

// --- a row added in place ----------------------------------------------------------------

// After a new row is stored: a refused row is deleted again at once (only
// that row: the postings of a period that happen to exist stay); an
// accepted one takes the closing balance of the period before it, when
// there is one, as its incoming balance.
void BrowPeriode::afterWrite(int request)
{
    if (request != ThreadContext::InsertRecord)
        return;
    Table &t = tbl(TableId::Periode);
    const Record written = t.rec();
    const qint64 id = t.rowId();
    ThreadContext &ctx = ThreadContext::current();
    const QString refusal = PeriodList::newPeriodRefusal(written);
    if (!refusal.isEmpty()) {
        QApplication::beep();
        Dialogs::instance().message(refusal, Warning, Dialogs::Exclamation);
        t.getById(id);
        if (!ctx.hasError())
            t.remove();
        ctx.clearError();
        m_ui->periodeListe->refresh();
        requestReset();
        return;
    }
    const std::optional<Money> carried =
        PeriodList::previousClosingBalance(t, written.text(PER::AAR), int(written.num(PER::PERIODE)));
    t.getById(id);
    if (carried && !ctx.hasError() && t.rec().money(PER::INNG_SALDO) != *carried) {
        t.rec().setMoney(PER::INNG_SALDO, *carried);
        t.put();
    }
    if (ctx.hasError()) {
        const QString text = ctx.errorText().trimmed();
        ctx.clearError();
        Dialogs::instance().message(QStringLiteral("Inngående saldo ble ikke overført fra forrige periode!|Feil: ")
                                    + text);
    }
    m_ui->periodeListe->resetToBuffer();
    requestReset();
}

// --- the buttons ---------------------------------------------------------------------------------

// The list's current row when it is a stored one; null when the list is
// empty or the row was added in place and not written yet.
static const BrowseModel::Row *storedCurrentRow(BrowseManager &l)
{
    const int row = l.currentRow();
    if (row < 0 || !l.browseModel().row(row).id)
        return nullptr;
    return &l.browseModel().row(row);
}

void BrowPeriode::removeYear()
{
    BrowseManager &l = *m_ui->periodeListe;
    const BrowseModel::Row *current = storedCurrentRow(l);
    if (!current)
        return;
    const QString aar = current->rec.text(PER::AAR).trimmed();
    if (Dialogs::instance().message(QStringLiteral("Skal alle registreringer for ") + aar + QStringLiteral(" slettes?"),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2)
        != 1)
        return;
    {
        WaitCursor wait;
        PeriodList::removeYear(aar);
    }
    l.resetFromStart();
    requestReset();
}

// A file dropped on a row: stored as that row's period report, under the
// name of that row's year and period, whatever the file was called.
void BrowPeriode::dropped(const QString &file)
{
    if (rights() < Rights::System || file.trimmed().isEmpty())
        return;
    BrowseManager &l = *m_ui->periodeListe;
    const BrowseModel::Row *current = storedCurrentRow(l);
    if (!current)
        return;
    const Record shown = current->rec;
    Table &t = tbl(TableId::Periode);
    RecordBufferGuard keep(t);
    t.rec().clear();
    t.rec().setText(PER::AAR, shown.text(PER::AAR));
    t.rec().setNum(PER::PERIODE, shown.num(PER::PERIODE));
    t.get(PER::PERIODE_KEY);
    if (err()) {
        ThreadContext::current().clearError();
        return;   // the row is gone: nothing happens
    }
    if (!PeriodList::isPdfFile(file)) {
        Dialogs::instance().message(ReportNotStored + QStringLiteral("|Bare PDF-filer kan lagres som perioderapport."));
        return;
    }
    const QString aar = t.rec().text(PER::AAR).trimmed();
    const int periode = int(t.rec().num(PER::PERIODE));
    if (!t.rec().text(PER::FILNAVN_PERIODERAPPORT).trimmed().isEmpty()
        && Dialogs::instance().message(QStringLiteral("Periode ") + aar + QLatin1Char('-') + QString::number(periode)
                                           + QStringLiteral(" har allerede en lagret perioderapport.|Skal den erstattes av ")
                                           + QFileInfo(file).fileName() + QLatin1Char('?'),
                                       Warning, Dialogs::Question, QStringLiteral("&Ja|&Nei"), 2)
            != 1)
        return;
    const QString stored = periodesammendragStoredName(WindowDatasett::ofWindow().text(DAT::DATASETT), aar, periode);
    if (PeriodList::storePeriodReport(t, file, stored) != PeriodList::StoreResult::Stored)
        Dialogs::instance().message(ReportNotStored);
    l.refresh();
    updateRowControls();
}

// The stored report of the current row, written to the temporary document
// directory and handed to the desktop.
void BrowPeriode::openReport()
{
    BrowseManager &l = *m_ui->periodeListe;
    const BrowseModel::Row *current = storedCurrentRow(l);
    if (!current)
        return;
    Table &t = tbl(TableId::Periode);
    RecordBufferGuard keep(t);
    t.getById(current->id);
    if (err()) {
        ThreadContext::current().clearError();
        l.refresh();
        return;
    }
    prepareDocumentCopyDirectory();
    bool failed = false;
    QString failure;
    const QString path = PeriodList::writeStoredReport(t, documentCopyDirectory(), &failed, &failure);
    if (failed) {
        Dialogs::instance().message(QStringLiteral("Lagringen slo feil!|") + failure);
        return;
    }
    documentCopyWritten(path);
    if (!path.isEmpty())
        ApneFil(window(), QStringLiteral("Open"), path);
}

// --- the frame's start ---------------------------------------------------------------------------

std::unique_ptr<WindowController> makeBrowPeriode() { return std::make_unique<BrowPeriode>(); }

void installPeriodProcedures()
{
    Procedures::setFactory(Procedure::BrowPeriode, [] { return makeBrowPeriode(); });
    Procedures::setCall(Procedure::BrowPeriode, [] {
        BrowPeriode window;
        window.RunWindow();
    });
}
