#include "adminaccess.h"
#include "globals.h"
#include "settingsfiles.h"
#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>

namespace AdminAccess {

QString keyFilePath()
{
    return SettingsFiles::joinPath(glo().STARTKATALOG, QLatin1String(KeyFileName));
}

std::optional<QByteArray> readKey(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = f.readAll().trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

QString code(const QByteArray &key, const QDate &date)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(date.toString(Qt::ISODate).toLatin1(), key,
                                                            QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(20)).toUpper();
}

QString missingKeyMessage(const QString &path)
{
    return QStringLiteral("Administratorstart er ikke mulig: nøkkelfilen ") + path
        + QStringLiteral(" finnes ikke eller er tom.|Kontakt systemansvarlig");
}

} // namespace AdminAccess
