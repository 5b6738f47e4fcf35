#include "admin/adminprocs.h"
#include "app/programstart.h"
#include "cashbook/cashbookprocs.h"
#include "catalogue/cataloguewindows.h"
#include "exports/agressowindow.h"
#include "exports/exports.h"
#include "masterdata/masterdataprocs.h"
#include "periods/periodprocs.h"
#include "platform/window/qtdialogs.h"
#include "reports/reports.h"

int main(int argc, char **argv)
{
    // Message boxes and dialogs are shown with Qt.
    QtDialogs::installAsDefault();
    // The windows of the folders above the frame, into the frame's procedures.
    installCashbookProcedures();
    installPeriodProcedures();
    installMasterdataProcedures();
    // The built-in reports and the spreadsheet exports, into the report
    // dispatcher's table.
    Reports::installReports();
    installExports();
    // The batch export window, into the frame's procedures.
    installEksportAgreso();
    // The report list, into the frame's procedures.
    installCatalogueProcedures();
    // The administrator's windows, into the frame's procedures.
    installAdminProcedures();
    return ProgramStart::run(argc, argv);
}
