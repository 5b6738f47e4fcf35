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
// The window waits until the program ends and shows nothing afterwards.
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
// could not be started or did not end normally. Nothing is shown or logged.
int run(const Arguments &arguments);

}
