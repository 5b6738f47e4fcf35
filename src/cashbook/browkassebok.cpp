#include "browkassebok.h"
#include "app/globals.h"
#include "app/help.h"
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
#include "platform/threadcontext.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString NoPeriods = QStringLiteral("Ingen perioder er registrert!|Registrer den 1. perioden i Tabell perioder.");
const QString DropPrompt = QStringLiteral("Opprett postering ved å dra og slippe et eksternt bilag til tabellen");

std::vector<RangeLimit> periodRange(int aarField, int periodeField, const PeriodKey &p)
{
    return {RangeLimit{aarField, p.aar, {}}, RangeLimit{periodeField, p.periode, {}}};
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &tip = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

QToolButton *toolButton(QWidget *parent, const char *name, const QIcon &icon, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setToolTip(tip);
    b->setAutoRaise(false);
    return b;
}

QLabel *amountLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QStringLiteral("999.999.999,99")) + 8);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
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

void BrowKassebok::setCalled(int number, std::function<void()> procedure) { m_called[number] = std::move(procedure); }

void BrowKassebok::setPeriodClosing(Closing closing) { m_closing = std::move(closing); }

PeriodKey BrowKassebok::periodShown() const { return PeriodKey{glo().AAR, glo().PERIODE}; }

Table &BrowKassebok::periodTable() { return fm(TableId::Periode).table(); }

// --- the window ------------------------------------------------------------------------

