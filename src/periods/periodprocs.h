#pragma once
#include <QString>

// The period procedures the cash-book list calls on its own context.

// Skjema_telleliste: the count-list form of one period. Takes its request
// from ThreadRequest: 1 insert (the caller has cleared the Telleliste
// buffer and set TEL:AAR and TEL:PERIODE) or 2 change (the caller has read
// the row). Answers in ThreadResponse: 1 after a save with "&OK", 2
// otherwise.
void Skjema_telleliste();

// AvsluttPeriode: the closing chain of a year and period; the context's
// Periode buffer holds that period's row. The year and period are taken
// when the chain starts and passed on (periodclosing.h has the steps).
// Stops before anything is written when the region's number of periods is
// outside 1..52 or below the period, when the user says no, when a posting
// of the period is a reservation never saved, when a closed period is not
// to be closed again, or when the count check stops. Answers 0 when nothing
// failed; the caller resets its window whatever the answer.
int AvsluttPeriode(const QString &aar, int periode);

// Puts this folder's windows into the frame's procedures: the period list
// (started on a context of its own, or called to select a period).
void installPeriodProcedures();
