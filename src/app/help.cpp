#include "help.h"
#include "globals.h"
#include "settingsfiles.h"
#include "shellfiles.h"
#include "platform/dialogs.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QString &directoryOverride()
{
    static QString path;
    return path;
}

bool holdsGuide(const QString &dir)
{
    return !dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("index.html"))).isFile();
}

} // namespace

namespace Help {

QString pageName(const QString &topic)
{
    QString name;
    bool dash = false;
    for (const QChar c : topic.trimmed().toLower()) {
        QString piece;
        if (c == QChar(0x00E6))
            piece = QStringLiteral("ae");
        else if (c == QChar(0x00F8))
            piece = QStringLiteral("o");
        else if (c == QChar(0x00E5))
            piece = QStringLiteral("a");
        else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            piece = QString(c);
        if (piece.isEmpty()) {
            dash = !name.isEmpty();
            continue;
        }
        if (dash)
            name += QLatin1Char('-');
        dash = false;
        name += piece;
    }
    return (name.isEmpty() ? QStringLiteral("index") : name) + QStringLiteral(".html");
}

QString directory()
{
    if (!directoryOverride().isEmpty())
        return holdsGuide(directoryOverride()) ? directoryOverride() : QString();
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        candidates << QDir(exeDir).filePath(QStringLiteral("hjelp"))
                   << QDir::cleanPath(exeDir + QStringLiteral("/../share/pollendravikt/hjelp"));
    }
    if (!glo().STARTKATALOG.isEmpty())
        candidates << SettingsFiles::joinPath(glo().STARTKATALOG, QStringLiteral("hjelp"));
    for (const QString &dir : candidates)
        if (holdsGuide(dir))
            return dir;
    return QString();
}

void setDirectory(const QString &path) { directoryOverride() = path; }

QString pageFor(const QString &topic)
{
    const QString dir = directory();
    if (dir.isEmpty())
        return QString();
    const QString own = QDir(dir).filePath(pageName(topic));
    if (!topic.trimmed().isEmpty() && QFileInfo(own).isFile())
        return own;
    return QDir(dir).filePath(QStringLiteral("index.html"));
}

} // namespace Help

void showHelp(const QString &topic)
{
    const QString page = Help::pageFor(topic);
    if (page.isEmpty()) {
        const QString name = glo().HelpFile.isEmpty() ? QStringLiteral("POLLENDRAVIKT.HLP") : glo().HelpFile;
        Dialogs::instance().message(QStringLiteral("Finner ikke hjelpefilen ") + name + QStringLiteral("!"));
        return;
    }
    if (!Shell::instance().openUrl(QUrl::fromLocalFile(page)))
        Dialogs::instance().message(QStringLiteral("Finner ikke noe program som kan åpne ") + page + QStringLiteral("!"));
}

void showHelpSearch() { showHelp(QString()); }

void showHelpOnHelp() { showHelp(QString()); }
