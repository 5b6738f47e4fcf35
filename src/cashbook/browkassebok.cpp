#include "browkassebok.h"
#include "periods/periodclosing.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "cashbookprocs.h"
#include "formkassebok.h"
#include "app/waitcursor.h"
#include "data/dictionary.h"
#include "listlogic.h"
#include "openattachment.h"
#include "periods/periodbalance.h"
#include "periods/periodprocs.h"
#include "posting.h"
#include "postingwrite.h"
#include "vouchers.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "platform/threadcontext.h"
#include "ui_browkassebok.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace {
const QString NoPeriods = QStringLiteral("Ingen perioder er registrert!|Registrer den 1. perioden i Tabell perioder.");

std::vector<RangeLimit> periodRange(int aarField, int periodeField, const PeriodKey &p)
{
    return {RangeLimit{aarField, p.aar, {}}, RangeLimit{periodeField, p.periode, {}}};
}

// A printer drawn for the report button (the desktop theme's when it has one).
QIcon printerIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull())
        return themed;
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7.5, 2.5, 9, 7));
    p.setBrush(QColor(0x9a, 0x9a, 0xa0));
    p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 14.5, 11, 7));
    p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
    p.drawLine(QPointF(8.5, 19), QPointF(13.5, 19));
    return QIcon(pm);
}

QString amountText(Money m) { return m.format(true, false); }

} // namespace

BrowKassebok::BrowKassebok()
    : ProgramWindow(QStringLiteral("BrowKassebok"))
{
    // Rapport (the local report catalogue, never created here) is opened by
    // the report catalogue itself when the printer button starts it.
    useTables({TableId::Datasett, TableId::Innstillinger, TableId::Kassebok, TableId::Konto_Hovedbokkonto,
               TableId::Konto_Koststed, TableId::Konto_Prosjekt, TableId::Konto_Formaal, TableId::Periode,
               TableId::Telleliste, TableId::Sammendrag});
    setUsesDatasettTables(true);
    setRightsName(QLatin1String(RightsName::Kassebok));
    m_called[EntryForm] = [] { FormKasseBok(); };
    m_called[PeriodLookup] = [] { Procedures::call(Procedure::BrowPeriode); };
    m_called[CountList] = [] { Skjema_telleliste(); };
    m_called[Reports] = [] { Procedures::call(Procedure::BrowRapport); };
    m_closing = [](const QString &aar, int periode) { return AvsluttPeriode(aar, periode); };
}

BrowKassebok::~BrowKassebok() = default;

BrowseManager *BrowKassebok::postingList() const { return m_ui ? m_ui->kassebokListe : nullptr; }
BrowseManager *BrowKassebok::summaryList() const { return m_ui ? m_ui->sammendragListe : nullptr; }

void BrowKassebok::setCalled(int number, std::function<void()> procedure) { m_called[number] = std::move(procedure); }

void BrowKassebok::setPeriodClosing(Closing closing) { m_closing = std::move(closing); }

PeriodKey BrowKassebok::periodShown() const { return PeriodKey{glo().AAR, glo().PERIODE}; }

Table &BrowKassebok::periodTable() { return fm(TableId::Periode).table(); }

// --- the window ------------------------------------------------------------------------

