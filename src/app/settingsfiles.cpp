#include "settingsfiles.h"
#include "globals.h"
#include "shellfiles.h"
#include "waitcursor.h"
#include "platform/commandline.h"
#include "platform/printqueue.h"
#include "platform/profilefile.h"
#include <QDir>
#include <limits>
#include <optional>

namespace SettingsFiles {

namespace {

const QString System = QStringLiteral("System");
const QString Rapport = QStringLiteral("RAPPORT");

std::function<QString()> &printerFunction()
{
    static std::function<QString()> f;
    return f;
}

// A number setting that must fit its global: out of range counts as 0 (the
// value a fresh process has), never wrapped.
template <class T> T fitNumber(qint64 value)
{
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return 0;
    return T(value);
}

// Reads one stored directory and works out its effective form, then checks
// it. Fills result and answers false on a stop.
bool effectiveDirectory(const QString &key, QString &stored, QString &effective, const DirectoryCheck &check,
                        SharedReadResult::Directory which, SharedReadResult &result)
{
    Globals &g = glo();
    stored = Glo::rightTrimmed(ProfileFile::read(sharedFilePath(), System, key, g.STARTKATALOG));
    if (which == SharedReadResult::TempDirectory)
        g.IniFileName = joinPath(stored, QLatin1String(FileName));
    effective = applyTempOption(stored, g.TEMP_PARAMETER);
    if (needsTempOption(stored, g.TEMP_PARAMETER)) {
        result.status = SharedReadResult::NeedsTempOption;
        result.directory = which;
        return false;
    }
    if (check && !check(effective)) {
        result.status = SharedReadResult::DirectoryCheckFailed;
        result.directory = which;
        result.path = effective;
        return false;
    }
    return true;
}

// A printer setting of the local file, or the print system's default queue
// when it is blank. The print system is asked at most once for all the
// settings read together (defaultPrinter keeps its answer), under the wait
// cursor: a print system that does not answer keeps the station waiting
// for the look-up's time limit, and the user sees why.
QString printerSetting(const QString &path, const QString &key, std::optional<QString> &defaultPrinter)
{
    QString name = Glo::fit(ProfileFile::read(path, System, key), GloWidth::PRINTERDEVICE);
    if (name.isEmpty()) {
        if (!defaultPrinter) {
            WaitCursor wait;
            defaultPrinter = defaultPrinterName();
        }
        name = Glo::fit(*defaultPrinter, GloWidth::PRINTERDEVICE);
    }
    return name;
}

} // namespace

QString joinPath(const QString &directory, const QString &name)
{
    const QString dir = Glo::rightTrimmed(directory);
    if (dir.endsWith(u'/'))
        return dir + name;
    return dir + u'/' + name;
}

QString sharedFilePath() { return joinPath(glo().STARTKATALOG, QLatin1String(FileName)); }

QString localFilePath()
{
    const Globals &g = glo();
    if (!g.localSettingsFile.isEmpty())
        return g.localSettingsFile;
    return joinPath(g.TEMP_KATALOG, QLatin1String(FileName));
}

QString applyTempOption(const QString &stored, const QString &tempOption)
{
    const qsizetype p = stored.indexOf(u'$');
    if (p < 0)
        return stored;
    return stored.left(p) + Glo::rightTrimmed(tempOption) + stored.mid(p + 1);
}

bool needsTempOption(const QString &stored, const QString &tempOption)
{
    return stored.contains(u'$') && tempOption.trimmed().isEmpty();
}

void readStartValues(const CommandLine &commandLine)
{
    setStartValues(QDir::currentPath(), commandLine.option(QStringLiteral("Temp")));
}

void setStartValues(const QString &startDirectory, const QString &tempOption)
{
    Globals &g = glo();
    g.STARTKATALOG = Glo::rightTrimmed(startDirectory);
    g.TEMP_PARAMETER = Glo::rightTrimmed(tempOption);
    g.KOPIER = QStringLiteral("1");
}

QString SharedReadResult::message() const
{
    switch (status) {
    case Ok:
        return QString();
    case NeedsTempOption:
        if (directory == TempDirectory)
            return QStringLiteral("Det er angitt $ som del av \"sti\" for katalog i bildet \"Innstillinger\".| "
                                  "Det må derfor angis en katalogreferanse som parameter (Temp=[ref]) ved oppstart!");
        return QStringLiteral("Det må angis en katalogreferanse som parameter!");
    case DirectoryCheckFailed:
        return QStringLiteral("Kan ikke opprette temporær katalog: ") + Glo::rightTrimmed(path) + u'!';
    }
    return QString();
}

SharedReadResult readShared(const DirectoryCheck &check)
{
    Globals &g = glo();
    SharedReadResult result;
    if (!effectiveDirectory(QStringLiteral("Temp_katalog"), g.TEMP_KATALOG_INI, g.TEMP_KATALOG, check,
                            SharedReadResult::TempDirectory, result))
        return result;
    if (!effectiveDirectory(QStringLiteral("Temp_katalog_dokumenter"), g.TEMP_KATALOG_DOKUMENTER_INI,
                            g.TEMP_KATALOG_DOKUMENTER, check, SharedReadResult::DocumentDirectory, result))
        return result;
    const QString path = sharedFilePath();
    g.WORDFILE = Glo::rightTrimmed(ProfileFile::read(path, System, QStringLiteral("WordFile")));
    g.EXCELFILE = Glo::rightTrimmed(ProfileFile::read(path, System, QStringLiteral("ExcelFile")));
    if (g.EXCELFILE.trimmed().isEmpty())
        g.EXCELFILE = Shell::instance().findProgram(QLatin1String(DesktopOpener));
    g.RAPPORT_KVITTERING = Glo::fit(ProfileFile::read(path, Rapport, QStringLiteral("Rapport_Kvittering")),
                                    GloWidth::RAPPORT);
    g.RAPPORT_TELLELISTE = Glo::fit(ProfileFile::read(path, Rapport, QStringLiteral("Rapport_Telleliste")),
                                    GloWidth::RAPPORT);
    g.RAPPORT_PERIODEAVSLUTNING =
        Glo::fit(ProfileFile::read(path, Rapport, QStringLiteral("Rapport_Periodeavslutning")), GloWidth::RAPPORT);
    return result;
}

void setVersion() { glo().VERSJON = QLatin1String(Version); }

void readLocal(const QDate &today)
{
    Globals &g = glo();
    g.localSettingsFile = joinPath(g.TEMP_KATALOG, QLatin1String(FileName));
    const QString path = g.localSettingsFile;
    g.FORHANDSVISNING = fitNumber<quint8>(ProfileFile::readNumber(path, Rapport, QStringLiteral("Forhandsvisning")));
    g.AUTO_NY_POST = fitNumber<quint8>(ProfileFile::readNumber(path, System, QStringLiteral("Auto_ny_Post")));
    std::optional<QString> defaultPrinter;
    g.PRINTERDEVICE = printerSetting(path, QStringLiteral("PrinterDevice"), defaultPrinter);
    g.PRINTERDEVICE_KVITTERING = printerSetting(path, QStringLiteral("PrinterDevice_Kvittering"), defaultPrinter);
    g.AAR = Glo::fit(QString::number(today.year()), GloWidth::AAR);
    g.PERIODE = fitNumber<qint16>(ProfileFile::readNumber(path, System, QStringLiteral("Periode")));
    if (g.PERIODE <= 0)
        g.PERIODE = qint16(today.month());
    g.KAPPOST = Glo::fit(ProfileFile::read(path, System, QStringLiteral("Kappost")), GloWidth::KAPPOST);
    g.XLSX = fitNumber<quint8>(ProfileFile::readNumber(path, System, QStringLiteral("Xlsx")));
    g.RAPPGENRUNFILE = Glo::rightTrimmed(ProfileFile::read(path, Rapport, QLatin1String(ReportWriterKey)));
    g.RAPPGENFILE = Glo::rightTrimmed(ProfileFile::read(path, Rapport, QLatin1String(ReportDesignerKey)));
    g.STANDARDRAPPORTFILE = Glo::rightTrimmed(ProfileFile::read(path, Rapport, QLatin1String(ReportLibraryKey)));
}

QString defaultPrinterName()
{
    if (printerFunction())
        return printerFunction()();
    return PrintQueue::printers().defaultName;
}

void setDefaultPrinterFunction(std::function<QString()> function) { printerFunction() = std::move(function); }

bool writeShared(quint8 rightsLevel, QString *error)
{
    if (rightsLevel < 4)
        return true;
    const Globals &g = glo();
    return ProfileFile::write(sharedFilePath(),
                              {{System, QStringLiteral("Temp_katalog"), g.TEMP_KATALOG_INI},
                               {System, QStringLiteral("Temp_katalog_dokumenter"), g.TEMP_KATALOG_DOKUMENTER_INI},
                               {System, QStringLiteral("WordFile"), g.WORDFILE},
                               {System, QStringLiteral("ExcelFile"), g.EXCELFILE},
                               {Rapport, QStringLiteral("Rapport_Kvittering"), g.RAPPORT_KVITTERING},
                               {Rapport, QStringLiteral("Rapport_Telleliste"), g.RAPPORT_TELLELISTE},
                               {Rapport, QStringLiteral("Rapport_Periodeavslutning"), g.RAPPORT_PERIODEAVSLUTNING}},
                              error);
}

bool writeLocal(const QString &regionNr, const QString &datasett, QString *error)
{
    const Globals &g = glo();
    if (g.localSettingsFile.isEmpty())
        return true;
    const auto number = [](qint64 n) { return QString::number(n); };
    return ProfileFile::write(g.localSettingsFile,
                              {{System, QStringLiteral("Region_nr"), Glo::fit(regionNr, GloWidth::REGION_NR)},
                               {System, QStringLiteral("Datasett"), Glo::fit(datasett, GloWidth::DATASETT)},
                               {System, QStringLiteral("PrinterDevice"), g.PRINTERDEVICE},
                               {System, QStringLiteral("PrinterDevice_Kvittering"), g.PRINTERDEVICE_KVITTERING},
                               {System, QStringLiteral("Periode"), number(g.PERIODE)},
                               {System, QStringLiteral("Auto_ny_Post"), number(g.AUTO_NY_POST)},
                               {System, QStringLiteral("Kappost"), g.KAPPOST},
                               {System, QStringLiteral("Versjon"), g.VERSJON},
                               {Rapport, QStringLiteral("Forhandsvisning"), number(g.FORHANDSVISNING)},
                               {System, QStringLiteral("Xlsx"), number(g.XLSX)}},
                              error);
}

} // namespace SettingsFiles
