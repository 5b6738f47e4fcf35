#pragma once
#include <QDate>
#include <functional>

class QWidget;

// FormKasseBok, "Skjema Kassebok": the entry form of one cash posting, on
// the caller's context and its Kassebok buffer. Takes its request from
// ThreadRequest (1 insert on the row the caller primed, normally with its
// voucher number reserved; 2 change and 3 delete on the row in the buffer;
// 6 view) and clears ThreadRequest and ThreadResponse; leaves its answer
// in ThreadResponse (1 completed, 2 cancelled) and returns it. An insert
// that ends without being saved gives its reserved number back. The form
// also sets GLO:POST_LAGRET (cashbookState().postLagret) when its receipt
// button wrote the posting, and GLO:KAPPOST after each save.
//
// The layout and the object names (which tests look up) are in
// formkassebok.ui.
int FormKasseBok();

// The numbers of the procedures the form calls through its called-
// procedure hook (RunCalledProcedure).
namespace FormKasseBokCall {
inline constexpr int BrowHovedbokkonto = 1;
inline constexpr int BrowKoststed = 2;
inline constexpr int BrowProsjekt = 3;
inline constexpr int BrowFormaal = 4;
inline constexpr int BrowKappost = 5;
inline constexpr int BrowStandardposteringer = 6;
inline constexpr int FormStandardpostering = 7;
}

// The calendar "Velg en dato" of the date's "..." button: the date chosen,
// or an invalid date when the user cancelled. Tests install their own;
// an empty function puts the calendar dialog back.
using DateChooser = std::function<QDate(QWidget *parent, const QDate &start)>;
void setDateChooser(DateChooser chooser);
