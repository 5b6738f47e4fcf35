#include "adminprocs.h"
#include "app/procedures.h"
#include "datasett.h"
#include "users.h"

void installAdminProcedures()
{
    Procedures::setFactory(Procedure::BrowSaksbehandler, [] { return makeBrowSaksbehandler(); });
    Procedures::setCall(Procedure::FormSaksbehandler, [] { FormSaksbehandler(); });
    Procedures::setFactory(Procedure::BrowDatasett, [] { return makeBrowDatasett(); });
    Procedures::setCall(Procedure::BrowDatasett, [] { runBrowDatasett(); });
}
