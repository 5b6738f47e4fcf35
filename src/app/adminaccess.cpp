#include "adminaccess.h"
#include "globals.h"
#include "settingsfiles.h"
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>

namespace AdminAccess {

QString keyFilePath()
{
    return SettingsFiles::joinPath(glo().STARTKATALOG, QLatin1String(KeyFileName));
}

std::optional<QByteArray> readKey(const QString &path, QString *problem)
{
    const auto refused = [&](const QString &why) -> std::optional<QByteArray> {
        if (problem)
            *problem = QStringLiteral("Administratorstart er ikke mulig: nøkkelfilen ") + path + QLatin1Char(' ') + why
                + QStringLiteral("|Kontakt systemansvarlig");
        return std::nullopt;
    };
    QFile f(path);
    if (!f.exists())
        return refused(QStringLiteral("finnes ikke."));
    if (!f.open(QIODevice::ReadOnly)) {
        if (!QFileInfo(path).isReadable())
            return refused(QStringLiteral("kan ikke leses: denne brukeren har ikke lesetilgang til den."));
        return refused(QStringLiteral("kan ikke leses (") + f.errorString() + QStringLiteral(")."));
    }
    const QByteArray key = f.readAll().trimmed();
    if (f.error() != QFileDevice::NoError)
        return refused(QStringLiteral("kan ikke leses (") + f.errorString() + QStringLiteral(")."));
    if (key.isEmpty())
        return refused(QStringLiteral("er tom."));
    return key;
}

QString code(const QByteArray &key, const QDate &date)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(date.toString(Qt::ISODate).toLatin1(), key,
                                                            QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(20)).toUpper();
}

} // namespace AdminAccess
