#include "agressowindow.h"
#include "agresso.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/shellfiles.h"
#include "app/windowbase.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "ui_agressowindow.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QStyle>
#include <functional>
#include <map>

namespace {

// The year and period the file name in GLO:AGRESSOFILE was set for.
struct FileNameOwner {
    QString aar;
    int periode = -1;
};
FileNameOwner &fileNameOwner()
{
    static FileNameOwner owner;
    return owner;
}

const Record &innstillinger() { return sharedTable(TableId::Innstillinger).rec(); }

QString periodText(int periode)
{
    if (periode < 1 || periode > INN::PeriodTextCount)
        return QString();
    return innstillinger().text(INN::TEKST + periode - 1);
}

class EksportAgreso : public ProgramWindow {
public:
    EksportAgreso()
        : ProgramWindow(QStringLiteral("EksportAgreso"))
    {
        setUsesDatasettTables(true);
        useTables({TableId::Datasett, TableId::Innstillinger});
    }

    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        m_ui.setupUi(w);
        m_ui.apneFil->setIcon(w->style()->standardIcon(QStyle::SP_FileIcon));
        m_ui.arkivkatalog->setIcon(w->style()->standardIcon(QStyle::SP_DirOpenIcon));
        return w;
    }

    WindowLevel Init() override
    {
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        fillList();
        // A run killed between its commit and its file's rename is finished
        // here, in the region's archive directory where the files go.
        finishPendingExports(Glo::rightTrimmed(innstillinger().text(INN::ARKIVKATALOG)));
        Globals &g = glo();
        m_ui.aar->setValue(g.AAR.toInt());
        m_ui.periode->setValue(g.PERIODE);
        // The spin keeps the period within 1 to 52: the export works on the
        // period it shows.
        g.PERIODE = qint16(m_ui.periode->value());
        m_ui.kolonneoverskrifter->setChecked(g.AGRESSOHEADING != 0);
        m_ui.bilagsart->setText(innstillinger().text(INN::BILAGSART));
        showFileAndPeriod();

        for (QSpinBox *spin : {m_ui.aar, m_ui.periode}) {
            // Every change of year or period, not only a finished entry.
            connect(spin, &QSpinBox::valueChanged, this, [this, spin] { post(WindowEvent::Accepted, spin); });
            onAccepted(spin, [this] { takeYearAndPeriod(); });
        }
        onAccepted(m_ui.eksportfil, [this] { glo().AGRESSOFILE = m_ui.eksportfil->text(); });
        onAccepted(m_ui.kolonneoverskrifter,
                   [this] { glo().AGRESSOHEADING = m_ui.kolonneoverskrifter->isChecked() ? 1 : 0; });
        onAccepted(m_ui.merkAlle, [this] { markAll(true); });
        onAccepted(m_ui.blankAlle, [this] { markAll(false); });
        onAccepted(m_ui.velgFil, [this] { chooseFile(); });
        onAccepted(m_ui.opprett, [this] { runExport(); });
        onAccepted(m_ui.apneFil, [this] {
            takeScreen();
            ApneTekstfil(Glo::rightTrimmed(glo().AGRESSOFILE));
        });
        onAccepted(m_ui.arkivkatalog,
                   [] { ApneKatalog(Glo::rightTrimmed(innstillinger().text(INN::ARKIVKATALOG))); });
        setHelp(QStringLiteral("Eksport til Agresso"), m_ui.hjelp);
        setCloseButton(m_ui.lukk, ThreadContext::RequestCompleted);
        setFirstField(m_ui.aar);
        return WindowLevel::Benign;
    }

private:
    void fillList()
    {
        m_list = AgressoDatasettliste();
        if (m_list.empty() && ThreadContext::current().hasError())
            Dialogs::instance().message(QStringLiteral("Kan ikke lese datasettene! Feil: ")
                                        + ThreadContext::current().errorText());
        m_ui.datasettliste->clear();
        for (const AgressoDatasett &d : m_list) {
            auto *item = new QTreeWidgetItem(m_ui.datasettliste, QStringList{d.datasett});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, d.mark ? Qt::Checked : Qt::Unchecked);
        }
    }

    void markAll(bool on)
    {
        for (int i = 0; i < m_ui.datasettliste->topLevelItemCount(); ++i)
            m_ui.datasettliste->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }

    // The screen's values into their variables, as every button does first.
    void takeScreen()
    {
        Globals &g = glo();
        g.AGRESSOFILE = m_ui.eksportfil->text();
        g.AGRESSOHEADING = m_ui.kolonneoverskrifter->isChecked() ? 1 : 0;
        for (int i = 0; i < int(m_list.size()) && i < m_ui.datasettliste->topLevelItemCount(); ++i)
            m_list[i].mark = m_ui.datasettliste->topLevelItem(i)->checkState(0) == Qt::Checked;
    }

    void takeYearAndPeriod()
    {
        Globals &g = glo();
        const QString aar = m_ui.aar->value() ? QString::number(m_ui.aar->value()) : QString();
        if (aar == g.AAR && m_ui.periode->value() == g.PERIODE)
            return;
        g.AAR = aar;
        g.PERIODE = qint16(m_ui.periode->value());
        showFileAndPeriod();
    }

    void showFileAndPeriod()
    {
        const Globals &g = glo();
        m_ui.eksportfil->setText(agressoFileFor(g.AAR, g.PERIODE));
        m_ui.periodetekst->setText(periodText(g.PERIODE));
    }

    void chooseFile()
    {
        takeScreen();
        const QString directory = Glo::rightTrimmed(rec(TableId::Datasett).text(DAT::DOKUMENTKATALOG));
        QString proposal = Glo::rightTrimmed(glo().AGRESSOFILE);
        if (!directory.isEmpty() && !proposal.isEmpty() && QFileInfo(proposal).isRelative())
            proposal = QDir(directory).filePath(proposal);
        else if (proposal.isEmpty())
            proposal = directory;
        glo().AGRESSOFILE = Dialogs::instance().saveFile(QStringLiteral("Velg eksportfile"), proposal,
                                                         QStringLiteral("Txt filer|*.txt|Alle filer|*.*"));
        m_ui.eksportfil->setText(glo().AGRESSOFILE);
    }

    void runExport()
    {
        takeScreen();
        const Globals &g = glo();
        AgressoInput in;
        in.regionNr = innstillinger().text(INN::REGION_NR);
        in.bilagsart = innstillinger().text(INN::BILAGSART);
        in.aar = g.AAR;
        in.periode = g.PERIODE;
        in.fil = Glo::rightTrimmed(g.AGRESSOFILE);
        in.heading = g.AGRESSOHEADING != 0;
        in.datasett = m_list;

        // The run shows its progress in the two message lines and, when it
        // takes a while, in a progress window whose Avbryt stops it.
        QProgressDialog progress(QString(), QStringLiteral("Avbryt"), 0, 0, window());
        progress.setWindowTitle(QStringLiteral("Eksport til Agresso"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(800);
        QElapsedTimer shown;
        shown.start();
        const AgressoResult r = EksporterAgresso(in, [&](const QString &m1, const QString &m2) {
            if (shown.elapsed() < 100 && !m2.isEmpty())
                return !progress.wasCanceled();
            shown.restart();
            m_ui.melding1->setText(m1);
            m_ui.melding2->setText(m2);
            progress.setLabelText(m1 + QLatin1Char('\n') + m2);
            progress.setValue(0);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !progress.wasCanceled();
        });
        progress.reset();
        if (r.messagesChanged) {
            m_ui.melding1->setText(r.melding1);
            m_ui.melding2->setText(r.melding2);
        }
    }

    Ui::EksportAgreso m_ui;
    std::vector<AgressoDatasett> m_list;
};

} // namespace

QString agressoFileFor(const QString &aar, int periode)
{
    FileNameOwner &owner = fileNameOwner();
    Globals &g = glo();
    if (owner.aar != aar || owner.periode != periode || Glo::rightTrimmed(g.AGRESSOFILE).isEmpty()) {
        const Record &inn = innstillinger();
        g.AGRESSOFILE = Agresso::proposedFileName(inn.text(INN::ARKIVKATALOG), inn.text(INN::REGION_NR), periode);
        owner.aar = aar;
        owner.periode = periode;
    }
    return g.AGRESSOFILE;
}

std::unique_ptr<WindowController> makeEksportAgreso() { return std::make_unique<EksportAgreso>(); }

void installEksportAgreso()
{
    Procedures::setFactory(Procedure::EksportAgreso, [] { return makeEksportAgreso(); });
}
