#include "reports.h"
#include "reportcommon.h"
#include "app/globals.h"
#include "app/settingsfiles.h"
#include "data/dictionary.h"
#include "data/tablenames.h"
#include "platform/dialogs.h"
#include "platform/keptfile.h"
#include "platform/profilefile.h"
#include "platform/report/screens.h"
#include "platform/window/windowcontroller.h"
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <map>

namespace Reports {

namespace {

struct Entry {
    BuiltinReport report;
    RunOn runOn = RunOn::CallerContext;
};

const char *const DispatchNames[] = {
    "RAPPORT01", "RAPPORT02", "RAPPORT03", "RAPPORT04", "RAPPORT05", "RAPPORT06",
    "RAPPORT07", "RAPPORT08", "RAPPORT09", "RAPPORT10", "RAPPORT11", "RAPPORT12",
    "RAPPORT13", "RAPPORT14", "RAPPORT15", "RAPPORT16", "RAPPORT17", "RAPPORT19",
};

std::map<QString, Entry> &registry()
{
    static std::map<QString, Entry> r;
    return r;
}

QString key(const QString &name) { return Glo::rightTrimmed(name).toUpper(); }

// A report started on a context of its own: its set-up runs the report, and
// the window closes at once (it has nothing to show of its own).
class ReportContextWindow : public WindowController {
public:
    ReportContextWindow(QString name, BuiltinReport report)
        : m_name(std::move(name))
        , m_report(std::move(report))
    {
    }
    WindowLevel Init() override
    {
        WindowController::Init();
        const bool done = m_report();
        setAnswer(done ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled);
        return WindowLevel::Notify;
    }
    QWidget *buildWindow() override { return nullptr; }
    QString procedureName() const override { return m_name; }

private:
    QString m_name;
    BuiltinReport m_report;
};

QString quoted(const QString &value) { return u'"' + Glo::rightTrimmed(value) + u'"'; }

}

void registerBuiltinReport(const QString &name, BuiltinReport report, RunOn runOn)
{
    if (report)
        registry()[key(name)] = Entry{std::move(report), runOn};
    else
        registry().erase(key(name));
}

bool isRegistered(const QString &name) { return registry().count(key(name)) > 0; }

QStringList builtinNames()
{
    QStringList out;
    for (const char *n : DispatchNames)
        out << QLatin1String(n);
    return out;
}

QString notBuiltText(const QString &name)
{
    return QStringLiteral("Rapporten ") + key(name)
        + QStringLiteral(" er ikke bygget ennå i denne versjonen av Pollendravikt.");
}

void clearBuiltinReports() { registry().clear(); }

QString writeHandOver(const QString &name, QString *failure)
{
    const Globals &g = glo();
    const QString file = Glo::rightTrimmed(g.TEMP_KATALOG) + QStringLiteral("/KasseRapport.ini");
    const Record &rap = rec(TableId::Rapport);
    const Record &inn = sharedTable(TableId::Innstillinger).rec();
    const Record &dat = sharedTable(TableId::Datasett).rec();
    const QString library = Glo::rightTrimmed(rap.text(RAP::RAPPFILE)).isEmpty() ? g.STANDARDRAPPORTFILE
                                                                                 : rap.text(RAP::RAPPFILE);
    const QString common = quoted(Glo::rightTrimmed(inn.text(INN::FELLESKATALOG)) + u'/');
    const QString start = quoted(Glo::rightTrimmed(g.STARTKATALOG) + u'/');
    const std::pair<const char *, std::pair<const char *, QString>> keys[] = {
        {"Run", {"LIBRARY", library}},
        {"Run", {"REPORT", rap.text(RAP::RAPPORTNAVN)}},
        {"Run", {"COPIES", g.KOPIER}},
        {"Run", {"PREVIEW", g.FORHANDSVISNING ? QStringLiteral("999") : QStringLiteral("0")}},
        {"Run", {"DEVICE", g.PRINTERDEVICE}},
        {"Paths", {"Konto_Hovedbokkonto.zrb", common}},
        {"Paths", {"Konto_Formaal.zrb", common}},
        {"Paths", {"Rettigheter.zrb", start}},
        {"Variables", {"Rpt:Aar", quoted(g.AAR)}},
        {"Variables", {"Rpt:Periode", QString::number(g.PERIODE)}},
        {"Variables", {"Rpt:Bilagsnr", QString::number(rec(TableId::Kassebok).num(K_B::BILAGSNR))}},
        {"Variables", {"Rpt:Periode_tekst", quoted(rec(TableId::Periode).text(PER::TEKST))}},
        {"Variables", {"Rpt:Region", quoted(inn.text(INN::BESKRIVELSE))}},
        {"Variables", {"Rpt:Datasett", quoted(dat.text(DAT::DATASETT))}},
        {"Variables", {"Rpt:Navn", quoted(name)}},
        {"Variables", {"Rpt:Kasse:Hovedbokkonto", quoted(dat.text(DAT::KASSE_HOVEDBOKKONTO))}},
        {"Variables", {"Rpt:Kasse:Koststed", quoted(dat.text(DAT::KASSE_KOSTSTED))}},
        {"Variables", {"Rpt:Kasse:Prosjekt", quoted(dat.text(DAT::KASSE_PROSJEKT))}},
        {"Variables", {"Rpt:Kasse:Formaal", quoted(dat.text(DAT::KASSE_FORMAAL))}},
    };
    // Every key in this order, in one write: the report writer finds the
    // whole hand-over or, when it cannot be written, is not started.
    QList<ProfileFile::Entry> entries;
    for (const auto &[section, kv] : keys)
        entries.append({QLatin1String(section), QLatin1String(kv.first), Glo::rightTrimmed(kv.second)});
    QString why;
    if (!ProfileFile::write(file, entries, &why)) {
        if (failure)
            *failure = KeptFile::failureText(file, why);
        return QString();
    }
    return file;
}

bool startReportWriter(const QString &handOverFile)
{
    const QString program = Glo::rightTrimmed(glo().RAPPGENRUNFILE);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, {QStringLiteral("/I") + handOverFile});
}

