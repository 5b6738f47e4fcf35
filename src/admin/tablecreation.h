#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

class Record;

// Starting the table-creation program vindrakel from the windows: the
// datasett form ("Vindrakel.", Funksjon "Datasett") and the region form
// ("Opprett fellestabeller", Funksjon "Felles").
//
// The program lies beside our own executable. It gets its named arguments
// as an argument list (never through a shell), each value in double quotes
// with its trailing spaces cut; the region's database password never goes
// on the command line (it would show in the process list): the argument is
// Passord="-" and the password is written to the program's standard input.
// The window waits until the program ends; when it fails, the window shows
// why (the program's own message from its standard error) and its exit
// status, and when it succeeds, what it did (its closing line "Ferdig: N
// tabeller opprettet, M fantes fra før").
namespace TableCreation {

struct Arguments {
    QString funksjon;    // "Datasett" or "Felles"
    QString datasett;    // DAT:DATASETT (blank for "Felles" before a datasett is chosen)
    QString server;      // INN:SERVERNAVN
    QString database;    // INN:DATABASENAVN
    QString bruker;      // INN:BRUKERNAVN
    QString passord;     // INN:PASSORD: standard input only
    quint8 rettighet = 0;
};

// The arguments from a region record, a datasett name and a rights level.
Arguments fromRegion(const QString &funksjon, const Record &innstillinger, const QString &datasett,
                     quint8 rettighet);

// The argument list the program is started with (the password is not in it).
QStringList argumentList(const Arguments &arguments);

// The program started: "vindrakel" beside the running executable, unless
// set otherwise (tests put a stand-in there; blank goes back).
QString program();
void setProgram(const QString &path);

// Starts the program in the current directory (where the region's SQLite
// file names are relative to), writes the password and a line end to its
// standard input and waits until it ends. The exit status, or -1 when it
// could not be started or did not end normally. When it failed, failure
// (if given) gets the text that says so: what went wrong, the exit status
// and what the program wrote to its standard error; blank after success.
// After success, result (if given) gets the program's closing line, the one
// that begins "Ferdig:" (blank when it wrote none). Nothing is shown.
int run(const Arguments &arguments, QString *failure = nullptr, QString *result = nullptr);

// run() from a window: a failure, or else the result, is shown in a message
// box with the caption.
int runShowingOutcome(const Arguments &arguments, const QString &caption);

}
