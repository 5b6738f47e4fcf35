#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

class Record;

// The rules of the cash-book list that need no window: what its columns
// show, which icon an attachment gets, what the filters look at, where the
// Explorer button goes and what follows the entry form.

// The icon name of an attachment by its type (HentFiltype), compared
// exactly: "Doc.ico", "PPT.ico", "Pdf.ico", "Prj.ico", "Xls.ico", "Mmp.ico"
// (AVI, MPG, MP3, WAV), "Pc.ico" (EXE), "Winzip.ico" (ZIP), "Dok.ico" for any
// other type of a name that is not blank; blank for a blank name.
QString attachmentIconName(const QString &filnavn);

// The icons of the list, drawn by the program and kept per name ("Dok.ico",
// "Vedlegg.ico", ...); one QIcon per name, so equal names give equal
// cacheKey(). A blank or unknown name gives a null icon.
QIcon cashbookIcon(const QString &name);
// The icon names the list registers, as its icon numbers 1 to 11.
QStringList cashbookIconNames();

// The list's date: day.month.two-digit year, a blank instead of a leading
// zero in the day (" 5.03.16"); blank for no date.
QString listDateText(qint32 day);

// LOC:KONTOTEKST of a summary row: the four master texts, each trimmed,
// joined by "-". A missing master row gives a blank text in its place.
QString joinAccountText(const QString &hovedbokkonto, const QString &koststed, const QString &prosjekt,
                        const QString &formaal);

// The fields the filters look at: every text field of a posting (year,
// account parts, budget item, client number, payment type, text, cash
// account parts, VAT code, attachment name, registering user), and every
// text field of a summary row.
QVector<int> postingFilterFields();
QVector<int> summaryFilterFields();

// The directory the Explorer button opens and its tip: the datasett's
// archive directory from rights level 4, else its document directory.
QString explorerDirectory(quint8 rights, const Record &datasett);
QString explorerTip(quint8 rights);

// What follows the entry form. The period's running balance and, after a
// delete, its renumbering are not among them: each save of the form wrote
// them with the posting (writePosting).
struct AfterFormSteps {
    bool reload = false;      // refill the list from the table (cancelled)
    bool newInsert = false;   // start the next insert at once, as "&Ny"
};
// request and response of the form; autoNyPost: GLO:AUTO_NY_POST.
AfterFormSteps afterForm(int request, int response, bool autoNyPost);
