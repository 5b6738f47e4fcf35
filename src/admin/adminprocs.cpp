#include "adminprocs.h"
#include "app/procedures.h"
#include "datasett.h"
#include "settings.h"
#include "users.h"

void installAdminProcedures()
{
    Procedures::setFactory(Procedure::BrowSaksbehandler, [] { return makeBrowSaksbehandler(); });
    Procedures::setCall(Procedure::FormSaksbehandler, [] { FormSaksbehandler(); });
    Procedures::setFactory(Procedure::BrowDatasett, [] { return makeBrowDatasett(); });
    Procedures::setCall(Procedure::BrowDatasett, [] { runBrowDatasett(); });
    Procedures::setFactory(Procedure::BrowInnstillinger, [] { return makeBrowInnstillinger(); });
    Procedures::setCall(Procedure::BrowInnstillinger, [] { runBrowInnstillinger(); });
    Procedures::setFactory(Procedure::FormInnstillinger, [] { return makeFormInnstillinger(); });
    Procedures::setCall(Procedure::FormInnstillinger, [] { FormInnstillinger(); });
    Procedures::setFactory(Procedure::FormLokaleInnstillinger, [] { return makeFormLokaleInnstillinger(); });
}