QWidget *BrowKassebok::buildWindow()
{
    auto *w = new QWidget;
    m_ui = std::make_unique<Ui::BrowKassebok>();
    m_ui->setupUi(w);
    m_ui->kassebokListe->attach(*this, rm(TableId::Kassebok));
    m_ui->sammendragListe->attach(*this, rm(TableId::Sammendrag));
    m_ui->filter->setMaxLength(GloWidth::FILTER);
    m_ui->filterSammendrag->setMaxLength(GloWidth::FILTER);
    m_ui->dokument->setIcon(cashbookIcon(QStringLiteral("Vedlegg.ico")));
    m_ui->skrivUt->setIcon(printerIcon());
    m_ui->explorer->setIcon(w->style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_ui->explorer->setToolTip(explorerTip(0));
    return w;
}

WindowLevel BrowKassebok::Init()
{
    installPostingWriter();   // the forms' saves write the balance and renumbering with the posting
    // 1 to 3: the procedure name, the request, the table names, the rights
    // level and the tables (ProgramWindow).
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    // 4. the last registered period; none: no window
    const std::optional<PeriodKey> last = lastRegisteredPeriod(periodTable());
    ThreadContext::current().clearError();
    if (!last) {
        Dialogs::instance().message(NoPeriods);
        return WindowLevel::Notify;
    }
    glo().AAR = Glo::fit(last->aar, GloWidth::AAR);
    glo().PERIODE = qint16(last->periode);

    // 5. the caption
    window()->setWindowTitle(QStringLiteral("Kassebok [")
                             + Glo::rightTrimmed(WindowDatasett::ofWindow().text(DAT::DATASETT)).trimmed()
                             + QLatin1Char(']'));

    // 6. the lists. Column widths follow the list's font (so they grow
    // with the screen's dpi): each as wide as its heading or the widest
    // value it shows, with the margins the heading and the cells keep; the
    // text column takes the room the others leave (so that every column
    // fits a 1024x768 screen and a 960x540 one at scale 2).
    const PeriodKey shown = periodShown();
    const QFontMetrics metrics(m_ui->kassebokListe->font());
    QHeaderView *header = m_ui->kassebokListe->horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    const int margins = 2 * qMax(header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header),
                                 header->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, header) + 1)
        + 4;
    const auto widthFor = [&](const QString &title, const QString &widest) {
        int heading = 0;
        for (const QString &line : title.split(QLatin1Char('\n')))
            heading = qMax(heading, headerMetrics.horizontalAdvance(line));
        return qMax(heading, metrics.horizontalAdvance(widest)) + margins;
    };
    const QString amountWidest = QStringLiteral("-999.999,99");
    BrowseColumn v(QStringLiteral("V"), -1);
    v.iconOnly = true;
    v.width = 26;
    v.objectName = QStringLiteral("colV");
    v.icon = [](const Record &r) { return cashbookIcon(attachmentIconName(r.text(K_B::FILNAVN_DOKUMENT))); };
    m_ui->kassebokListe->addColumn(v);
    BrowseColumn dato(QStringLiteral("Dato"), K_B::DATO);
    dato.text = [](const Record &r) { return listDateText(qint32(r.num(K_B::DATO))); };
    dato.alignment = Qt::AlignRight | Qt::AlignVCenter;
    dato.width = widthFor(dato.title, QStringLiteral("28.12.26"));
    dato.objectName = QStringLiteral("colDato");
    m_ui->kassebokListe->addColumn(dato);
    BrowseColumn nr(QStringLiteral("Løpe\nnr"), K_B::BILAGSNR, FieldFormat::NumberBlankZero);
    nr.width = widthFor(nr.title, QStringLiteral("8888"));
    nr.objectName = QStringLiteral("colBilagsnr");
    m_ui->kassebokListe->addColumn(nr);
    // the account parts, the budget item and the client number, as many
    // characters as each takes
    const std::tuple<const char *, int, int> texts[] = {
        {"Konto", K_B::HOVEDBOKKONTO, 8}, {"Koststed", K_B::KOSTSTED, 7}, {"Prosjekt", K_B::PROSJEKT, 5},
        {"Formål", K_B::FORMAAL, 3},      {"Kappost", K_B::KAPPOST, 6},   {"Klientnummer", K_B::KLIENTNUMMER, 9},
    };
    for (const auto &[title, field, chars] : texts) {
        BrowseColumn c(QString::fromUtf8(title), field, FieldFormat::Text);
        c.width = widthFor(c.title, QString(chars, QLatin1Char('8')));
        m_ui->kassebokListe->addColumn(c);
    }
    BrowseColumn tekst(QStringLiteral("Tekst"), K_B::TEKST, FieldFormat::Text);
    // A number reserved by a station that ended before the posting was
    // saved; one a running form holds shows as it is.
    tekst.rowText = [this](const Record &r, qint64 id) {
        return m_reserved.of(id, r) == Reserved::Left ? QStringLiteral("(ikke lagret)") : r.text(K_B::TEKST);
    };
    tekst.width = metrics.averageCharWidth() * 30;
    tekst.objectName = QStringLiteral("colTekst");
    header->setSectionResizeMode(m_ui->kassebokListe->addColumn(tekst), QHeaderView::Stretch);
    for (const auto &[title, field] : {std::pair{"Debet", int(K_B::DEBET)}, {"Kredit", int(K_B::KREDIT)},
                                       {"Saldo", int(K_B::SALDO)}}) {
        BrowseColumn c(QString::fromLatin1(title), field, FieldFormat::MoneyBlankZero);
        c.width = widthFor(c.title, amountWidest);
        m_ui->kassebokListe->addColumn(c);
    }
    m_ui->kassebokListe->addColumnGroup(QStringLiteral("Kontonummer"), 3, 4);
    m_ui->kassebokListe->addSortOrder(K_B::KASSEBOK_KEY2, periodRange(K_B::AAR, K_B::PERIODE, shown));
    m_ui->kassebokListe->setLocator(0, BrowseManager::Locator::Step, K_B::BILAGSNR);
    m_ui->kassebokListe->setFilterControls(m_ui->filter, m_ui->settFilter, m_ui->slettFilter, &glo().FILTER, postingFilterFields());
    // A locked period: every column of every row in red.
    m_ui->kassebokListe->setRowStyle([this](const Record &, QColor &foreground, QColor &) {
        if (m_lockShown)
            foreground = QColor(255, 0, 0);
    });
    m_ui->kassebokListe->setInsertButton(m_ui->ny);
    m_ui->kassebokListe->setChangeButton(m_ui->endre);
    m_ui->kassebokListe->setDeleteButton(m_ui->slette);
    m_ui->kassebokListe->setUpdateProcedure(EntryForm);
    registerList(*m_ui->kassebokListe, 1);

    const std::tuple<const char *, int, int> accounts[] = {
        {"Konto", SAM::HOVEDBOKKONTO, 8}, {"Koststed", SAM::KOSTSTED, 7}, {"Prosjekt", SAM::PROSJEKT, 5},
        {"Formål", SAM::FORMAAL, 3}};
    for (const auto &[title, field, chars] : accounts) {
        BrowseColumn c(QString::fromUtf8(title), field, FieldFormat::Text);
        c.width = widthFor(c.title, QString(chars, QLatin1Char('8')));
        m_ui->sammendragListe->addColumn(c);
    }
    for (const auto &[title, field] : {std::pair{"Debet", int(SAM::DEBET)}, {"Kredit", int(SAM::KREDIT)}}) {
        BrowseColumn c(QString::fromLatin1(title), field, FieldFormat::MoneyBlankZero);
        c.width = widthFor(c.title, amountWidest);
        m_ui->sammendragListe->addColumn(c);
    }
    BrowseColumn kontotekst(QStringLiteral("Kontotekst"), -1);
    kontotekst.objectName = QStringLiteral("colKontotekst");
    kontotekst.text = [this](const Record &r) { return m_accountTexts.text(r); };
    m_ui->sammendragListe->addColumn(kontotekst);
    m_ui->sammendragListe->addSortOrder(SAM::SAMMENDRAG_KEY1, periodRange(SAM::AAR, SAM::PERIODE, shown));
    m_ui->sammendragListe->setLocator(0, BrowseManager::Locator::Step, SAM::HOVEDBOKKONTO);
    m_ui->sammendragListe->setFilterControls(m_ui->filterSammendrag, m_ui->settFilterSammendrag, m_ui->slettFilterSammendrag,
                                 &glo().FILTER_SAMMENDRAG, summaryFilterFields());
    m_ui->sammendragListe->addColumnGroup(QStringLiteral("Kontonummer"), 0, 4);
    registerList(*m_ui->sammendragListe, 2);
    m_rangeKey = shown;
    fitWidthToColumns();

    for (const auto &[number, procedure] : m_called)
        addCalledProcedure(number, procedure);
    wireButtons();
    acceptDrops(m_ui->kassebokListe);
    connect(m_ui->kassebokListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateRowControls(); });
    // A spin's arrows change the value without leaving the field.
    for (QSpinBox *spin : {m_ui->aar, m_ui->periode}) {
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { post(WindowEvent::Accepted, spin); });
        onAccepted(spin, [this] {
            spinsChanged();
            return WindowLevel::Notify;
        });
    }
    setHelp(QStringLiteral("Tabell Kassabok"));
    setResetOnGainFocus(true);
    setFirstField(m_ui->kassebokListe);
    return WindowLevel::Benign;
}

