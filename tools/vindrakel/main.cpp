// vindrakel: creates the SQL tables of a region database.
//
//   vindrakel Funksjon=Felles   Server=... Database=... Bruker=... [Passord=-] Rettighet=5
//   vindrakel Funksjon=Datasett Datasett=<navn> Server=... Database=... Bruker=... Rettighet=4
//
// Arguments are Name=Value, names without regard to case, a value may be
// written in double quotes. Funksjon=Felles creates the six tables all
// datasett of a region share; Funksjon=Datasett the seven tables of the named
// datasett, under names built from its prefix (DATAFILE of its row in the
// Datasett table). Only missing tables and indexes are created; nothing is
// ever dropped or altered, so running it again is harmless.
//
// The password is read from standard input (one line, not echoed on a
// terminal); Passord may only be "-" or left out, a password given on the
// command line is refused (exit 2) since it would show in the process list. Rettighet is the caller's rights level: the shared tables need level
// 5, a datasett's tables level 4, the same levels at which the program offers
// the two functions.
//
// Exit status: 0 done, 2 bad arguments or too low a rights level, 1 any other
// failure (connection, unknown datasett, bad prefix, database error). The
// reason is written to standard error.

#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/table/reservations.h"
#include "platform/table/schema.h"
#include "platform/table/sqlsession.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const QStringList ArgumentNames = {
    QStringLiteral("Funksjon"), QStringLiteral("Datasett"), QStringLiteral("Server"),   QStringLiteral("Database"),
    QStringLiteral("Bruker"),   QStringLiteral("Passord"),  QStringLiteral("Rettighet"),
};

void write(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// The reason for a failure, as one line (database messages may span several).
int fail(int status, const QString &message)
{
    QStringList parts;
    for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            parts << line.trimmed();
    write(stderr, QStringLiteral("vindrakel: ") + parts.join(QLatin1Char(' ')));
    return status;
}

// Qt's own diagnostics (the SQL driver's warnings) would repeat the reason
// in other words; only our one-line message goes to standard error.
QtMessageHandler qtHandler = nullptr;

void quietQt(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && qtHandler)
        qtHandler(type, context, message);
}

// A value as it may be shown in a message: control characters written as
// \xNN so a message stays one readable line.
QString shown(const QString &value)
{
    QString out;
    for (QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString rightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

// Name=Value arguments into a map by canonical name. Every argument must
// have a known name and appear once.
bool parseArguments(const QStringList &args, QHash<QString, QString> *out, QString *error)
{
    for (const QString &arg : args) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("Ugyldig argument %1: ventet Navn=verdi").arg(shown(arg));
            return false;
        }
        const QString given = arg.left(eq).trimmed();
        QString name;
        for (const QString &known : ArgumentNames)
            if (known.compare(given, Qt::CaseInsensitive) == 0)
                name = known;
        if (name.isEmpty()) {
            *error = QStringLiteral("Ukjent argument %1. Kjente argumenter: %2")
                         .arg(shown(given), ArgumentNames.join(QStringLiteral(", ")));
            return false;
        }
        if (out->contains(name)) {
            *error = QStringLiteral("Argumentet %1 er gitt mer enn én gang").arg(name);
            return false;
        }
        QString value = arg.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        out->insert(name, value);
    }
    return true;
}

// One line from standard input; on a terminal without echo. End of input
// before any character gives an empty password.
QString readPassword()
{
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs("Passord: ", stderr);
        std::fflush(stderr);
    }
    QByteArray line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.append(char(c));
    if (line.endsWith('\r'))
        line.chop(1);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return QString::fromUtf8(line);
}

struct Job {
    enum class Kind { Felles, Datasett } kind;
    int neededLevel;
    QString what;   // for messages
};

std::optional<Job> jobFor(const QString &funksjon)
{
    if (funksjon.compare(QLatin1String("Felles"), Qt::CaseInsensitive) == 0)
        return Job{Job::Kind::Felles, 5, QStringLiteral("fellestabellene")};
    if (funksjon.compare(QLatin1String("Datasett"), Qt::CaseInsensitive) == 0)
        return Job{Job::Kind::Datasett, 4, QStringLiteral("tabellene til et datasett")};
    return std::nullopt;
}

