#include "cataloguewindows.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/rights.h"
#include "app/shellfiles.h"
#include "app/windowbase.h"
#include "cataloguerules.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "platform/report/screens.h"
#include "reports/reports.h"
#include "ui_browrapport.h"
#include "ui_formrapport.h"
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QProcess>
#include <QStyle>

namespace {

enum Called { EntryForm = 1, PeriodLookup = 2 };

QString trimmed(const QString &s) { return Glo::rightTrimmed(s); }

QIcon themed(const char *name, QStyle::StandardPixmap fallback)
{
    const QIcon icon = QIcon::fromTheme(QLatin1String(name));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}


class BrowRapportWindow : public ProgramWindow {
public:
    BrowRapportWindow()
        : ProgramWindow(QStringLiteral("BrowRapport"))
    {
        useTables({TableId::Rapport, TableId::Periode});
        setUsesDatasettTables(true);
        setRightsName(QLatin1String(RightsName::Rapport));
    }

    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        m_ui.setupUi(w);
        m_ui.rapportListe->attach(*this, rm(TableId::Rapport));
        return w;
    }

    WindowLevel Init() override
    {
        // 1. always a selection list, whatever the caller asked
        ThreadContext::current().request = ThreadContext::SelectRecord;
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        // 2. the level and the caller, which is then forgotten
        m_level = rights();
        m_caller = trimmed(glo().KALLER);
        glo().KALLER.clear();
        // 3. below level 4 the list only runs reports
        if (m_level < 4)
            for (QWidget *b : {m_ui.endre, m_ui.ny, m_ui.kopi, m_ui.slett, m_ui.lukk})
                b->setVisible(false);
        // 4. a period to show, or no list at all
        if (!Catalogue::checkPeriod(fm(TableId::Periode).table()))
            return WindowLevel::Notify;

        // 5. the entries
        BrowseManager &list = *m_ui.rapportListe;
        BrowseColumn icon;
        icon.title = QString();
        icon.iconOnly = true;
        icon.width = 28;
        icon.objectName = QStringLiteral("ikon");
        icon.icon = [](const Record &r) {
            return trimmed(r.text(RAP::FILTYPE)).toUpper() == QLatin1String("XLS")
                ? themed("x-office-spreadsheet", QStyle::SP_FileDialogDetailedView)
                : themed("x-office-document", QStyle::SP_FileIcon);
        };
        list.addColumn(icon);
        // The entry's name is what the user reads: room for a whole one.
        BrowseColumn rapport(QStringLiteral("Rapport"), RAP::RAPPORT);
        rapport.width = 340;
        list.addColumn(rapport);
        BrowseColumn rapportnavn(QStringLiteral("Rapportnavn"), RAP::RAPPORTNAVN);
        rapportnavn.width = 130;
        list.addColumn(rapportnavn);
        list.addColumn(BrowseColumn(QStringLiteral("Rapport File"), RAP::RAPPFILE));
        list.addSortOrder(RAP::RAPPORTKEY);
        list.setLocator(0, BrowseManager::Locator::Step, RAP::RAPPORT);
        const QString ident = glo().IDENT;
        list.setFilter([ident, level = m_level, caller = m_caller](const Record &r) {
            return Catalogue::entryVisible(r, ident, level, caller);
        });
        list.setSelectButton(m_ui.lagRapport);
        list.setInsertButton(m_ui.ny);
        list.setChangeButton(m_ui.endre);
        list.setDeleteButton(m_ui.slett);
        list.setUpdateProcedure(EntryForm);
        registerList(list);
        addCalledProcedure(EntryForm, [] { FormRapport(); });
        addCalledProcedure(PeriodLookup, [] { Procedures::call(Procedure::BrowPeriode); });

        // The controls write their globals as they change.
        const Globals &g = glo();
        m_ui.aar->setValue(g.AAR.trimmed().toInt());
        m_ui.mnd->setValue(g.MND >= 1 && g.MND <= 12 ? g.MND : QDate::currentDate().month());
        m_ui.periode->setValue(g.PERIODE);
        m_ui.forhandsvisning->setChecked(g.FORHANDSVISNING != 0);
        m_ui.kopier->setValue(Reports::reportCopies());
        for (QSpinBox *spin : {m_ui.aar, m_ui.mnd, m_ui.periode, m_ui.kopier}) {
            connect(spin, &QSpinBox::valueChanged, this, [this, spin] { post(WindowEvent::Accepted, spin); });
            onAccepted(spin, [this] { takeControls(); });
        }
        onAccepted(m_ui.forhandsvisning, [this] { takeControls(); });
        onAccepted(m_ui.lagRapport, [this] {
            runEntry();
            return WindowLevel::Notify;   // the list stays open
        });
        onAccepted(m_ui.kopi, [this] { copyEntry(); });
        onAccepted(m_ui.velgPeriode, [this] { lookupPeriod(); });
        onAccepted(m_ui.skriver, [this] { choosePrinter(); });
        setHelp(QStringLiteral("Rapporter"), m_ui.hjelp);
        setCloseButton(m_ui.lukk, ThreadContext::RequestCancelled);
        connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showChoices(); });
        window()->setWindowTitle(QStringLiteral("Rapporter"));
        showChoices();
        return WindowLevel::Benign;
    }

    void Reset(bool force) override
    {
        ProgramWindow::Reset(force);
        showChoices();
    }

