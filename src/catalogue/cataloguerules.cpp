#include "cataloguerules.h"
#include "app/globals.h"
#include "cashbook/periodnav.h"
#include "platform/dialogs.h"
#include "data/tabledefs.h"
#include "platform/table/table.h"
#include "platform/threadcontext.h"

namespace Catalogue {

bool entryVisible(const Record &rapport, const QString &ident, int level, const QString &caller)
{
    const QString kategori = Glo::rightTrimmed(rapport.text(RAP::RAPPKAT));
    if (kategori == QLatin1String("x"))
        return false;
    if (kategori.toUpper() == QLatin1String("S")) {
        const QString user = Glo::rightTrimmed(ident).toUpper();
        if (user != QLatin1String("ADMIN") && user != QLatin1String("SYSTEM") && level < 4)
            return false;
    }
    if (Glo::rightTrimmed(caller) == QLatin1String("BrowKassebok")) {
        static const QStringList regionWide = {
            QStringLiteral("RAPPORT09"), QStringLiteral("RAPPORT11"), QStringLiteral("RAPPORT12"),
            QStringLiteral("RAPPORT13"), QStringLiteral("RAPPORT14"), QStringLiteral("RAPPORT16"),
            QStringLiteral("RAPPORT17")};
        if (regionWide.contains(Glo::rightTrimmed(rapport.text(RAP::RAPPORTNAVN)).toUpper()))
            return false;
    }
    return true;
}

int periodUpperBound(const QString &antPerioder)
{
    bool ok = false;
    const int n = antPerioder.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 52 ? n : 52;
}

bool checkPeriod(Table &periode)
{
    const std::optional<PeriodKey> shown = periodToShow(periode, {glo().AAR, glo().PERIODE});
    ThreadContext::current().clearError();
    if (!shown) {
        Dialogs::instance().message(
            QStringLiteral("Ingen perioder er registrert!|Registrer den 1. perioden i Tabell perioder."));
        return false;
    }
    glo().AAR = shown->aar;
    glo().PERIODE = shown->periode;
    return true;
}

}
