#include "cashbookcalls.h"
#include "platform/dialogs.h"
#include "platform/report/screens.h"
#include "platform/threadcontext.h"
#include "reports/reports.h"

namespace {
CashbookCalls::FormCall &formCall()
{
    static CashbookCalls::FormCall call;
    return call;
}
CashbookCalls::ReportCall &reportCall()
{
    static CashbookCalls::ReportCall call;
    return call;
}
void notBuilt(const QString &text)
{
    Dialogs::instance().message(text, QStringLiteral("Pollendravikt"), Dialogs::Information);
}
}

namespace CashbookCalls {

QString formNotBuiltText()
{
    return QStringLiteral("Vinduet FormStandardpostering er ikke bygget ennå i denne versjonen av Pollendravikt.");
}

void setFormStandardpostering(FormCall call) { formCall() = std::move(call); }

void FormStandardpostering()
{
    if (formCall()) {
        formCall()();
        return;
    }
    ThreadContext &ctx = ThreadContext::current();
    ctx.request = 0;
    notBuilt(formNotBuiltText());
    ctx.response = ThreadContext::RequestCancelled;
}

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
