#include "masterdataprocs.h"
#include "app/procedures.h"
#include "masterlistwindow.h"
#include "standardpostingwindows.h"

void installMasterdataProcedures()
{
    const std::pair<Procedure, MasterList> lists[] = {
        {Procedure::BrowHovedbokkonto, MasterList::Hovedbokkonto}, {Procedure::BrowKoststed, MasterList::Koststed},
        {Procedure::BrowProsjekt, MasterList::Prosjekt},           {Procedure::BrowFormaal, MasterList::Formaal},
        {Procedure::BrowKappost, MasterList::Kappost},
    };
    for (const auto &[procedure, list] : lists) {
        Procedures::setCall(procedure, [list] { runMasterList(list); });
        Procedures::setFactory(procedure, [list] { return std::make_unique<MasterListWindow>(list); });
    }
    Procedures::setCall(Procedure::BrowStandardposteringer, [] { BrowStandardposteringer(); });
    Procedures::setFactory(Procedure::BrowStandardposteringer,
                           [] { return std::make_unique<StandardPostingListWindow>(); });
    Procedures::setCall(Procedure::FormStandardpostering, [] { FormStandardpostering(); });
}