// What the buttons run. The window takes their presses itself: "Ny",
// "Endre" and "Slette" are the posting list's buttons (its keys and menu
// press them) but open the entry form the window's way. The filter buttons
// are the lists' own; the window sums again after them.
void BrowKassebok::wireButtons()
{
    const auto taken = [this](QObject *button, std::function<void()> action) {
        onAccepted(button, [action = std::move(action)] {
            action();
            return WindowLevel::Notify;
        });
    };
    taken(m_ui->velgPeriode, [this] { lookupPeriod(); });
    taken(m_ui->forrigePeriode, [this] { stepPeriod(false); });
    taken(m_ui->nestePeriode, [this] { stepPeriod(true); });
    taken(m_ui->ny, [this] { newPosting(false); });
    taken(m_ui->kopi, [this] { newPosting(true); });
    taken(m_ui->endre, [this] { changePosting(ThreadContext::ChangeRecord); });
    taken(m_ui->slette, [this] { changePosting(ThreadContext::DeleteRecord); });
    taken(m_ui->dokument, [this] { openDocument(); });
    taken(m_ui->telleliste, [this] { countList(); });
    taken(m_ui->avsluttPeriode, [this] { closePeriod(); });
    taken(m_ui->skrivUt, [this] { reports(); });
    taken(m_ui->explorer, [this] { explorer(); });
    for (QPushButton *filter : {m_ui->settFilter, m_ui->slettFilter, m_ui->settFilterSammendrag,
                                m_ui->slettFilterSammendrag})
        onAccepted(filter, [this] {
            m_totalsDirty = true;
            requestReset();
        });
    setCloseButton(m_ui->lukk, ThreadContext::RequestCompleted);
}

