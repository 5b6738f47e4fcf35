#pragma once
#include <memory>

class WindowController;

// The report list and its entry form.
//
// BrowRapport ("Rapporter"): the catalogue entries the user and the caller
// may see, with the year, month and period choosers each entry asks for,
// preview, copies and printer; "&Lag rapport" (or a double click) runs the
// entry through SkrivRapport and keeps the list open. "&Ny", "&Endre",
// "&Slett" and "Kopi" (a new entry starting as a copy of the current one)
// open FormRapport; from level 4 only. The frame's toolbar starts it on a
// context of its own; the cash-book list calls it on its own context after
// setting GLO:KALLER to "BrowKassebok".
//
// FormRapport ("Rapport"): one entry. A built-in entry keeps its name, file,
// category and report name on a change; only the menu choices and the
// comment can be changed. A copy of it may be saved under a new name.
//
// The layouts and object names are in browrapport.ui and formrapport.ui.
int BrowRapport();
int FormRapport();
std::unique_ptr<WindowController> makeBrowRapport();

// Puts BrowRapport into the frame's procedures. Called once at program
// start.
void installCatalogueProcedures();
