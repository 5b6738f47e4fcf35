#include "tablecreation.h"
#include "app/waitcursor.h"
#include "data/tabledefs.h"
#include "platform/table/record.h"
#include "platform/text.h"
#include <QCoreApplication>
#include <QDir>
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

int run(const Arguments &arguments)
{
    WaitCursor wait;
    QProcess process;
    process.setProgram(program());
    process.setArguments(argumentList(arguments));
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(10000))
        return -1;
    process.write(rightTrimmed(arguments.passord).toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

}