QWidget *BrowKassebok::buildWindow()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("BrowKassebok"));
    w->setWindowTitle(QStringLiteral("Kassebok"));
    auto *top = new QVBoxLayout(w);

    // year and period
    auto *periodRow = new QHBoxLayout;
    auto *aarLabel = new QLabel(QStringLiteral("År:"), w);
    m_aar = new QSpinBox(w);
    m_aar->setObjectName(QStringLiteral("aar"));
    m_aar->setRange(1000, 3000);
    m_aar->setKeyboardTracking(false);
    aarLabel->setBuddy(m_aar);
    auto *periodeLabel = new QLabel(QStringLiteral("Periode:"), w);
    m_periode = new QSpinBox(w);
    m_periode->setObjectName(QStringLiteral("periode"));
    m_periode->setRange(1, 12);
    m_periode->setKeyboardTracking(false);
    periodeLabel->setBuddy(m_periode);
    m_velgPeriode = button(w, "velgPeriode", QStringLiteral("..."), QStringLiteral("Tabell perioder"));
    m_velgPeriode->setMaximumWidth(QFontMetrics(m_velgPeriode->font()).horizontalAdvance(QStringLiteral("....")) + 16);
    m_periodeTekst = new QLabel(w);
    m_periodeTekst->setObjectName(QStringLiteral("periodeTekst"));
    m_periodeTekst->setMinimumWidth(160);
    m_forrige = button(w, "forrigePeriode", QStringLiteral("Forrige periode"));
    m_neste = button(w, "nestePeriode", QStringLiteral("Neste periode"));
    auto *inngLabel = new QLabel(QStringLiteral("Inngående saldo:"), w);
    m_inngSaldo = amountLabel(w, "inngSaldo");
    periodRow->addWidget(aarLabel);
    periodRow->addWidget(m_aar);
    periodRow->addSpacing(8);
    periodRow->addWidget(periodeLabel);
    periodRow->addWidget(m_periode);
    periodRow->addWidget(m_velgPeriode);
    periodRow->addWidget(m_periodeTekst);
    periodRow->addWidget(m_forrige);
    periodRow->addWidget(m_neste);
    periodRow->addStretch(1);
    periodRow->addWidget(inngLabel);
    periodRow->addWidget(m_inngSaldo);
    top->addLayout(periodRow);

    // the two tabs, each a list with its filter and totals
    m_sheet = new QTabWidget(w);
    m_sheet->setObjectName(QStringLiteral("ark"));
    struct Tab {
        BrowseManager **list;
        RelationManager *primary;
        const char *listName;
        const char *filterName;
        const char *setName;
        const char *clearName;
        const char *debetName;
        const char *kreditName;
        QPointer<QLineEdit> *filter;
        QPointer<QPushButton> *set;
        QPointer<QPushButton> *clear;
        QPointer<QLabel> *debet;
        QPointer<QLabel> *kredit;
        QString title;
        bool prompt;
    };
    const Tab tabs[] = {
        {&m_postings, &rm(TableId::Kassebok), "kassebokListe", "filter", "settFilter", "slettFilter", "sumDebetKasse",
         "sumKreditKasse", &m_filter, &m_settFilter, &m_slettFilter, &m_sumDebetKasse, &m_sumKreditKasse,
         QStringLiteral("&Kassebok"), true},
        {&m_summary, &rm(TableId::Sammendrag), "sammendragListe", "filterSammendrag", "settFilterSammendrag",
         "slettFilterSammendrag", "sumDebetSammendrag", "sumKreditSammendrag", &m_filterSammendrag,
         &m_settFilterSammendrag, &m_slettFilterSammendrag, &m_sumDebetSammendrag, &m_sumKreditSammendrag,
         QStringLiteral("&Sammendrag"), false},
    };
    for (const Tab &t : tabs) {
        auto *page = new QWidget(m_sheet);
        auto *l = new QVBoxLayout(page);
        auto *filterRow = new QHBoxLayout;
        auto *filterLabel = new QLabel(QStringLiteral("Filter:"), page);
        *t.filter = new QLineEdit(page);
        (*t.filter)->setObjectName(QLatin1String(t.filterName));
        (*t.filter)->setMaxLength(GloWidth::FILTER);
        filterLabel->setBuddy(*t.filter);
        *t.set = button(page, t.setName, QStringLiteral("Sett filter"));
        *t.clear = button(page, t.clearName, QStringLiteral("Slett filter"));
        filterRow->addWidget(filterLabel);
        filterRow->addWidget(*t.filter, 1);
        filterRow->addWidget(*t.set);
        filterRow->addWidget(*t.clear);
        l->addLayout(filterRow);
        *t.list = new BrowseManager(*this, *t.primary, page);
        (*t.list)->setObjectName(QLatin1String(t.listName));
        l->addWidget(*t.list, 1);
        auto *sumRow = new QHBoxLayout;
        if (t.prompt) {
            auto *prompt = new QLabel(DropPrompt, page);
            prompt->setObjectName(QStringLiteral("draOgSlipp"));
            sumRow->addWidget(prompt);
        }
        sumRow->addStretch(1);
        sumRow->addWidget(new QLabel(QStringLiteral("Sum debet:"), page));
        *t.debet = amountLabel(page, t.debetName);
        sumRow->addWidget(*t.debet);
        sumRow->addWidget(new QLabel(QStringLiteral("Sum kredit:"), page));
        *t.kredit = amountLabel(page, t.kreditName);
        sumRow->addWidget(*t.kredit);
        l->addLayout(sumRow);
        m_sheet->addTab(page, t.title);
    }
    top->addWidget(m_sheet, 1);

    // the buttons
    auto *buttons = new QHBoxLayout;
    m_ny = button(w, "ny", QStringLiteral("&Ny"), QStringLiteral("Ny postering"));
    m_kopi = button(w, "kopi", QStringLiteral("&Kopi"), QStringLiteral("Kopier posteringen"));
    m_endre = button(w, "endre", QStringLiteral("&Endre"), QStringLiteral("Endre posteringen"));
    m_slette = button(w, "slette", QStringLiteral("&Slette"), QStringLiteral("Slett posteringen"));
    m_dokument = toolButton(w, "dokument", cashbookIcon(QStringLiteral("Vedlegg.ico")),
                            QStringLiteral("Åpne ev. vedlagt bilag"));
    m_telleliste = button(w, "telleliste", QStringLiteral("Telleliste"));
    m_avslutt = button(w, "avsluttPeriode", QStringLiteral("Avslutt periode"));
    m_skrivUt = toolButton(w, "skrivUt", printerIcon(), QStringLiteral("Rapporter"));
    m_explorer = toolButton(w, "explorer", w->style()->standardIcon(QStyle::SP_DirOpenIcon), explorerTip(0));
    m_lukk = button(w, "lukk", QStringLiteral("Lukk"));
    for (QWidget *b : std::initializer_list<QWidget *>{m_ny, m_kopi, m_endre, m_slette, m_dokument})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    for (QWidget *b : std::initializer_list<QWidget *>{m_telleliste, m_avslutt, m_skrivUt, m_explorer})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_lukk);
    top->addLayout(buttons);

    w->resize(1180, 620);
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

    // 6. the lists
    const PeriodKey shown = periodShown();
    BrowseColumn v(QStringLiteral("V"), -1);
    v.iconOnly = true;
    v.width = 26;
    v.objectName = QStringLiteral("colV");
    v.icon = [](const Record &r) { return cashbookIcon(attachmentIconName(r.text(K_B::FILNAVN_DOKUMENT))); };
    m_postings->addColumn(v);
    BrowseColumn dato(QStringLiteral("Dato"), K_B::DATO);
    dato.text = [](const Record &r) { return listDateText(qint32(r.num(K_B::DATO))); };
    dato.alignment = Qt::AlignRight | Qt::AlignVCenter;
    dato.width = 70;
    dato.objectName = QStringLiteral("colDato");
    m_postings->addColumn(dato);
    BrowseColumn nr(QStringLiteral("Løpe\nnr"), K_B::BILAGSNR, FieldFormat::NumberBlankZero);
    nr.width = 48;
    nr.objectName = QStringLiteral("colBilagsnr");
    m_postings->addColumn(nr);
    const std::pair<const char *, int> texts[] = {
        {"Konto", K_B::HOVEDBOKKONTO}, {"Koststed", K_B::KOSTSTED}, {"Prosjekt", K_B::PROSJEKT},
        {"Formål", K_B::FORMAAL},      {"Kappost", K_B::KAPPOST},   {"Klientnummer", K_B::KLIENTNUMMER},
    };
    for (const auto &[title, field] : texts) {
        BrowseColumn c(QString::fromUtf8(title), field, FieldFormat::Text);
        c.width = field == K_B::KLIENTNUMMER ? 90 : 64;
        m_postings->addColumn(c);
    }
    BrowseColumn tekst(QStringLiteral("Tekst"), K_B::TEKST, FieldFormat::Text);
    tekst.width = QFontMetrics(m_postings->font()).averageCharWidth() * 40;
    tekst.objectName = QStringLiteral("colTekst");
    m_postings->addColumn(tekst);
    for (const auto &[title, field] : {std::pair{"Debet", int(K_B::DEBET)}, {"Kredit", int(K_B::KREDIT)},
                                       {"Saldo", int(K_B::SALDO)}}) {
        BrowseColumn c(QString::fromLatin1(title), field, FieldFormat::MoneyBlankZero);
        c.width = 96;
        m_postings->addColumn(c);
    }
    m_postings->addSortOrder(K_B::KASSEBOK_KEY2, periodRange(K_B::AAR, K_B::PERIODE, shown));
    m_postings->setLocator(0, BrowseManager::Locator::Step, K_B::BILAGSNR);
    m_postings->setFilterControls(m_filter, m_settFilter, m_slettFilter, &glo().FILTER, postingFilterFields());
    // A locked period: every column of every row in red.
    m_postings->setRowStyle([this](const Record &, QColor &foreground, QColor &) {
        if (m_lockShown)
            foreground = QColor(255, 0, 0);
    });
    m_postings->setInsertButton(m_ny);
    m_postings->setChangeButton(m_endre);
    m_postings->setDeleteButton(m_slette);
    m_postings->setUpdateProcedure(EntryForm);
    registerList(*m_postings, 1);

    for (const auto &[title, field] : {std::pair{"Konto", int(SAM::HOVEDBOKKONTO)}, {"Koststed", int(SAM::KOSTSTED)},
                                       {"Prosjekt", int(SAM::PROSJEKT)}, {"Formål", int(SAM::FORMAAL)}}) {
        BrowseColumn c(QString::fromUtf8(title), field, FieldFormat::Text);
        c.width = 70;
        m_summary->addColumn(c);
    }
    for (const auto &[title, field] : {std::pair{"Debet", int(SAM::DEBET)}, {"Kredit", int(SAM::KREDIT)}}) {
        BrowseColumn c(QString::fromLatin1(title), field, FieldFormat::MoneyBlankZero);
        c.width = 100;
        m_summary->addColumn(c);
    }
    BrowseColumn kontotekst(QStringLiteral("Kontotekst"), -1);
    kontotekst.objectName = QStringLiteral("colKontotekst");
    kontotekst.text = [this](const Record &r) { return m_accountTexts.text(r); };
    m_summary->addColumn(kontotekst);
    m_summary->addSortOrder(SAM::SAMMENDRAG_KEY1, periodRange(SAM::AAR, SAM::PERIODE, shown));
    m_summary->setLocator(0, BrowseManager::Locator::Step, SAM::HOVEDBOKKONTO);
    m_summary->setFilterControls(m_filterSammendrag, m_settFilterSammendrag, m_slettFilterSammendrag,
                                 &glo().FILTER_SAMMENDRAG, summaryFilterFields());
    registerList(*m_summary, 2);
    m_rangeKey = shown;

    for (const auto &[number, procedure] : m_called)
        addCalledProcedure(number, procedure);
    wireButtons();
    acceptDrops(m_postings);
    connect(m_postings->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateRowControls(); });
    // A spin's arrows change the value without leaving the field.
    for (QSpinBox *spin : {m_aar.data(), m_periode.data()}) {
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { post(WindowEvent::Accepted, spin); });
        onAccepted(spin, [this] {
            spinsChanged();
            return WindowLevel::Notify;
        });
    }
    // F1: the window's help topic
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), window());
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { guarded([] { showHelp(QStringLiteral("Tabell Kassabok")); }); });
    setResetOnGainFocus(true);
    setFirstField(m_postings);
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
    taken(m_velgPeriode, [this] { lookupPeriod(); });
    taken(m_forrige, [this] { stepPeriod(false); });
    taken(m_neste, [this] { stepPeriod(true); });
    taken(m_ny, [this] { newPosting(false); });
    taken(m_kopi, [this] { newPosting(true); });
    taken(m_endre, [this] { changePosting(ThreadContext::ChangeRecord); });
    taken(m_slette, [this] { changePosting(ThreadContext::DeleteRecord); });
    taken(m_dokument, [this] { openDocument(); });
    taken(m_telleliste, [this] { countList(); });
    taken(m_avslutt, [this] { closePeriod(); });
    taken(m_skrivUt, [this] { reports(); });
    taken(m_explorer, [this] { explorer(); });
    for (QPushButton *filter : {m_settFilter.data(), m_slettFilter.data(), m_settFilterSammendrag.data(),
                                m_slettFilterSammendrag.data()})
        onAccepted(filter, [this] {
            m_totalsDirty = true;
            requestReset();
        });
    setCloseButton(m_lukk, ThreadContext::RequestCompleted);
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
    if (!m_postings || !m_summary || !m_aar) {
        ProgramWindow::Reset(force);
        return;
    }
    const PeriodKey shown = periodShown();
    // 1. the period spin's upper bound
    const int periods = rec(TableId::Innstillinger).text(INN::ANT_PERIODER).trimmed().toInt();
    {
        const QSignalBlocker b1(m_aar), b2(m_periode);
        m_periode->setMaximum(qMax(1, qMax(periods, shown.periode)));
        m_aar->setValue(shown.aar.toInt());
        m_periode->setValue(shown.periode);
    }
    // 2. the period row: the Periode buffer describes the period shown
    m_period = readPeriod(shown);
    m_periodeTekst->setText(m_period.tekst);
    m_inngSaldo->setText(amountText(m_period.inngSaldo));
    // 3. both ranges follow the year and period
    if (!m_rangeKey || !(*m_rangeKey == shown)) {
        m_postings->setRange(0, periodRange(K_B::AAR, K_B::PERIODE, shown));
        m_summary->setRange(0, periodRange(SAM::AAR, SAM::PERIODE, shown));
        m_rangeKey = shown;
        m_totalsDirty = true;
        force = true;
    }
    // the rows are coloured as they are read: a change of the lock reads them again
    if (m_period.locked != m_lockShown) {
        m_lockShown = m_period.locked;
        force = true;
    }
    if (force)
        m_accountTexts.clear();
    ProgramWindow::Reset(force);
    // 5 and 6: the buttons
    updateRowControls();
    m_avslutt->setEnabled(rights() >= 4);
    m_explorer->setToolTip(explorerTip(rights()));
    updateTotals();
}

