#pragma once

// The spreadsheet exports the report catalogue runs by name. Each asks for
// the workbook's file name, writes the workbook and opens it on the desktop;
// they read the global year, period and datasett and the region's settings.
// Each answers true when its workbook was written.
//
//   "RAPPORT12"  Rapport12  "Telleliste <år>-<periode>"          count-list total of every datasett
//   "RAPPORT14"  Rapport14  "Kassebeholdning <år>-<periode>"     cash holding of every datasett
//   "RAPPORT19"  Rapport19  "Foreløpig kassebok <år>-<periode>"  preliminary cash day book of the current datasett
bool Rapport12();
bool Rapport14();
bool Rapport19();

// Registers the three with the report dispatcher: RAPPORT12 and RAPPORT14
// run on the caller's context, RAPPORT19 on a context of its own.
void installExports();
