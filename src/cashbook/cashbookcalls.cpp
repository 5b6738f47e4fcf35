#include "cashbookcalls.h"
#include "platform/report/screens.h"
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
    // The receipt prints on its own printer; the process printer is put
    // back for the reports printed after it.
    Report::PrinterSetup &process = Report::processPrinter();
    const Report::PrinterSetup before = process;
    process = Report::PrinterSetup{printer, copies};
    const bool printed = Reports::SkrivRapport();
    process = before;
    return printed;
}
}