void BrowKassebok::updateRowControls()
{
    if (!m_postings || !m_dokument)
        return;
    const int row = m_postings->currentRow();
    const QString filnavn = row >= 0 ? m_postings->browseModel().row(row).rec.text(K_B::FILNAVN_DOKUMENT) : QString();
    const QString icon = attachmentIconName(filnavn);
    m_dokument->setEnabled(!icon.isEmpty());
    m_dokument->setIcon(cashbookIcon(icon.isEmpty() ? QStringLiteral("Vedlegg.ico") : icon));
    m_dokument->setProperty("iconName", icon);
    m_kopi->setEnabled(m_postings->hasRows());
}

void BrowKassebok::updateTotals()
{
    const PeriodKey shown = periodShown();
    const QString key = shown.aar + QLatin1Char('\x1f') + QString::number(shown.periode) + QLatin1Char('\x1f')
        + glo().FILTER + QLatin1Char('\x1f') + glo().FILTER_SAMMENDRAG;
    if (!m_totalsDirty && key == m_totalsKey)
        return;
    WaitCursor wait;
    // A read error ends the summing without new totals.
    if (const std::optional<ListTotals> t = sumPostings(shown.aar, shown.periode, glo().FILTER))
        m_postingTotals = *t;
    if (const std::optional<ListTotals> t = sumSummary(shown.aar, shown.periode, glo().FILTER_SAMMENDRAG))
        m_summaryTotals = *t;
    m_sumDebetKasse->setText(amountText(m_postingTotals.debet));
    m_sumKreditKasse->setText(amountText(m_postingTotals.kredit));
    m_sumDebetSammendrag->setText(amountText(m_summaryTotals.debet));
    m_sumKreditSammendrag->setText(amountText(m_summaryTotals.kredit));
    m_totalsKey = key;
    m_totalsDirty = false;
}

