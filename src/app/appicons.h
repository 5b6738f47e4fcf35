#pragma once
#include <QIcon>

// The icons the program ships (Qt resources under ":/icons"), so that the
// frame and its windows look the same on every desktop whatever its icon
// theme.
namespace AppIcons {
enum class Icon { Application, Exit, Kassebok, Perioder, Rapporter, Hjelp };

// The icon in both its sizes (32 and 64 pixels).
QIcon icon(Icon which);
// The resource name of its larger picture, e.g. ":/icons/exit-64.png".
QString resource(Icon which);
}