private:
    // The entry under the cursor, blank when the list is empty.
    Record current() const
    {
        const BrowseManager &list = *m_ui.rapportListe;
        const int row = list.currentRow();
        Record r(&tableDef(TableId::Rapport));
        if (row >= 0 && const_cast<BrowseManager &>(list).browseModel().row(row).id)
            r = const_cast<BrowseManager &>(list).browseModel().row(row).rec;
        return r;
    }

    // The reset of the list: tips, the period bound, the choosers the entry
    // asks for, the period's text and the entry's comment.
    void showChoices()
    {
        const Globals &g = glo();
        const QString device = trimmed(g.PRINTERDEVICE);
        m_ui.lagRapport->setToolTip(QStringLiteral("Skriver ut rapport til: ") + device);
        m_ui.skriver->setToolTip(QStringLiteral("Aktiv skriver: ") + device);
        const Record entry = current();
        {
            const QSignalBlocker b1(m_ui.aar), b2(m_ui.mnd), b3(m_ui.periode);
            m_ui.periode->setMaximum(
                Catalogue::periodUpperBound(sharedTable(TableId::Innstillinger).rec().text(INN::ANT_PERIODER)));
            m_ui.aar->setValue(g.AAR.trimmed().toInt());
            m_ui.periode->setValue(g.PERIODE);
        }
        const bool aar = entry.num(RAP::AAR) != 0, mnd = entry.num(RAP::MND) != 0,
                   periode = entry.num(RAP::PERIODE) != 0;
        m_ui.aarLedetekst->setVisible(aar);
        m_ui.aar->setVisible(aar);
        m_ui.mndLedetekst->setVisible(mnd);
        m_ui.mnd->setVisible(mnd);
        for (QWidget *w : std::initializer_list<QWidget *>{m_ui.periodeLedetekst, m_ui.periode, m_ui.velgPeriode,
                                                          m_ui.periodeTekst})
            w->setVisible(periode);
        m_ui.periodeTekst->setText(periodText());
        m_ui.kommentar->setPlainText(entry.text(RAP::KOMMENTAR));
    }

    QString periodText()
    {
        Table &t = fm(TableId::Periode).table();
        t.rec().clear();
        t.rec().setText(PER::AAR, glo().AAR);
        t.rec().setNum(PER::PERIODE, glo().PERIODE);
        t.get(PER::PERIODE_KEY);
        const QString text = err() ? QString() : trimmed(t.rec().text(PER::TEKST));
        ThreadContext::current().clearError();
        return text;
    }

    // The controls into their globals.
    void takeControls()
    {
        Globals &g = glo();
        g.AAR = Glo::fit(QString::number(m_ui.aar->value()), GloWidth::AAR);
        g.MND = quint8(m_ui.mnd->value());
        g.PERIODE = qint16(m_ui.periode->value());
        g.FORHANDSVISNING = m_ui.forhandsvisning->isChecked() ? 1 : 0;
        g.KOPIER = QString::number(m_ui.kopier->value());
        showChoices();
    }

    void runEntry()
    {
        BrowseManager &list = *m_ui.rapportListe;
        if (!list.hasRows() || !list.loadCurrent())
            return;
        takeControls();
        Report::processPrinter() = {trimmed(glo().PRINTERDEVICE), m_ui.kopier->value()};
        if (rec(TableId::Rapport).num(RAP::PERIODE) != 0 && !Catalogue::checkPeriod(fm(TableId::Periode).table())) {
            showChoices();
            return;
        }
        Reports::SkrivRapport();
        showChoices();
    }

    // A new entry that starts as a copy of the current one.
    void copyEntry()
    {
        BrowseManager &list = *m_ui.rapportListe;
        if (!list.hasRows() || !list.loadCurrent())
            return;
        if (RunCalledProcedure(EntryForm, ThreadContext::InsertRecord) == ThreadContext::RequestCompleted)
            list.resetToBuffer();
        else
            list.refresh();
    }

    void lookupPeriod()
    {
        Globals &g = glo();
        Record &p = rec(TableId::Periode);
        p.clear();
        p.setText(PER::AAR, g.AAR);
        p.setNum(PER::PERIODE, g.PERIODE);
        if (RunCalledProcedure(PeriodLookup, ThreadContext::SelectRecord) == ThreadContext::RequestCompleted) {
            g.AAR = Glo::fit(p.text(PER::AAR), GloWidth::AAR);
            g.PERIODE = qint16(p.num(PER::PERIODE));
        }
        showChoices();
    }

    void choosePrinter()
    {
        const QString chosen =
            Dialogs::instance().choosePrinter(trimmed(glo().PRINTERDEVICE), QStringLiteral("Velg skriver"));
        if (!chosen.isEmpty())
            glo().PRINTERDEVICE = Glo::fit(chosen, GloWidth::PRINTERDEVICE);
        showChoices();
    }

    Ui::BrowRapport m_ui;
    quint8 m_level = 0;
    QString m_caller;
};