// --- events ------------------------------------------------------------------------------------

WindowLevel BrowKassebok::TakeWindowEvent(const WindowEvent &event)
{
    // Another window may have changed the postings or the period meanwhile.
    if (event.type == WindowEvent::GainFocus)
        m_totalsDirty = true;
    return ProgramWindow::TakeWindowEvent(event);
}

WindowLevel BrowKassebok::TakeFieldEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::Drop && m_postings && event.control == m_postings) {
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
    const PeriodKey asked{QString::number(m_aar->value()), m_periode->value()};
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
    const int row = m_postings->currentRow();
    if (row < 0 || !m_postings->browseModel().row(row).id)
        return std::nullopt;
    const BrowseModel::Row &r = m_postings->browseModel().row(row);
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
        if (!m_postings->hasRows() || !m_postings->loadCurrent()) {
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
    runEntryForm(ThreadContext::InsertRecord, period);
}

void BrowKassebok::changePosting(int request)
{
    const PeriodState period = readPeriod(periodShown());
    if (!currentMark() || !m_postings->loadCurrent())
        return;
    if (request == ThreadContext::DeleteRecord) {
        const Record &r = rec(TableId::Kassebok);
        cashbookState().deleted = DeletedVoucher{r.text(K_B::AAR), int(r.num(K_B::PERIODE)), int(r.num(K_B::BILAGSNR))};
    }
    runEntryForm(request, period);
}

void BrowKassebok::runEntryForm(int request, const PeriodState &period)
{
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
            positionPostings(rec(TableId::Kassebok), 0);
        else
            m_postings->resetToBuffer();
    }
    updateRowControls();
    if (steps.newInsert)
        post(WindowEvent::Accepted, m_ny);
}

void BrowKassebok::positionPostings(const Record &probe, qint64 id)
{
    BrowseModel &model = m_postings->browseModel();
    const int at = model.loadAround(probe, id);
    if (at < 0) {
        m_postings->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex ix = model.index(qMin(at, model.rows() - 1), 0);
    m_postings->setCurrentIndex(ix);
    m_postings->scrollTo(ix, QAbstractItemView::EnsureVisible);
    m_postings->keepFilled();
}

// --- the other buttons ---------------------------------------------------------------------------

void BrowKassebok::openDocument()
{
    if (!m_postings->loadCurrent())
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
    if (m_closing && m_closing(shown.aar, shown.periode) == 0) {
        m_totalsDirty = true;
        Reset(true);
    }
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
}
