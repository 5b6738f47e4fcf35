#pragma once
#include "app/shellfiles.h"
#include <QStringList>
#include <QUrl>

namespace TestSupport {
// The desktop as far as the program hands it files and starts programs:
// records what would have been opened and started; programs run with
// execute answer `exitStatus`; findProgram knows only `programs`.
class RecordingShell : public Shell {
public:
    bool openUrl(const QUrl &url) override
    {
        opened << url.toLocalFile();
        return opens;
    }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return starts;
    }
    int execute(const QString &program, const QStringList &arguments, const QByteArray &) override
    {
        executed << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return exitStatus;
    }
    QString findProgram(const QString &name) override { return programs.contains(name) ? QStringLiteral("/usr/bin/") + name : QString(); }

    QStringList opened;
    QStringList started;
    QStringList executed;
    QStringList programs;
    int exitStatus = 0;
    // What openUrl and startDetached answer.
    bool opens = true;
    bool starts = true;
};
}
