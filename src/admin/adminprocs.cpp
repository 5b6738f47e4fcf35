#include "adminprocs.h"
#include "app/procedures.h"
#include "users.h"

void installAdminProcedures()
{
    Procedures::setFactory(Procedure::BrowSaksbehandler, [] { return makeBrowSaksbehandler(); });
    Procedures::setCall(Procedure::FormSaksbehandler, [] { FormSaksbehandler(); });
}