WindowLevel BrowKassebok::Kill()
{
    m_accountTexts.clear();
    return ProgramWindow::Kill();
}

// --- reset -----------------------------------------------------------------------------------

BrowKassebok::PeriodState BrowKassebok::readPeriod(const PeriodKey &key)
{
    PeriodState s;
    s.key = key;
    if (fm(TableId::Periode).useFile() == Level::Benign && fetchPeriod(periodTable(), key)) {
        const Record &r = periodTable().rec();
        s.found = true;
        s.locked = r.num(PER::LOCK) != 0;
        s.tekst = r.text(PER::TEKST);
        s.inngSaldo = r.money(PER::INNG_SALDO);
    }
    ThreadContext::current().clearError();
    return s;
}

void BrowKassebok::Reset(bool force)
{
    if (!m_ui) {
        ProgramWindow::Reset(force);
        return;
    }
    const PeriodKey shown = periodShown();
    // 1. the period spin's upper bound
    const int periods = rec(TableId::Innstillinger).text(INN::ANT_PERIODER).trimmed().toInt();
    {
        const QSignalBlocker b1(m_ui->aar), b2(m_ui->periode);
        m_ui->periode->setMaximum(qMax(1, qMax(periods, shown.periode)));
        m_ui->aar->setValue(shown.aar.toInt());
        m_ui->periode->setValue(shown.periode);
    }
    // 2. the period row: the Periode buffer describes the period shown
    m_period = readPeriod(shown);
    m_ui->periodeTekst->setText(m_period.tekst);
    m_ui->inngSaldo->setText(amountText(m_period.inngSaldo));
    // 3. both ranges follow the year and period
    if (!m_rangeKey || !(*m_rangeKey == shown)) {
        m_ui->kassebokListe->setRange(0, periodRange(K_B::AAR, K_B::PERIODE, shown));
        m_ui->sammendragListe->setRange(0, periodRange(SAM::AAR, SAM::PERIODE, shown));
        m_rangeKey = shown;
        m_totalsDirty = true;
        force = true;
    }
    // the rows are coloured as they are read: a change of the lock reads them again
    if (m_period.locked != m_lockShown) {
        m_lockShown = m_period.locked;
        force = true;
    }
    if (force) {
        m_accountTexts.clear();
        // the list reads its rows again: with the reservations as they are now
        if (!m_reserved.read(tbl(TableId::Kassebok)))
            ThreadContext::current().clearError();
    }
    ProgramWindow::Reset(force);
    // 5 and 6: the buttons
    updateRowControls();
    m_ui->avsluttPeriode->setEnabled(rights() >= 4);
    m_ui->explorer->setToolTip(explorerTip(rights()));
    updateTotals();
}

