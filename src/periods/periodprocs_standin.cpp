// Stand-in for the count-list form until it is built: it says so plainly
// and does nothing else.
#include "periodprocs.h"
#include "platform/dialogs.h"
#include "platform/threadcontext.h"

namespace {
void notBuilt(const QString &what)
{
    Dialogs::instance().message(what + QStringLiteral(" er ikke bygget ennå i denne versjonen av Pollendravikt."),
                                QStringLiteral("Pollendravikt"), Dialogs::Information);
}
}

void Skjema_telleliste()
{
    ThreadContext &ctx = ThreadContext::current();
    ctx.request = 0;
    notBuilt(QStringLiteral("Vinduet Skjema_telleliste"));
    ctx.response = ThreadContext::RequestCancelled;
}

