#pragma once

// Puts the master-data windows into the program's procedures: the five
// code lists and the standard-posting list, started from the frame on a
// context of their own and called as lookups on the caller's context, and
// the standard-posting form the entry form calls. Called once at program
// start, before the frame opens.
void installMasterdataProcedures();
