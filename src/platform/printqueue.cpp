#include "printqueue.h"
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>

namespace PrintQueue {

namespace {

int g_lookupMs = 5000;
int g_submitMs = 20000;

struct Outcome {
    enum State { Finished, NotStarted, TimedOut } state = NotStarted;
    int exitCode = -1;
    QString out, err;
};

// Runs a print command to its end or to the time limit, whichever comes
// first. The windows repaint meanwhile; user input waits until it is over,
// so no other window can start anything in between.
Outcome run(const QString &program, const QStringList &arguments, int limitMs)
{
    Outcome outcome;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The commands' own texts are parsed: the untranslated ones.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    QObject::connect(&process, &QProcess::finished, &loop, [&] { loop.exit(0); });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.exit(2);
    });
    process.start(program, arguments);
    limit.start(limitMs);
    const int how = loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (how == 2)
        return outcome;
    if (how == 1) {
        process.kill();
        process.waitForFinished(1000);
        outcome.state = Outcome::TimedOut;
        return outcome;
    }
    outcome.state = Outcome::Finished;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

QString seconds(int ms) { return QString::number((ms + 999) / 1000); }

}

void setTimeLimits(int lookupMs, int submitMs)
{
    g_lookupMs = lookupMs;
    g_submitMs = submitMs;
}

Printers printers()
{
    Printers result;
    const Outcome list = run(QStringLiteral("lpstat"), {QStringLiteral("-e")}, g_lookupMs);
    if (list.state != Outcome::Finished) {
        result.answered = false;
        return result;
    }
    for (const QString &line : list.out.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !result.names.contains(name))
            result.names << name;
    }
    const Outcome def = run(QStringLiteral("lpstat"), {QStringLiteral("-d")}, g_lookupMs);
    if (def.state != Outcome::Finished) {
        result.answered = false;
        return result;
    }
    // "system default destination: NAME" or "no system default destination".
    const QString marker = QStringLiteral("default destination:");
    for (const QString &line : def.out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0) {
            const QString name = line.mid(at + marker.size()).trimmed();
            if (result.names.contains(name))
                result.defaultName = name;
        }
    }
    return result;
}

PrinterChoice choosePrinter(const QString &stored, const QStringList &available, const QString &defaultPrinter)
{
    const QString name = stored.trimmed();
    if (!name.isEmpty() && available.contains(name))
        return {name, QString()};
    if (defaultPrinter.isEmpty())
        return {QString(), QStringLiteral("Det finnes ingen skriver å skrive ut på.")};
    if (name.isEmpty())
        return {defaultPrinter, QString()};
    return {defaultPrinter, QStringLiteral("Skriveren ") + name + QStringLiteral(" finnes ikke.|Rapporten skrives ut på ")
                                + defaultPrinter + QStringLiteral(".")};
}

PrinterChoice choosePrinter(const QString &stored)
{
    const Printers known = printers();
    if (!known.answered)
        return {QString(), QStringLiteral("Skriversystemet svarte ikke innen ") + seconds(g_lookupMs)
                               + QStringLiteral(" sekunder.|Ingenting er skrevet ut.")};
    return choosePrinter(stored, known.names, known.defaultName);
}

QString submit(const QString &file, const QString &printer, int copies, const QString &jobName)
{
    QStringList arguments{QStringLiteral("-d"), printer, QStringLiteral("-n"), QString::number(std::max(1, copies))};
    // The queue shows the job by this name; a blank one would show none.
    const QString title = jobName.simplified();
    if (!title.isEmpty())
        arguments << QStringLiteral("-t") << title;
    arguments << QStringLiteral("--") << file;
    const Outcome sent = run(QStringLiteral("lp"), arguments, g_submitMs);
    switch (sent.state) {
    case Outcome::NotStarted:
        return QStringLiteral("Utskriftsprogrammet lp kunne ikke startes.|Ingenting er skrevet ut på ") + printer
            + QStringLiteral(".");
    case Outcome::TimedOut:
        return QStringLiteral("Skriversystemet svarte ikke innen ") + seconds(g_submitMs)
            + QStringLiteral(" sekunder.|Utskriften til ") + printer + QStringLiteral(" er kanskje ikke sendt.");
    case Outcome::Finished:
        break;
    }
    if (sent.exitCode == 0)
        return QString();
    QString reason = sent.err.trimmed();
    if (reason.isEmpty())
        reason = sent.out.trimmed();
    QString message = QStringLiteral("Skriveren ") + printer + QStringLiteral(" tok ikke imot utskriften.");
    if (!reason.isEmpty())
        message += u'|' + reason.simplified();
    return message;
}

}
