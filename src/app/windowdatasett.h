#pragma once

class QString;
class Record;
class ThreadContext;

// The datasett each window works with.
//
// The frame keeps the current datasett (the one chosen at start, then the
// one chosen in its drop-combo). A window started on a context of its own
// takes a copy of that row when its context starts and keeps the datasett
// for its whole life, whatever is chosen in the frame afterwards or read
// into the shared Datasett buffer by other windows. A window names its
// per-datasett tables from the same copy: SettTabellnavn(WindowDatasett::ofWindow()).
// A save of that datasett in the register reaches the copy (takeSaved), so
// a form opened from the window afterwards works with the saved templates,
// directories and accounts.
namespace WindowDatasett {

// The frame's current datasett row, as the frame read it last.
const Record &current();
void setCurrent(const Record &row);

// The row of the window running on the current context: the copy its
// context took when it started; the frame's current row on a context that
// took none (the frame's own, and contexts made before install()).
const Record &ofWindow();

// A row saved in the datasett register. When it is the frame's current
// datasett (the one named by GLO:DATASETT before the save), the frame's
// row becomes the saved one, so windows opened from now on work with its
// new templates, directories and accounts; a renamed current datasett
// stays the current one under its new name. Every context's copy of that
// datasett (named nameBefore) becomes the saved row too, but for its table
// prefix (DAT:DATAFILE): an open window keeps the tables it opened with.
void takeSaved(const QString &nameBefore, const Record &saved);

// Gives a context its copy (a window that starts another on a context of
// its own and wants it on the caller's datasett).
void give(ThreadContext &context, const Record &row);

// Every context started from now on takes a copy of the frame's current
// row. Installed once; later calls do nothing.
void install();

// Forgets the frame's current row (tests, and a fresh start).
void reset();
}