QString reportWriterMissingText(const QString &entry)
{
    const QString program = Glo::rightTrimmed(glo().RAPPGENRUNFILE);
    const QString report = QStringLiteral("Rapporten \"") + Glo::rightTrimmed(entry) + u'"';
    if (program.isEmpty())
        return report + QStringLiteral(" lages av rapportgeneratoren, men ingen rapportgenerator er angitt.|"
                                       "Systemansvarlig angir programmet som ")
            + QLatin1String(SettingsFiles::ReportWriterKey) + QStringLiteral(" under [RAPPORT] i ")
            + SettingsFiles::localFilePath() + u'.';
    return QStringLiteral("Rapportgeneratoren ") + program + QStringLiteral(" kunne ikke startes.|") + report
        + QStringLiteral(" ble ikke laget.");
}

bool SkrivRapport()
{
    const QString name = Common::userName(glo().IDENT);
    const Record &rap = rec(TableId::Rapport);
    if (rap.num(RAP::INTERN) != 0) {
        // A printed run shows in the print queue by the entry's name.
        Report::processPrinter().jobName = Glo::rightTrimmed(rap.text(RAP::RAPPORT));
        const QString wanted = Glo::rightTrimmed(rap.text(RAP::RAPPORTNAVN)).toUpper();
        if (!builtinNames().contains(wanted))
            return false;
        auto it = registry().find(wanted);
        if (it == registry().end()) {
            Dialogs::instance().message(notBuiltText(wanted), QStringLiteral("Pollendravikt"), Dialogs::Information);
            return false;
        }
        const Entry entry = it->second;
        if (entry.runOn == RunOn::CallerContext)
            return entry.report();
        // Started beside the caller: the report begins when the caller has
        // returned to the event loop.
        QTimer::singleShot(0, [wanted, report = entry.report] {
            WindowController::startOnNewContext(std::make_unique<ReportContextWindow>(wanted, report));
        });
        return true;
    }
    QString failure;
    const QString handOver = writeHandOver(name, &failure);
    if (handOver.isEmpty()) {
        Dialogs::instance().message(failure);
        return false;
    }
    if (startReportWriter(handOver))
        return true;
    Dialogs::instance().message(reportWriterMissingText(rap.text(RAP::RAPPORT)));
    return false;
}

bool SkrivRapport(const QString &printer, int copies)
{
    Report::PrinterSetup &process = Report::processPrinter();
    const Report::PrinterSetup before = process;
    process = Report::PrinterSetup{Glo::rightTrimmed(printer).trimmed(), copies};
    const bool printed = SkrivRapport();
    process = before;
    return printed;
}

int reportCopies() { return std::clamp(glo().KOPIER.trimmed().toInt(), 1, 128); }

}
