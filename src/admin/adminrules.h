#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class Record;

// The rules of the administrator's windows that need no window: the
// datasett prefix, the number of periods, who may delete or edit which user,
// what the users list filters on, and the password entries' width.
namespace AdminRules {

// --- datasett ----------------------------------------------------------------------------

// The position (0-based) of the first character of a DAT:DATAFILE value that
// a table prefix may not hold, or -1 when the prefix is usable. A prefix
// names SQL tables, so it follows the table layer's rule: ASCII letters,
// digits, "_" and "-", trailing spaces ignored, a blank prefix allowed.
// Letters above "z" (æ, ø, å), spaces inside, "{", "|", "}", "~" and other
// punctuation are refused.
int refusedPrefixCharacter(const QString &datafile);

// The name of another datasett whose prefix equals datafile's, compared
// without regard to case (trailing spaces ignored); blank when there is none.
// The row with identity ownRowId (0: none, a new datasett) is the datasett
// itself. Reads the register through a table of its own, so the shared
// Datasett buffer is left as it is.
QString datasettSharingPrefix(const QString &datafile, qint64 ownRowId);

// The question asked before a prefix another datasett uses is saved
// (caption "Advarsel!", buttons "Ja|Nei", "Nei" the default).
QString sharedPrefixQuestion(const QString &datafile, const QString &otherDatasett);

// --- region settings -----------------------------------------------------------------------

// INN:ANT_PERIODER may be saved: a whole number from 1 to 52 (surrounding
// spaces allowed).
bool periodCountAllowed(const QString &antPerioder);
QString periodCountRefusedText();

// --- users ------------------------------------------------------------------------------------

// The fields of a Saksbehandler row the users list's filter searches: every
// field but the password and its date.
QVector<int> userFilterFields();

// The width of the user form's password entries: what the login accepts.
int passwordWidth();

// The form's level and whether it opens: below level 4 only the user's own
// row opens (at level 3); otherwise the level as asked.
struct UserFormAccess {
    bool opens = true;
    quint8 level = 0;
};
UserFormAccess userFormAccess(quint8 askedLevel, const QString &rowIdent, const QString &loginIdent);

// A delete of a user row by a user of that level: below level 4 no row can
// be deleted, not even one's own (the user would lock themselves out).
bool mayDeleteUser(quint8 level);
QString ownRowDeleteRefusedText();

// A user is saved only with an ident (a blank one can never log in, and its
// rights would belong to nobody).
QString blankIdentRefusedText();

// The rights tab is enabled only on a stored user row (not an insert that is
// not saved yet), at level 4 or more, and while the ident in the form is the
// ident the row is stored under: rights rows made under a changed, unsaved
// ident (or a blank one) would belong to nobody.
bool rightsTabEnabled(int request, quint8 level, const QString &storedIdent, const QString &formIdent);

}
