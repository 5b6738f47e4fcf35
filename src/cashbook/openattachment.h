#pragma once
#include <QString>

class QWidget;
class Table;

// Opening the attachment of the posting that is the current row of a
// Kassebok table block (the list's document button, the form's "Åpne
// dokument"):
// - with a stored copy (K_B:VEDLEGG not empty), the copy is written into
//   the temporary document directory (GLO:TEMP_KATALOG_DOKUMENTER; a private
//   directory of the user's own where that is the start directory, see
//   documentCopyDirectory()) under the attachment name, replacing an
//   earlier copy, and that file is handed to
//   the desktop with "Open". Only the name's last part is used, so a name
//   can never place the copy outside that directory. When the copy cannot be
//   written, "Lagringen slo feil!" is shown; the list stops there
//   (goOnWhenNotSaved false), the form goes on and opens the same path.
// - without a stored copy the name itself (a full path, a Word voucher) is
//   handed to the desktop.
// Nothing happens for a blank name. A file the desktop has no program for
// is named in a message ("Finner ikke noe program som kan åpne ...!").
// Answers false when the copy failed.
bool openAttachment(QWidget *window, Table &kassebok, bool goOnWhenNotSaved);

// Where a stored copy of this attachment name is written to be opened: in
// documentCopyDirectory() (app/shellfiles.h).
QString attachmentCopyPath(const QString &filnavn);
