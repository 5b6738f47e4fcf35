#pragma once
#include "tabledefs.h"
#include <QString>
#include <functional>

class Record;

// The SQL table behind each table definition. One name text per table,
// process-wide: the table layer opens a table under the value its name text
// holds at the moment of opening, so a table already open stays on the SQL
// table it was opened on.
//
// A datasett's tables are named after its prefix (DAT:DATAFILE without its
// trailing spaces): "ABC_Kassebok", or the plain "Kassebok" when the prefix is
// blank. A prefix that is not a valid table prefix (isValidTablePrefix:
// letters, digits, "_" and "-", at most 20 characters) never reaches SQL: the
// name texts of the seven datasett tables become empty, and the table layer
// refuses to open a table whose name text is empty (or otherwise unsafe) with
// TableError::BadPrefix.
namespace TableNames {
inline constexpr int NameWidth = 200;

// The name text of a table. Every table starts with its plain name
// (TableDef::name); the local files keep theirs, which name the table inside
// the file.
QString &sqlName(TableId id);

// Sets every name text back to the plain name of its table.
void reset();

// The prefix the rule takes from a DAT:DATAFILE value: trailing spaces cut,
// leading spaces kept.
QString prefixOf(const QString &datafile);

// True when the DAT:DATAFILE value gives a usable prefix: blank, or a valid
// table prefix.
bool isUsablePrefix(const QString &datafile);

// Why a datasett's DAT:DATAFILE value cannot name its tables, in words for
// the user (the datasett's name and the rule); empty when the prefix is
// usable or blank (a blank one has its own message where it is refused).
QString prefixRefusal(const QString &datasett, const QString &datafile);

// The SQL name a table gets for a datasett whose DAT:DATAFILE is `datafile`:
// prefix "_" plain name for the seven datasett tables (the plain name when the
// prefix is blank), the fixed name for every other table. Empty for a datasett
// table when the prefix is not usable. Procedures that walk several datasett
// use it to name the tables of each one they visit.
QString nameFor(TableId id, const QString &datafile);
}

// SettTabellnavn: sets the name texts of Konto_Hovedbokkonto, Konto_Formaal,
// Kappost and the seven datasett tables from a Datasett record buffer in its
// current state. Reads nothing from the database and cannot fail.
void SettTabellnavn(const Record &datasett);

// The same from the process-wide Datasett buffer, reached through the source
// set below. Without a source the prefix is taken as blank.
void SettTabellnavn();
void setDatasettSource(std::function<const Record &()> source);
