#pragma once
#include "masterlists.h"
#include <QString>
#include <optional>

class Record;

// The rules of a standard posting (a named template of a posting's account
// and text) that need no window: looking its four account parts up in the
// master data, the test against the datasett's cash account, and the
// existence test of the OK button.
namespace StandardPosting {

enum class Part { Hovedbokkonto, Koststed, Prosjekt, Formaal };
inline constexpr int PartCount = 4;

struct PartInfo {
    Part part;
    int field;           // S_P::HOVEDBOKKONTO, ...
    MasterList list;     // where the code is looked up
    int cashField;       // DAT::KASSE_HOVEDBOKKONTO, ...
    QString missingText; // "Kontonummer finnes ikke!", ...
};
const PartInfo &part(Part p);

// Looks the part's code up in its master-data table on the current
// context: the row found is in that table's record buffer; a blank code or
// one not found leaves the buffer blank. True when found.
bool lookUp(Part p, const Record &posting);
// The same for all four parts (the form's refresh).
void lookUpAll(const Record &posting);

// True when the part is not blank and equals the datasett's cash account
// part of the same kind.
bool isCashAccount(Part p, const Record &posting, const Record &datasett);
QString cashAccountText();   // "Kassekonto er ikke gyldig her!"

// The first part, in the order ledger account, cost centre, project,
// purpose, that is not blank and has no master-data row.
std::optional<Part> firstMissing(const Record &posting);
}
