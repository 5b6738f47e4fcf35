#include "appicons.h"

namespace AppIcons {

namespace {
const char *baseName(Icon which)
{
    switch (which) {
    case Icon::Application: return "pollendravikt";
    case Icon::Exit: return "exit";
    case Icon::Kassebok: return "kassebok";
    case Icon::Perioder: return "perioder";
    case Icon::Rapporter: return "rapporter";
    case Icon::Hjelp: return "hjelp";
    }
    return "pollendravikt";
}
}

QString resource(Icon which)
{
    return QStringLiteral(":/icons/") + QLatin1String(baseName(which)) + QStringLiteral("-64.png");
}

QIcon icon(Icon which)
{
    QIcon result;
    const QString base = QStringLiteral(":/icons/") + QLatin1String(baseName(which));
    result.addFile(base + QStringLiteral("-32.png"), QSize(32, 32));
    result.addFile(base + QStringLiteral("-64.png"), QSize(64, 64));
    return result;
}

}
