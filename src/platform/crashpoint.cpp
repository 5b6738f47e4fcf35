#include "crashpoint.h"
#include <QByteArray>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void crashPoint(const char *name)
{
    static const QByteArray wanted = qgetenv("PV_CRASH_AT");
    if (wanted.isEmpty())
        return;
    static int passes = 0;
    const qsizetype hash = wanted.indexOf('#');
    const QByteArray point = hash < 0 ? wanted : wanted.left(hash);
    const int nth = hash < 0 ? 1 : wanted.mid(hash + 1).toInt();
    if (point != QByteArray(name) || ++passes < nth)
        return;
    ::kill(::getpid(), SIGKILL);
}