// The window opens wide enough for every column of the posting list (as
// far as the screen allows): the columns, the list's scroll bar and frame,
// and the margins of the window, the tab widget and its page.
void BrowKassebok::fitWidthToColumns()
{
    BrowseManager *list = m_ui->kassebokListe;
    int columns = 0;
    for (const LayoutColumn &c : list->defaultLayout())
        columns += c.width;
    const int listWidth = columns + list->verticalScrollBar()->sizeHint().width() + 2 * list->frameWidth() + 4;
    QWidget *w = window();
    int around = 2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    for (const QLayout *layout : {w->layout(), m_ui->kassebokSide->layout()})
        if (layout)
            around += layout->contentsMargins().left() + layout->contentsMargins().right();
    int wanted = qMax(w->width(), listWidth + around);
    // A window of its own stays on the screen; in the frame's area the
    // area bounds it when it is shown.
    if (const QScreen *screen = w->screen(); screen && !WindowController::mdiArea())
        wanted = qMin(wanted, screen->availableGeometry().width());
    w->resize(wanted, w->height());
}

void BrowKassebok::updateRowControls()
{
    if (!m_ui)
        return;
    const int row = m_ui->kassebokListe->currentRow();
    const QString filnavn = row >= 0 ? m_ui->kassebokListe->browseModel().row(row).rec.text(K_B::FILNAVN_DOKUMENT) : QString();
    const QString icon = attachmentIconName(filnavn);
    // The posting buttons work on the posting list: on the summary tab they
    // would act on a posting the user cannot see.
    const bool postingTab = m_ui->ark->currentWidget() == m_ui->kassebokSide;
    const bool rows = postingTab && m_ui->kassebokListe->hasRows();
    m_ui->dokument->setEnabled(postingTab && !icon.isEmpty());
    m_ui->dokument->setIcon(cashbookIcon(icon.isEmpty() ? QStringLiteral("Vedlegg.ico") : icon));
    m_ui->dokument->setProperty("iconName", icon);
    m_ui->ny->setEnabled(postingTab);
    m_ui->kopi->setEnabled(rows);
    m_ui->endre->setEnabled(rows);
    m_ui->slette->setEnabled(rows);
}

void BrowKassebok::updateTotals()
{
    const PeriodKey shown = periodShown();
    const QString key = shown.aar + QLatin1Char('\x1f') + QString::number(shown.periode) + QLatin1Char('\x1f')
        + glo().FILTER + QLatin1Char('\x1f') + glo().FILTER_SAMMENDRAG;
    if (!m_totalsDirty && key == m_totalsKey)
        return;
    WaitCursor wait;
    // A read error ends the summing without new totals: the old ones stay
    // shown and are summed again at the next reset (the server may be back).
    bool summed = true;
    if (const std::optional<ListTotals> t = sumPostings(shown.aar, shown.periode, glo().FILTER))
        m_postingTotals = *t;
    else
        summed = false;
    if (const std::optional<ListTotals> t = sumSummary(shown.aar, shown.periode, glo().FILTER_SAMMENDRAG))
        m_summaryTotals = *t;
    else
        summed = false;
    m_ui->sumDebetKasse->setText(amountText(m_postingTotals.debet));
    m_ui->sumKreditKasse->setText(amountText(m_postingTotals.kredit));
    m_ui->sumDebetSammendrag->setText(amountText(m_summaryTotals.debet));
    m_ui->sumKreditSammendrag->setText(amountText(m_summaryTotals.kredit));
    m_totalsKey = key;
    m_totalsDirty = !summed;
}

