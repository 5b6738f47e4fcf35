#pragma once
#include <QString>
#include <functional>

// The report dispatcher as the cash-book entry form calls it for its
// receipt: the dispatcher itself unless a test puts another in its place.
namespace CashbookCalls {

// SkrivRapport for the catalogue entry in the context's Rapport buffer,
// printed on the given printer with the given number of copies (the
// receipt). The answer is true when the report put out its pages (or the
// report writer was started); false after a cancel, an empty voucher, a
// failure or a report that is not built, so the caller shows no success
// message.
using ReportCall = std::function<bool(const QString &printer, int copies)>;
void setSkrivRapport(ReportCall call);
bool SkrivRapport(const QString &printer, int copies);

}
