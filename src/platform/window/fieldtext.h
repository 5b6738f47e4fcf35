#pragma once
#include "../table/record.h"
#include <QString>
#include <Qt>
#include <optional>

// How a field shows as text in a control or a list cell, and how typed text
// goes back into the field.
enum class FieldFormat {
    Auto,            // by the field's type
    Text,
    Number,
    NumberBlankZero, // a number, blank when zero
    Money,           // decimal comma, two decimals, thousands grouped
    MoneyBlankZero,  // as Money, blank when zero
    Date,            // dd.MM.yyyy, blank when none
    DateShort,       // dd.MM.yy, blank when none
    Check,           // a check box: 1 checked, 0 not
};

namespace FieldText {
// The format a field gets for Auto.
FieldFormat resolve(const FieldDef &field, FieldFormat format);
// The text shown for the field.
QString display(const Record &record, int field, FieldFormat format);
// The text an editor starts with (amounts without thousands points).
QString edit(const Record &record, int field, FieldFormat format);
// Stores typed text in the field; false (the field unchanged) when the text
// is not a value the field can hold. A text holding a control character
// other than tab and line breaks is refused with the context's error
// InvalidCharacter and controlCharacterMessage() as its text; one holding
// a character no database keeps as typed (text.h, firstUnstorableCharacter)
// the same with unstorableCharacterMessage().
bool parse(Record &record, int field, FieldFormat format, const QString &text);
// The message for a text refused for the control character at position at.
QString controlCharacterMessage(const QString &text, qsizetype at);
// The message for a text refused for the character at position at that no
// database keeps (named by its code point).
QString unstorableCharacterMessage(const QString &text, qsizetype at);
// Why parse refused text for a field of this format: a short text for the
// user, at the control (blank for a text field, which takes any text).
QString refusal(FieldFormat format);
// Right for numbers and amounts, left otherwise.
Qt::Alignment alignment(FieldFormat format);
// A typed date: "d.M.yyyy", "d.M.yy", "ddMMyyyy", "ddMMyy" or "yyyy-MM-dd";
// blank is 0 (no date); none when the text is no date.
std::optional<qint32> parseDate(const QString &text);
}