// --- events ------------------------------------------------------------------------------------

WindowLevel BrowKassebok::TakeWindowEvent(const WindowEvent &event)
{
    // Another window may have changed the postings or the period meanwhile.
    if (event.type == WindowEvent::GainFocus)
        m_totalsDirty = true;
    return ProgramWindow::TakeWindowEvent(event);
}

WindowLevel BrowKassebok::TakeNewSelection(const WindowEvent &event)
{
    const WindowLevel rc = ProgramWindow::TakeNewSelection(event);
    if (m_ui && event.control == m_ui->ark)
        updateRowControls();
    return rc;
}

WindowLevel BrowKassebok::TakeFieldEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::Drop && m_ui && event.control == m_ui->kassebokListe) {
        if (!event.text.trimmed().isEmpty()) {
            CashbookState &state = cashbookState();
            state.draSlipp = true;
            state.droppedFile = event.text;
            newPosting(false);
        }
        return WindowLevel::Notify;
    }
    return ProgramWindow::TakeFieldEvent(event);
}

// --- periods -----------------------------------------------------------------------------------

void BrowKassebok::showPeriod(const PeriodKey &key)
{
    glo().AAR = Glo::fit(key.aar, GloWidth::AAR);
    glo().PERIODE = qint16(key.periode);
    m_totalsDirty = true;
    Reset(false);
}

void BrowKassebok::spinsChanged()
{
    const PeriodKey asked{QString::number(m_ui->aar->value()), m_ui->periode->value()};
    if (asked == periodShown())
        return;
    // An unregistered period leads to the last registered one.
    std::optional<PeriodKey> to;
    if (fm(TableId::Periode).useFile() == Level::Benign)
        to = periodToShow(periodTable(), asked);
    ThreadContext::current().clearError();
    if (to)
        showPeriod(*to);
    else
        Reset(false);
}

void BrowKassebok::stepPeriod(bool forward)
{
    std::optional<PeriodKey> to;
    if (fm(TableId::Periode).useFile() == Level::Benign)
        to = neighbourPeriod(periodTable(), periodShown(), forward);
    ThreadContext::current().clearError();
    // at the first (last) row nothing changes
    if (to)
        showPeriod(*to);
    else
        Reset(false);
}

void BrowKassebok::lookupPeriod()
{
    Record &p = rec(TableId::Periode);
    p.clear();
    p.setText(PER::AAR, glo().AAR);
    p.setNum(PER::PERIODE, glo().PERIODE);
    const int response = RunCalledProcedure(PeriodLookup, ThreadContext::SelectRecord);
    if (response == ThreadContext::RequestCompleted) {
        glo().AAR = Glo::fit(p.text(PER::AAR), GloWidth::AAR);
        glo().PERIODE = qint16(p.num(PER::PERIODE));
    }
    ThreadContext::current().response = ThreadContext::RequestCancelled;
    m_totalsDirty = true;
    Reset(true);
}

// --- postings through the entry form ------------------------------------------------------------

std::optional<BrowKassebok::RowMark> BrowKassebok::currentMark() const
{
    const int row = m_ui->kassebokListe->currentRow();
    if (row < 0 || !m_ui->kassebokListe->browseModel().row(row).id)
        return std::nullopt;
    const BrowseModel::Row &r = m_ui->kassebokListe->browseModel().row(row);
    return RowMark{r.rec, r.id};
}

