#pragma once
#include <QString>
#include <QStringList>

// The printers of this machine and the jobs sent to them, through the print
// system's own commands ("lpstat" to list the queues, "lp" to submit a
// file). Each command runs with a time limit while the windows keep
// repainting (user input waits), so a print server that accepts
// connections but never answers costs seconds, not minutes, and a queue
// that refuses a job is told apart from one that took it.
namespace PrintQueue {

struct Printers {
    QStringList names;
    QString defaultName;   // blank: no default printer
    bool answered = true;  // false: the print system did not answer in time or could not be asked
};

// The queues and the default queue, as the print system knows them now.
Printers printers();

// The printer a stored name stands for: the name itself when such a printer
// exists; otherwise the default printer, with the message that says so.
struct PrinterChoice {
    QString name;      // blank: no printer at all
    QString message;   // blank: nothing to tell
};
PrinterChoice choosePrinter(const QString &stored, const QStringList &available, const QString &defaultPrinter);
PrinterChoice choosePrinter(const QString &stored);

// Sends a file (a PDF) to a printer with the given copies and job name.
// Blank when the print system accepted the job; otherwise the reason, in
// Norwegian, for the user.
QString submit(const QString &file, const QString &printer, int copies, const QString &jobName);

// Time limits in milliseconds for a look-up and a submission; tests shorten
// them.
void setTimeLimits(int lookupMs, int submitMs);

}
