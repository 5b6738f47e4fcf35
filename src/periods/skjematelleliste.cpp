// Skjema_telleliste, "Skjema telleliste": the count-list form of one
// period, on the caller's context and its Telleliste buffer.
#include "app/globals.h"
#include "app/windowbase.h"
#include "app/windowdatasett.h"
#include "countlist.h"
#include "data/dictionary.h"
#include "periodprocs.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "reports/reports.h"
#include "ui_skjematelleliste.h"
#include <QSpinBox>
#include <QStyle>

namespace {

QString lockedText() { return QStringLiteral("Posten er låst!"); }

class SkjemaTelleliste : public ProgramWindow {
public:
    SkjemaTelleliste()
        : ProgramWindow(QStringLiteral("Skjema_telleliste"))
    {
        // No rights name: the form works at the level of the list that
        // called it. The report catalogue is read when printing.
        useTables({TableId::Datasett, TableId::Telleliste});
        setUsesDatasettTables(true);
    }

    QWidget *buildWindow() override
    {
        auto *dialog = new QDialog;
        m_ui.setupUi(dialog);
        m_ui.skrivUt->setIcon(QIcon::fromTheme(QStringLiteral("document-print"),
                                               dialog->style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
        m_ui.kasseNr->setMaximumWidth(m_ui.kasseNr->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 7 + 12);
        // Counts: blank when 0 (a typed minus is taken, and the count then
        // set to 0), thousands grouped with a period as every amount of the
        // program is (a locale that groups so).
        for (QSpinBox *spin : dialog->findChildren<QSpinBox *>())
            spin->setLocale(QLocale(QLocale::Danish, QLocale::Denmark));
        return dialog;
    }

    WindowLevel Init() override;
    void Reset(bool force = false) override;
    WindowLevel TakeCompleted(SaveMode mode) override;

private:
    Record &tel() { return rec(TableId::Telleliste); }
    bool locked() { return tel().num(TEL::LOCK) != 0; }
    WindowLevel recompute(QWidget *taken);
    bool save();
    void print();

    Ui::SkjemaTelleliste m_ui;
};

WindowLevel SkjemaTelleliste::Init()
{
    const WindowLevel rc = ProgramWindow::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    if (request() == ThreadContext::InsertRecord)
        tel().setText(TEL::KASSE_NR, WindowDatasett::ofWindow().text(DAT::KASSE_KOSTSTED));
    setPrimary(rm(TableId::Telleliste));

    Record &t = tel();
    bind(m_ui.fraDato, t, TEL::FRA_DATO, FieldFormat::DateShort);
    bind(m_ui.tilDato, t, TEL::TIL_DATO, FieldFormat::DateShort);
    bind(m_ui.kasseNr, t, TEL::KASSE_NR, FieldFormat::Text);
    QSpinBox *const counts[] = {m_ui.kr1000, m_ui.kr500, m_ui.kr200, m_ui.kr100, m_ui.kr50,
                                m_ui.kr20,   m_ui.kr10,  m_ui.kr5,   m_ui.kr1,   m_ui.kr05};
    QLabel *const amounts[] = {m_ui.kr1000Belop, m_ui.kr500Belop, m_ui.kr200Belop, m_ui.kr100Belop, m_ui.kr50Belop,
                               m_ui.kr20Belop,   m_ui.kr10Belop,  m_ui.kr5Belop,   m_ui.kr1Belop,   m_ui.kr05Belop};
    for (size_t i = 0; i < std::size(counts); ++i) {
        bind(counts[i], t, CountList::denominations()[i].count, FieldFormat::Number);
        bind(amounts[i], t, CountList::denominations()[i].amount, FieldFormat::MoneyBlankZero);
    }
    bind(m_ui.uregBilag, t, TEL::UREG_BILAG, FieldFormat::Number);
    bind(m_ui.uregBilagBelop, t, TEL::UREG_BILAG_BELOP, FieldFormat::MoneyBlankZero);
    bind(m_ui.utenlandskValuta, t, TEL::UTENLANDSK_VALUTA, FieldFormat::Number);
    bind(m_ui.utenlandskValutaBelop, t, TEL::UTENLANDSK_VALUTA_BELOP, FieldFormat::MoneyBlankZero);
    bind(m_ui.sumTelleliste, t, TEL::SUM_TELLELISTE, FieldFormat::MoneyBlankZero);

    // A count or a free amount taken: the amounts and the total follow at
    // once. A spin's arrows change the value without leaving the field.
    for (QSpinBox *spin : {m_ui.kr1000, m_ui.kr500, m_ui.kr200, m_ui.kr100, m_ui.kr50, m_ui.kr20, m_ui.kr10, m_ui.kr5,
                           m_ui.kr1, m_ui.kr05, m_ui.uregBilag, m_ui.utenlandskValuta}) {
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] {
            if (!spin->isReadOnly())
                post(WindowEvent::Accepted, spin);
        });
        onAccepted(spin, [this, spin] { return recompute(spin); });
    }
    for (QLineEdit *amount : {m_ui.uregBilagBelop, m_ui.utenlandskValutaBelop})
        onAccepted(amount, [this, amount] { return recompute(amount); });

