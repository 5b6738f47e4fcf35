#include "collation.h"
#include "pvci.h"

namespace Collation {
int compare(QStringView a, QStringView b)
{
    return Pvci::compareUtf16(a.utf16(), std::size_t(a.size()), b.utf16(), std::size_t(b.size()));
}
}
