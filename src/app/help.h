#pragma once
#include <QString>

// The user guide: HTML pages in Norwegian shipped with the program, one page
// a help topic (a window's help id), plus "index.html". The Help menu, F1 and
// the windows' "Hjelp" buttons ask for a topic; its page is handed to the
// desktop. A topic without a page of its own opens the guide's contents.
// When the guide cannot be found at all the user is told so, plainly, with
// the name of the help file the program looks for (glo().HelpFile).
void showHelp(const QString &topic);
// "&Search for Help On..." and "&How to Use Help" open the contents.
void showHelpSearch();
void showHelpOnHelp();

namespace Help {
// The file name of a topic's page: lower case, æ ø å as ae o a, every run of
// other characters one "-", then ".html" ("Skjema Kassebok" ->
// "skjema-kassebok.html", "Tabell formål" -> "tabell-formal.html").
QString pageName(const QString &topic);

// The guide's directory: the one set by setDirectory when set, else the
// first of "hjelp" beside the executable, "../share/pollendravikt/hjelp"
// beside it and "hjelp" in the start directory that holds an "index.html".
// Blank when there is none.
QString directory();
// Tests and installations point the program at a guide of their own; a
// blank path goes back to the search.
void setDirectory(const QString &path);

// The page a topic opens: its own page when the guide has it, else the
// contents. Blank when there is no guide.
QString pageFor(const QString &topic);
}
