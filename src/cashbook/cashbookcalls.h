#pragma once
#include <QString>
#include <functional>

// Procedures of other folders that the cash-book entry form calls: the
// standard-posting form and the report dispatcher. The form's folder
// installs its form here at program start; until then its stand-in says
// plainly that it is not built yet and does nothing else. The report call
// goes to the dispatcher unless a test puts another in its place.
namespace CashbookCalls {

// FormStandardpostering on the current context: the caller sets
// ThreadRequest (insert) and primes the Standardposteringer buffer; the
// answer is in ThreadResponse. The stand-in answers cancelled.
using FormCall = std::function<void()>;
void setFormStandardpostering(FormCall call);   // empty: the stand-in again
void FormStandardpostering();

// SkrivRapport for the catalogue entry in the context's Rapport buffer,
// printed on the given printer with the given number of copies (the
// receipt). The answer is true when the report put out its pages (or the
// report writer was started); false after a cancel, an empty voucher, a
// failure or a report that is not built, so the caller shows no success
// message.
using ReportCall = std::function<bool(const QString &printer, int copies)>;
void setSkrivRapport(ReportCall call);
bool SkrivRapport(const QString &printer, int copies);

// The stand-in's text.
QString formNotBuiltText();     // "Vinduet FormStandardpostering er ikke bygget ennå ..."
}