void BrowKassebok::newPosting(bool copy)
{
    CashbookState &state = cashbookState();
    // The year and period (and the period row) are taken now and passed on:
    // another window may change the globals while a message is open.
    const PeriodState period = readPeriod(periodShown());
    state.kopi = false;
    if (copy) {
        // the highlighted posting's values stay in the buffer for the form
        if (!m_ui->kassebokListe->hasRows() || !m_ui->kassebokListe->loadCurrent()) {
            state.draSlipp = false;
            state.droppedFile.clear();
            return;
        }
        state.kopi = true;
    }
    // No number is reserved where the form can only show the posting: a
    // locked period, or a user who may not write.
    const bool readOnly = period.locked || rights() < Rights::Skrive;
    if (!PrimeNewPosting(period.key.aar, period.key.periode, readOnly, WindowDatasett::ofWindow())) {
        state.draSlipp = false;
        state.droppedFile.clear();
        m_totalsDirty = true;
        Reset(true);
        return;
    }
    runEntryForm(ThreadContext::InsertRecord);
}

void BrowKassebok::changePosting(int request)
{
    const PeriodState period = readPeriod(periodShown());
    if (!currentMark() || !m_ui->kassebokListe->loadCurrent())
        return;
    // A number a running form holds is that form's: neither changed nor
    // deleted here. One left behind is deleted after a question (a user
    // who may not write, or a locked period, gets the form as always).
    Reserved reserved = Reserved::No;
    Table &t = tbl(TableId::Kassebok);
    if (!reservationOf(t, t.rowId(), t.rec(), &reserved)) {
        ThreadContext::current().clearError();
        reserved = Reserved::No;
    }
    if (reserved == Reserved::Running) {
        tellNumberInUse(t.rec().num(K_B::BILAGSNR));
        m_totalsDirty = true;
        Reset(true);
        return;
    }
    if (request == ThreadContext::DeleteRecord && reserved == Reserved::Left && !period.locked
        && rights() >= Rights::Skrive) {
        removeLeftReservation();
        return;
    }
    if (request == ThreadContext::DeleteRecord) {
        const Record &r = rec(TableId::Kassebok);
        cashbookState().deleted = DeletedVoucher{r.text(K_B::AAR), int(r.num(K_B::PERIODE)), int(r.num(K_B::BILAGSNR))};
    }
    runEntryForm(request);
}

void BrowKassebok::runEntryForm(int request)
{
    // where the highlighted posting stood on screen: the posting after a
    // deleted one takes its place
    const int offset = m_ui->kassebokListe->screenOffset();
    const int response = RunCalledProcedure(EntryForm, request);
    // A form that ended without writing its reserved row (its set-up failed
    // or was refused) gives the number back here, so no empty posting stays.
    if (request == ThreadContext::InsertRecord && fm(TableId::Kassebok).reserved())
        rm(TableId::Kassebok).cancelAutoInc();
    CashbookState &state = cashbookState();
    // The flags of this insert are spent, whatever the form did with them.
    state.kopi = false;
    state.draSlipp = false;
    state.droppedFile.clear();
    state.postLagret = false;
    const AfterFormSteps steps = afterForm(request, response, glo().AUTO_NY_POST != 0);

    // Refill from the table, positioned on the row that was highlighted;
    // after a completed form on the posting it worked on, and after a
    // delete on the posting that now follows the deleted one.
    m_totalsDirty = true;
    Reset(true);
    if (response == ThreadContext::RequestCompleted) {
        if (request == ThreadContext::DeleteRecord)
            positionPostings(rec(TableId::Kassebok), 0, offset);
        else
            m_ui->kassebokListe->resetToBuffer();
    }
    updateRowControls();
    if (steps.newInsert)
        post(WindowEvent::Accepted, m_ui->ny);
}

