#include "tablecreation.h"
#include "app/waitcursor.h"
#include "data/tabledefs.h"
#include "platform/dialogs.h"
#include "platform/table/record.h"
#include "platform/text.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace TableCreation {

namespace {
QString g_program;

QString named(const char *name, const QString &value)
{
    return QString::fromLatin1(name) + QStringLiteral("=\"") + rightTrimmed(value) + QLatin1Char('"');
}
}

Arguments fromRegion(const QString &funksjon, const Record &innstillinger, const QString &datasett, quint8 rettighet)
{
    Arguments a;
    a.funksjon = funksjon;
    a.datasett = datasett;
    a.server = innstillinger.text(INN::SERVERNAVN);
    a.database = innstillinger.text(INN::DATABASENAVN);
    a.bruker = innstillinger.text(INN::BRUKERNAVN);
    a.passord = innstillinger.text(INN::PASSORD);
    a.rettighet = rettighet;
    return a;
}

QStringList argumentList(const Arguments &a)
{
    return {named("Funksjon", a.funksjon),
            named("Datasett", a.datasett),
            named("Server", a.server),
            named("Database", a.database),
            named("Bruker", a.bruker),
            named("Passord", QStringLiteral("-")),
            named("Rettighet", QString::number(qMin<int>(a.rettighet, 9)))};
}

QString program()
{
    if (!g_program.isEmpty())
        return g_program;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vindrakel"));
}

void setProgram(const QString &path) { g_program = path; }

int run(const Arguments &arguments, QString *failure, QString *result)
{
    WaitCursor wait;
    QProcess process;
    process.setProgram(program());
    process.setArguments(argumentList(arguments));
    process.setWorkingDirectory(QDir::currentPath());
    // Its standard error is the reason it gives; its output ends with the
    // line that sums up what it did.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const auto fail = [&](int status, const QString &text) {
        if (failure) {
            const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            *failure = said.isEmpty() ? text : text + QLatin1Char('|') + said;
        }
        return status;
    };
    if (failure)
        failure->clear();
    if (result)
        result->clear();
    process.start();
    if (!process.waitForStarted(10000))
        return fail(-1, QStringLiteral("Tabellene ble ikke opprettet: kan ikke starte ") + program()
                            + QStringLiteral(" (") + process.errorString() + QStringLiteral(")."));
    process.write(rightTrimmed(arguments.passord).toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return fail(-1, QStringLiteral("Tabellene ble ikke opprettet: ") + QFileInfo(program()).fileName()
                            + QStringLiteral(" ble avbrutt før den var ferdig."));
    if (process.exitCode() != 0)
        return fail(process.exitCode(), QStringLiteral("Tabellene ble ikke opprettet: ")
                                            + QFileInfo(program()).fileName() + QStringLiteral(" avsluttet med status ")
                                            + QString::number(process.exitCode()) + QLatin1Char('.'));
    if (result) {
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("Ferdig:")))
                *result = line.trimmed();
    }
    return 0;
}

int runShowingOutcome(const Arguments &arguments, const QString &caption)
{
    QString failure;
    QString result;
    const int status = run(arguments, &failure, &result);
    if (!failure.isEmpty())
        Dialogs::instance().message(failure, caption, Dialogs::Exclamation);
    else if (!result.isEmpty())
        Dialogs::instance().message(result, caption, Dialogs::Information);
    return status;
}

}