    setOkButton(m_ui.ok);
    setCloseButton(m_ui.avbryt, ThreadContext::RequestCancelled);
    setFirstField(m_ui.fraDato);
    // The caller prepared the buffer: an insert starts from it as it is.
    setFormActions({.insert = InsertAction::None, .cancel = CancelAction::Cancel});
    setActionMessage(m_ui.melding);
    onAccepted(m_ui.skrivUt, [this] {
        print();
        return WindowLevel::Notify;
    });
    setHelp(QStringLiteral("Skjema telleliste"), m_ui.hjelp);
    return WindowLevel::Benign;
}

// A count or free amount taken: the field into the record, then the
// amounts and the total shown again. Only the computed fields are shown:
// what the user typed elsewhere and has not left yet stays as typed.
WindowLevel SkjemaTelleliste::recompute(QWidget *taken)
{
    if (!updateField(taken))
        return WindowLevel::Notify;
    CountList::compute(tel());
    displayField(taken);   // a negative count shows as 0
    for (QLabel *amount : {m_ui.kr1000Belop, m_ui.kr500Belop, m_ui.kr200Belop, m_ui.kr100Belop, m_ui.kr50Belop,
                           m_ui.kr20Belop, m_ui.kr10Belop, m_ui.kr5Belop, m_ui.kr1Belop, m_ui.kr05Belop,
                           m_ui.sumTelleliste})
        displayField(amount);
    return WindowLevel::Notify;
}

void SkjemaTelleliste::Reset(bool force)
{
    Record &t = tel();
    const int periode = int(t.num(TEL::PERIODE));
    m_ui.overskrift->setText(t.text(TEL::AAR).trimmed() + QStringLiteral(" - ")
                             + (periode ? QString::number(periode) : QString()));
    m_ui.datasett->setText(WindowDatasett::ofWindow().text(DAT::DATASETT).trimmed());
    CountList::compute(t);
    // The lock is checked after the rights, so its message wins.
    if (locked()) {
        setEditingDisabled(true);
        showActionMessage(lockedText());
    }
    ProgramWindow::Reset(force);
}

// Adds the row (insert) or writes it back (change); a failure is told with
// the table layer's text and the form stays as it is, the typed counts
// with it.
bool SkjemaTelleliste::save()
{
    Record &t = tel();
    const bool insert = request() == ThreadContext::InsertRecord;
    const QString failed = insert ? QStringLiteral("Feil ved forsøk på å lagre ny post!|Feil: ")
                                  : QStringLiteral("Feil ved forsøk på å lagre posten!|Feil: ");
    if (!CountList::compute(t)) {
        Dialogs::instance().message(failed + QStringLiteral("Sum beløp er for stort."));
        return false;
    }
    Table &table = fm(TableId::Telleliste).table();
    ThreadContext &ctx = ThreadContext::current();
    if (insert) {
        table.add();
    } else if (SqlSession *session = table.session()) {
        TransactionGuard tx(*session);
        if (tx.begun()) {
            table.put(true);
            if (!ctx.hasError())
                tx.commit();
        }
    }
    if (ctx.hasError()) {
        const QString text = ctx.errorText().trimmed();
        ctx.clearError();
        Dialogs::instance().message(failed + text);
        return false;
    }
    setRequest(ThreadContext::ChangeRecord);
    form().takeSaved();
    return true;
}

WindowLevel SkjemaTelleliste::TakeCompleted(SaveMode mode)
{
    if (locked() || editingDisabled() || !save())
        return WindowLevel::Notify;
    setAnswer(ThreadContext::RequestCompleted);
    if (mode == SaveMode::Close)
        closeWindow();
    return WindowLevel::Benign;
}

void SkjemaTelleliste::print()
{
    // An open count list is saved first (the report reads the table); only
    // by a user who may edit it. A failed save prints nothing.
    if (!locked() && !editingDisabled()) {
        if (Update() != WindowLevel::Benign || !save())
            return;
        showActionMessage(actionText(ActionTexts::Standard, ThreadContext::ChangeRecord));
        requestReset();
    }
    // The catalogue is a local file that may be missing: read it directly,
    // so a missing file means "no count-list report".
    Table &rap = tbl(TableId::Rapport);
    const bool wasOpen = rap.isOpen();
    if (!wasOpen)
        rap.open(AccessMode::ReadOnly);
    bool found = false;
    if (rap.isOpen()) {
        rap.rec().clear();
        rap.rec().setText(RAP::RAPPORT, glo().RAPPORT_TELLELISTE);
        rap.get(RAP::RAPPORTKEY);
        found = !ThreadContext::current().hasError();
    }
    ThreadContext::current().clearError();
    if (!found) {
        if (!wasOpen)
            rap.close();
        Dialogs::instance().message(QStringLiteral("Rapport for telleliste ikke definert!"));
        return;
    }
    const quint8 preview = glo().FORHANDSVISNING;
    glo().FORHANDSVISNING = 1;
    glo().AAR = Glo::fit(tel().text(TEL::AAR), GloWidth::AAR);
    glo().PERIODE = qint16(tel().num(TEL::PERIODE));
    // The count list prints on the report printer with its copies.
    Reports::SkrivRapport(glo().PRINTERDEVICE, Reports::reportCopies());
    glo().FORHANDSVISNING = preview;
    if (!wasOpen)
        rap.close();
}

} // namespace

void Skjema_telleliste()
{
    SkjemaTelleliste form;
    form.RunWindow();
}
