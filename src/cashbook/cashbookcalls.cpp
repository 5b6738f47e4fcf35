#include "cashbookcalls.h"
#include "reports/reports.h"

namespace {
CashbookCalls::ReportCall &reportCall()
{
    static CashbookCalls::ReportCall call;
    return call;
}
}

namespace CashbookCalls {

void setSkrivRapport(ReportCall call) { reportCall() = std::move(call); }

bool SkrivRapport(const QString &printer, int copies)
{
    if (reportCall())
        return reportCall()(printer, copies);
    // The receipt prints on its own printer.
    return Reports::SkrivRapport(printer, copies);
}
}
