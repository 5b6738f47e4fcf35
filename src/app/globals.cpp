#include "globals.h"

namespace Glo {

QString fit(const QString &value, int width)
{
    return rightTrimmed(value.size() > width ? value.left(width) : value);
}

} // namespace Glo

Globals &glo()
{
    static Globals g;
    return g;
}

void resetGlobals() { glo() = Globals(); }
