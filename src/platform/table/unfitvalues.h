#pragma once
#include <QString>
#include <QStringList>

// Values read from a table that their field cannot hold (a number beyond
// the field, text in a number column, a text longer than its field,
// written there by another tool). The table layer notes each one as it
// reads it; a window shows the new ones once, after its reading is done,
// so the same row read again is never reported twice in a run.
namespace UnfitValues {
// Notes a value; repeated notes of the same table, column and row count once.
void note(const QString &table, const QString &column, qint64 rowId, const QString &value);
// The notes not taken before, as "Ugyldig verdi i <table>, kolonne
// <column>, rad <id>: "<value>"" texts, oldest first.
QStringList takeNew();
// Forgets every note (tests; a new datasett).
void forget();
}