// DAT:DATAFILE of the named datasett. False with a message when it cannot be
// read or the datasett does not exist.
bool readDatafile(QSqlDatabase &db, Dialect d, const QString &datasett, QString *datafile, QString *error)
{
    const TableDef &def = tableDef(TableId::Datasett);
    QString err;
    if (!Schema::tableExists(db, d, def.name, &err)) {
        *error = err.isEmpty() ? QStringLiteral("Tabellen %1 finnes ikke i databasen. Opprett fellestabellene "
                                                "først (Funksjon=Felles).")
                                     .arg(def.name)
                               : QStringLiteral("Kunne ikke lese tabellen %1: %2").arg(def.name, err);
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(quoteIdentifier(d, def.fields[DAT::DATAFILE].column), quoteIdentifier(d, def.name),
                                 quoteIdentifier(d, def.fields[DAT::DATASETT].column));
    if (!q.prepare(sql)) {
        *error = QStringLiteral("Kunne ikke lese tabellen %1: %2").arg(def.name, q.lastError().text());
        return false;
    }
    q.addBindValue(datasett);
    if (!q.exec()) {
        *error = QStringLiteral("Kunne ikke lese tabellen %1: %2").arg(def.name, q.lastError().text());
        return false;
    }
    if (!q.next()) {
        *error = QStringLiteral("Datasettet %1 finnes ikke i tabellen %2").arg(shown(datasett), def.name);
        return false;
    }
    *datafile = q.value(0).isNull() ? QString() : q.value(0).toString();
    return true;
}

int run(const QStringList &args)
{
    QHash<QString, QString> a;
    QString error;
    if (!parseArguments(args, &a, &error))
        return fail(ExitUsage, error);

    // A password on the command line would be visible to every user in the
    // process list: only "-" (read it from standard input) is accepted.
    if (a.contains(QStringLiteral("Passord")) && a.value(QStringLiteral("Passord")).trimmed() != QLatin1String("-"))
        return fail(ExitUsage, QStringLiteral("Passordet kan ikke gis på kommandolinjen, der det er synlig for alle "
                                              "brukere i prosesslisten. Oppgi Passord=- eller utelat Passord, og "
                                              "skriv passordet på standard inndata."));

    if (!a.contains(QStringLiteral("Funksjon")))
        return fail(ExitUsage, QStringLiteral("Funksjon mangler: oppgi Funksjon=Felles eller Funksjon=Datasett"));
    const auto job = jobFor(a.value(QStringLiteral("Funksjon")).trimmed());
    if (!job)
        return fail(ExitUsage, QStringLiteral("Ukjent funksjon %1: oppgi Funksjon=Felles eller Funksjon=Datasett")
                                   .arg(shown(a.value(QStringLiteral("Funksjon")))));

    const QString level = a.value(QStringLiteral("Rettighet")).trimmed();
    if (level.isEmpty())
        return fail(ExitUsage, QStringLiteral("Rettighet mangler: oppgi brukerens rettighetsnivå (0-5)"));
    if (level.size() != 1 || level[0] < QLatin1Char('0') || level[0] > QLatin1Char('5'))
        return fail(ExitUsage, QStringLiteral("Ugyldig Rettighet %1: ventet ett siffer fra 0 til 5").arg(shown(level)));
    if (level.toInt() < job->neededLevel)
        return fail(ExitUsage, QStringLiteral("Rettighetsnivå %1 gir ikke adgang til å opprette %2 (krever nivå %3)")
                                   .arg(level, job->what)
                                   .arg(job->neededLevel));

    const QString datasett = rightTrimmed(a.value(QStringLiteral("Datasett")));
    if (job->kind == Job::Kind::Datasett && datasett.trimmed().isEmpty())
        return fail(ExitUsage, QStringLiteral("Datasett mangler: oppgi navnet på datasettet med Datasett=navn"));

    ConnectionSettings settings;
    settings.server = a.value(QStringLiteral("Server"));
    settings.database = a.value(QStringLiteral("Database"));
    settings.user = a.value(QStringLiteral("Bruker"));
    settings.password = readPassword();
    settings.baseDirectory = QDir::currentPath();

    // A datasett's tables go into an existing region database: do not leave
    // an empty database file behind for a misspelt name.
    if (settings.kind() == ConnectionSettings::Kind::Sqlite && job->kind == Job::Kind::Datasett
        && !rightTrimmed(settings.database).isEmpty() && !QFileInfo::exists(settings.sqliteFile()))
        return fail(ExitFailure, QStringLiteral("Databasefilen %1 finnes ikke. Opprett fellestabellene først "
                                                "(Funksjon=Felles).")
                                     .arg(shown(settings.sqliteFile())));

    const QString connection = QStringLiteral("vindrakel");
    Dialect dialect = Dialect::Sqlite;
    if (!SqlSession::openConnection(settings, connection, &error, &dialect))
        return fail(ExitFailure, QStringLiteral("Kunne ikke koble til databasen %1 på %2: %3")
                                     .arg(shown(rightTrimmed(settings.database)),
                                          shown(rightTrimmed(settings.server).isEmpty() ? QStringLiteral("sqlite")
                                                                                        : rightTrimmed(settings.server)),
                                          error));

    int status = 0;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);

        QVector<QPair<const TableDef *, QString>> tables;
        if (job->kind == Job::Kind::Felles) {
            for (TableId id : {TableId::Datasett, TableId::Saksbehandler, TableId::Rettigheter,
                               TableId::Konto_Hovedbokkonto, TableId::Konto_Formaal, TableId::Kappost})
                tables.append({&tableDef(id), TableNames::nameFor(id, QString())});
            // the numbers the stations hold reserved (made on demand too)
            tables.append({&Reservations::definition(), Reservations::tableName()});
        } else {
            QString datafile;
            if (!readDatafile(db, dialect, datasett, &datafile, &error)) {
                status = fail(ExitFailure, error);
            } else {
                const QString prefix = TableNames::prefixOf(datafile);
                if (prefix.isEmpty()) {
                    status = fail(ExitFailure,
                                  QStringLiteral("Datasettet %1 har ikke noe prefiks for datatabeller; tabellene "
                                                 "opprettes ikke. Registrer prefikset først.")
                                      .arg(shown(datasett)));
                } else if (!TableNames::isUsablePrefix(datafile)) {
                    status = fail(ExitFailure,
                                  QStringLiteral("Ugyldig prefiks %1 for datasettet %2: bare bokstaver, sifre, \"_\" "
                                                 "og \"-\" er tillatt, høyst 20 tegn. Ingen tabeller er opprettet.")
                                      .arg(shown(prefix), shown(datasett)));
                } else {
                    for (TableId id : {TableId::Konto_Koststed, TableId::Konto_Prosjekt, TableId::Kassebok,
                                       TableId::Periode, TableId::Sammendrag, TableId::Standardposteringer,
                                       TableId::Telleliste})
                        tables.append({&tableDef(id), TableNames::nameFor(id, datafile)});
                }
            }
        }

        int created = 0;
        int existing = 0;
        for (const auto &[def, name] : tables) {
            if (status != 0)
                break;
            QString err;
            const bool existed = Schema::tableExists(db, dialect, name, &err);
            if (!err.isEmpty()) {
                status = fail(ExitFailure, QStringLiteral("Kunne ikke lese databasen: %1").arg(err));
                break;
            }
            if (!Schema::createTable(db, dialect, *def, name, &err)) {
                status = fail(ExitFailure, QStringLiteral("Kunne ikke opprette tabellen %1: %2").arg(name, err));
                break;
            }
            write(stdout, existed ? QStringLiteral("Tabellen %1 fantes fra før").arg(name)
                                  : QStringLiteral("Tabellen %1 er opprettet").arg(name));
            ++(existed ? existing : created);
        }
        if (status == 0)
            write(stdout, QStringLiteral("Ferdig: %1 tabeller opprettet, %2 fantes fra før").arg(created).arg(existing));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return status;
}
}

int main(int argc, char *argv[])
{
    qtHandler = qInstallMessageHandler(quietQt);
    QCoreApplication app(argc, argv);
    return run(app.arguments().mid(1));
}