// A reservation left behind is removed after a question: it holds no
// posting, so there is nothing to show in the form. The write takes the
// registration's lock and decides again inside its transaction (a form
// may have taken the number back, or saved it, while the question was
// open), and renumbers the period in the same transaction as after any
// delete.
void BrowKassebok::removeLeftReservation()
{
    const Record removed = rec(TableId::Kassebok);
    const int offset = m_ui->kassebokListe->screenOffset();
    if (Dialogs::instance().message(QStringLiteral("Bilag nr. %1 ble aldri lagret: stasjonen som reserverte "
                                                   "nummeret, ble avsluttet.|Skal bilaget slettes?")
                                        .arg(removed.num(K_B::BILAGSNR)),
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2)
        != 1)
        return;
    switch (deleteLeftReservation()) {
    case LeftRemoval::Deleted:
    case LeftRemoval::Told:
        break;
    case LeftRemoval::InUse:
        tellNumberInUse(removed.num(K_B::BILAGSNR));
        break;
    case LeftRemoval::Saved:
        tellSavedMeanwhile(removed.num(K_B::BILAGSNR), RelationManager::Write::Delete);
        break;
    case LeftRemoval::Failed: {
        ErrorManager &em = ErrorManager::global();
        em.setFile(fm(TableId::Kassebok).name());
        em.setErrorFromContext();
        em.throwMessageAs(ErrorManager::RecordDeleteError, ErrorManager::Notify);
        break;
    }
    }
    ThreadContext::current().clearError();
    m_totalsDirty = true;
    Reset(true);
    positionPostings(removed, 0, offset);
    updateRowControls();
}

void BrowKassebok::positionPostings(const Record &probe, qint64 id, int offset)
{
    BrowseModel &model = m_ui->kassebokListe->browseModel();
    const int at = model.loadAround(probe, id);
    if (at < 0) {
        m_ui->kassebokListe->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex ix = model.index(qMin(at, model.rows() - 1), 0);
    m_ui->kassebokListe->setCurrentIndex(ix);
    m_ui->kassebokListe->placeCurrent(offset);
}

// --- the other buttons ---------------------------------------------------------------------------

void BrowKassebok::openDocument()
{
    if (!m_ui->kassebokListe->loadCurrent())
        return;
    openAttachment(window(), tbl(TableId::Kassebok), false);
}

void BrowKassebok::countList()
{
    const PeriodKey shown = periodShown();
    FileManager &tel = fm(TableId::Telleliste);
    if (tel.useFile() != Level::Benign)
        return;
    Record &r = tel.rec();
    r.clear();
    r.setText(TEL::AAR, shown.aar);
    r.setNum(TEL::PERIODE, shown.periode);
    int request = ThreadContext::ChangeRecord;
    if (tel.tryFetch(TEL::TELLELISTE_KEY) != Level::Benign) {
        request = ThreadContext::InsertRecord;
        r.clear();
        r.setText(TEL::AAR, shown.aar);
        r.setNum(TEL::PERIODE, shown.periode);
    }
    ThreadContext::current().clearError();
    RunCalledProcedure(CountList, request);
    Reset(true);
}

void BrowKassebok::closePeriod()
{
    // The chain works on the period shown, its row in the Periode buffer.
    const PeriodKey shown = periodShown();
    m_period = readPeriod(shown);
    if (!m_closing)
        return;
    // Whatever the chain answers, it may have written postings, summary rows
    // and the period before it stopped: the list shows them.
    m_closing(shown.aar, shown.periode);
    m_totalsDirty = true;
    Reset(true);
}

void BrowKassebok::reports()
{
    glo().KALLER = QStringLiteral("BrowKassebok");
    RunCalledProcedure(Reports, ThreadContext::NoRequest);
    // The reports ran on this context: read again what the window shows.
    Reset(true);
}

void BrowKassebok::explorer() { ApneKatalog(explorerDirectory(rights(), WindowDatasett::ofWindow())); }

// --- the frame's start ------------------------------------------------------------------------------

std::unique_ptr<WindowController> makeBrowKassebok() { return std::make_unique<BrowKassebok>(); }

void installCashbookProcedures()
{
    Procedures::setFactory(Procedure::BrowKassebok, [] { return makeBrowKassebok(); });
    installPostingWriter();
    // The closing chain posts a count-list difference through the entry form.
    ClosingCalls::setEntryForm([] { return FormKasseBok(); });
}