class FormRapportWindow : public ProgramWindow {
public:
    FormRapportWindow()
        : ProgramWindow(QStringLiteral("FormRapport"))
    {
        useTables({TableId::Rapport});
        setRightsName(QLatin1String(RightsName::Rapport));
    }

    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        m_ui.setupUi(w);
        m_ui.rapportgenerator->setIcon(themed("accessories-text-editor", QStyle::SP_FileDialogContentsView));
        return w;
    }

    WindowLevel Init() override
    {
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        setPrimary(rm(TableId::Rapport));
        Record &r = rec(TableId::Rapport);
        bind(m_ui.rapport, r, RAP::RAPPORT);
        bind(m_ui.rappkat, r, RAP::RAPPKAT);
        bind(m_ui.intern, r, RAP::INTERN);
        bind(m_ui.rappfile, r, RAP::RAPPFILE);
        bind(m_ui.rapportnavn, r, RAP::RAPPORTNAVN);
        bind(m_ui.aarValg, r, RAP::AAR);
        bind(m_ui.mndValg, r, RAP::MND);
        bind(m_ui.periodeValg, r, RAP::PERIODE);
        bind(m_ui.kommentar, r, RAP::KOMMENTAR);
        setOkButton(m_ui.ok);
        setCloseButton(m_ui.avbryt, ThreadContext::RequestCancelled);
        setFirstField(m_ui.rapport);
        setFormActions({.insert = InsertAction::Caller, .change = ChangeAction::Caller,
                        .remove = DeleteAction::InForm, .cancel = CancelAction::Query});
        setActionMessage(m_ui.statuslinje, ActionTexts::ReportEntry);

        // A built-in entry keeps what the dispatcher knows it by; a copy of
        // it gets a name of its own.
        const bool builtin = r.num(RAP::INTERN) != 0;
        for (QWidget *w : std::initializer_list<QWidget *>{m_ui.rappkat, m_ui.rappfile, m_ui.velgFil,
                                                          m_ui.rapportnavn, m_ui.rapportgenerator})
            w->setEnabled(!builtin);
        m_ui.rapport->setEnabled(!builtin || request() == ThreadContext::InsertRecord);
        m_ui.intern->setEnabled(false);
        const bool readOnly = request() == ThreadContext::ViewRecord || request() == ThreadContext::DeleteRecord
            || rights() < 2;
        if (readOnly) {
            m_ui.velgFil->setEnabled(false);
            m_ui.rapportgenerator->setEnabled(false);
        }
        if (trimmed(glo().RAPPGENFILE).isEmpty())
            m_ui.rapportgenerator->setEnabled(false);

        onAccepted(m_ui.velgFil, [this] { chooseFile(); });
        onAccepted(m_ui.rapportgenerator, [this] { startDesigner(); });
        setHelp(QStringLiteral("FormRapport"), m_ui.hjelp);
        window()->setWindowTitle(QStringLiteral("Rapport"));
        return WindowLevel::Benign;
    }

private:
    void chooseFile()
    {
        const QString old = QDir::currentPath();
        const QString file = Dialogs::instance().openFile(QStringLiteral("Velg en rapportfile"),
                                                          QStringLiteral("/tirqel/data"),
                                                          QStringLiteral("Rapportfiler|*.txr"));
        QDir::setCurrent(old);
        rec(TableId::Rapport).setText(RAP::RAPPFILE, file);
        displayField(m_ui.rappfile);
    }

    void startDesigner()
    {
        const Record &r = rec(TableId::Rapport);
        const QString library = trimmed(r.text(RAP::RAPPFILE)).isEmpty() ? trimmed(glo().STANDARDRAPPORTFILE)
                                                                          : trimmed(r.text(RAP::RAPPFILE));
        Shell::instance().startDetached(trimmed(glo().RAPPGENFILE),
                                        library.isEmpty() ? QStringList() : QStringList{library});
    }

    Ui::FormRapport m_ui;
};

}

int BrowRapport()
{
    BrowRapportWindow w;
    return w.RunWindow();
}

int FormRapport()
{
    FormRapportWindow w;
    return w.RunWindow();
}

std::unique_ptr<WindowController> makeBrowRapport() { return std::make_unique<BrowRapportWindow>(); }

void installCatalogueProcedures()
{
    Procedures::setCall(Procedure::BrowRapport, [] { BrowRapport(); });
    Procedures::setFactory(Procedure::BrowRapport, [] { return makeBrowRapport(); });
}
