#include "reservations.h"
#include "../daydate.h"
#include "../threadcontext.h"
#include "guards.h"
#include "schema.h"
#include "sqlsession.h"
#include "tableerror.h"
#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTime>
#include <QVector>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

namespace Reservations {
namespace {
enum Field { TABELL, RAD, STASJON, DATO, KLOKKE };

TableDef makeDefinition()
{
    TableDef d;
    d.name = QStringLiteral("Reservasjoner");
    d.prefix = QStringLiteral("RES");
    d.fields = {
        {QStringLiteral("RES:TABELL"), QStringLiteral("TABELL"), FieldType::PString, 60},
        {QStringLiteral("RES:RAD"), QStringLiteral("RAD"), FieldType::Long, 4},
        {QStringLiteral("RES:STASJON"), QStringLiteral("STASJON"), FieldType::PString, 60},
        {QStringLiteral("RES:DATO"), QStringLiteral("DATO"), FieldType::Date, 4},
        {QStringLiteral("RES:KLOKKE"), QStringLiteral("KLOKKE"), FieldType::Time, 4},
    };
    KeyDef key;
    key.label = QStringLiteral("RES:RESERVASJON_KEY");
    key.sqlName = QStringLiteral("Reservasjoner_Key1");
    key.description = QStringLiteral("Tabell og rad");
    key.fields = {TABELL, RAD};
    key.primary = true;
    d.keys = {key};
    return d;
}

// Which database a session is on, as far as this process tells them apart
// (every path to one SQLite file is one database).
QString databaseOf(const SqlSession &s)
{
    return s.sqlDialect().lockScope(s.settings().ownerText(), s.settings().sqliteFile());
}

// The databases whose registration table is known to exist.
QSet<QString> &madeIn()
{
    static QSet<QString> known;
    return known;
}

// The registrations a form of this process holds, per database: kept from
// this station's own clean-up even while their connection is away.
QHash<QString, QSet<qint64>> &heldHere()
{
    static QHash<QString, QSet<qint64>> held;
    return held;
}

QString col(const SqlSession &s, int field) { return s.sqlDialect().quote(definition().fields[field].column); }
QString idCol(const SqlSession &s) { return s.sqlDialect().quote(QStringLiteral("ID")); }
QString table(const SqlSession &s) { return s.sqlDialect().quote(tableName()); }

// The condition that picks the registration of one row.
QString whereRow(const SqlSession &s)
{
    return QStringLiteral(" WHERE ") + col(s, TABELL) + QStringLiteral(" = ? AND ") + col(s, RAD)
        + QStringLiteral(" = ?");
}

// The identity of the registration of a row, 0 when it has none; false
// with the error on the context when that cannot be read.
bool registrationOf(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *id)
{
    *id = 0;
    QSqlQuery *q = s.execute(QStringLiteral("SELECT ") + idCol(s) + QStringLiteral(" FROM ") + table(s) + whereRow(s),
                             {sqlTable, QVariant::fromValue(rowId)});
    if (!q)
        return false;
    if (q->next())
        *id = q->value(0).toLongLong();
    q->finish();
    return true;
}

// Whether the registration table exists; false with the error on the
// context when that cannot be asked.
bool exists(SqlSession &s, bool *found)
{
    *found = false;
    if (!s.ensureOpen())
        return false;
    if (madeIn().contains(databaseOf(s))) {
        *found = true;
        return true;
    }
    const bool asked = s.askCatalogue([&](QSqlDatabase &db, QString *error) {
        return s.sqlDialect().tableExists(db, tableName(), found, error);
    });
    if (asked && *found)
        madeIn().insert(databaseOf(s));
    return asked;
}

// The registrations whose lock nobody holds, of those given.
bool unheld(SqlSession &s, const QVector<qint64> &leases, QSet<qint64> *out)
{
    QSet<qint64> held;
    if (!s.heldLocks(leases, &held))
        return false;
    for (qint64 l : leases)
        if (!held.contains(l))
            out->insert(l);
    return true;
}
}

QString tableName() { return definition().name; }

const TableDef &definition()
{
    static const TableDef def = makeDefinition();
    return def;
}

namespace {
// The longest host name a registration holds as it is; a longer one is
// shortened and told apart by a hash of the whole name, so that the
// process's id and start time always fit in STASJON.
constexpr int HostWidth = 28;

bool &trustIdentity()
{
    static bool trust = true;
    return trust;
}

// The host name as registrations of earlier versions hold it.
QString hostAlone() { return QSysInfo::machineHostName().left(definition().fields[STASJON].width); }

// The host name as this version's registrations begin.
QString hostPart()
{
    const QString host = QSysInfo::machineHostName();
    if (host.size() <= HostWidth)
        return host;
    const QByteArray hash = QCryptographicHash::hash(host.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return host.left(HostWidth - 9) + QLatin1Char('~') + QString::fromLatin1(hash);
}

// When process `pid` started, in clock ticks since the machine started
// (the 22nd field of /proc/<pid>/stat); false when that cannot be read.
bool startOf(qint64 pid, quint64 *ticks)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    // (the second field, the program's name in brackets, may hold spaces)
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return false;
    bool ok = false;
    *ticks = fields[19].toULongLong(&ok);
    return ok;
}

struct Process {
    qint64 pid = 0;
    quint64 started = 0;
};

Process thisProcess()
{
    static Process me;
    const qint64 pid = qint64(::getpid());
    if (me.pid != pid) {
        me.pid = pid;
        if (!startOf(pid, &me.started))
            me.started = 0;
    }
    return me;
}

// Whether a process of this machine has ended: no process has its id, or
// the one that has started at another time. One that cannot be seen (a
// /proc that hides other users' processes) counts as running.
bool hasEnded(const Process &p)
{
    if (p.pid <= 0)
        return false;
    if (::kill(pid_t(p.pid), 0) != 0 && errno == ESRCH)
        return true;
    quint64 started = 0;
    return startOf(p.pid, &started) && started != p.started;
}
}

QString station()
{
    const Process me = thisProcess();
    return hostPart() + QStringLiteral(" %1/%2").arg(me.pid).arg(me.started);
}

Holder holderOf(const QString &stationText)
{
    const QString text = stationText.trimmed();
    const int space = text.lastIndexOf(QLatin1Char(' '));
    // (the host name alone: a registration of an earlier version)
    if (text.compare(hostAlone(), Qt::CaseInsensitive) == 0)
        return Holder::ThisMachine;
    if (space < 0)
        return Holder::OtherMachine;
    if (text.left(space).compare(hostPart(), Qt::CaseInsensitive) != 0)
        return Holder::OtherMachine;
    const QStringList parts = text.mid(space + 1).split(QLatin1Char('/'));
    Process p;
    bool pidOk = false, startOk = false;
    if (parts.size() == 2) {
        p.pid = parts[0].toLongLong(&pidOk);
        p.started = parts[1].toULongLong(&startOk);
    }
    if (!pidOk || !startOk)
        return Holder::OtherMachine;   // not written by this program: never ours to remove
    const Process me = thisProcess();
    if (p.pid == me.pid && p.started == me.started)
        return Holder::ThisProcess;
    return hasEnded(p) ? Holder::Ended : Holder::Running;
}

void setTrustProcessIdentity(bool trust) { trustIdentity() = trust; }

bool ensureTable(SqlSession &s)
{
    // What the daily login cannot mend says what the administrator must run.
    const QString upgrade = QStringLiteral(", som ADMIN.md sier om en ny versjon");
    bool found = false;
    if (!exists(s, &found))
        return false;
    if (!found) {
        const bool made = s.askCatalogue([&](QSqlDatabase &db, QString *error) {
            return Schema::createTable(db, s.sqlDialect(), definition(), tableName(), error);
        });
        if (!made) {
            ThreadContext &ctx = ThreadContext::current();
            if (ctx.errorCode() == TableError::DriverError)
                ctx.setError(ctx.errorCode(),
                             QStringLiteral("Tabellen Reservasjoner mangler i regionens database, og denne "
                                            "påloggingen kan ikke opprette den.|Administratoren må kjøre "
                                            "tabellopprettingen (vindrakel Funksjon=Felles) som databasens eier "
                                            "og gi rettighetene til tabellene på nytt")
                                 + upgrade + QStringLiteral(".|Databasen svarte: ") + ctx.errorText());
            return false;
        }
        madeIn().insert(databaseOf(s));
    }
    // A table another login made and never granted (a region upgraded
    // without the grants) would fail at the first registration with the
    // database's words only: asked once per database.
    static QSet<QString> writable;
    if (writable.contains(databaseOf(s)))
        return true;
    bool mayWrite = true;
    if (!s.askCatalogue([&](QSqlDatabase &db, QString *) {
            mayWrite = s.sqlDialect().mayWrite(db, tableName());
            return true;
        }))
        return false;
    if (!mayWrite) {
        ThreadContext::current().setError(
            TableError::AccessDenied,
            QStringLiteral("Denne påloggingen har ikke rett til å skrive i tabellen Reservasjoner.|Administratoren "
                           "må gi rettighetene til tabellene på nytt som databasens eier")
                + upgrade);
        return false;
    }
    writable.insert(databaseOf(s));
    return true;
}

bool hold(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *lease)
{
    *lease = 0;
    const QVariant vTable(sqlTable), vRow(QVariant::fromValue(rowId));
    // A registration of a row that was removed with its period (the
    // identity is new, so any registration of it is stale).
    if (!s.execute(QStringLiteral("DELETE FROM ") + table(s) + whereRow(s), {vTable, vRow}))
        return false;
    const QString insert = QStringLiteral("INSERT INTO ") + table(s) + QStringLiteral(" (") + col(s, TABELL)
        + QLatin1Char(',') + col(s, RAD) + QLatin1Char(',') + col(s, STASJON) + QLatin1Char(',') + col(s, DATO)
        + QLatin1Char(',') + col(s, KLOKKE) + QStringLiteral(") VALUES (?,?,?,?,?)");
    if (!s.execute(insert, {vTable, vRow, station(), QVariant::fromValue<qint64>(DayDate::today()),
                            QVariant::fromValue<qint64>(DayDate::fromTime(QTime::currentTime()))}))
        return false;
    qint64 id = 0;
    if (!registrationOf(s, sqlTable, rowId, &id))
        return false;
    if (!id) {
        ThreadContext::current().setError(TableError::RecordNotFound, TableError::text(TableError::RecordNotFound));
        return false;
    }
    if (!s.takeLock(id))
        return false;
    *lease = id;
    heldHere()[databaseOf(s)].insert(id);
    return true;
}

bool drop(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *lease)
{
    *lease = 0;
    bool found = false;
    if (!exists(s, &found))
        return false;
    if (!found)
        return true;
    qint64 id = 0;
    if (!registrationOf(s, sqlTable, rowId, &id))
        return false;
    if (!id)
        return true;
    if (!s.execute(QStringLiteral("DELETE FROM ") + table(s) + QStringLiteral(" WHERE ") + idCol(s)
                       + QStringLiteral(" = ?"),
                   {QVariant::fromValue(id)}))
        return false;
    *lease = id;
    return true;
}

void release(SqlSession &s, qint64 lease)
{
    if (!lease)
        return;
    s.giveLock(lease);
    auto it = heldHere().find(databaseOf(s));
    if (it != heldHere().end())
        it->remove(lease);
}

bool stateOf(SqlSession &s, const QString &sqlTable, qint64 rowId, State *state)
{
    *state = State::None;
    bool found = false;
    if (!exists(s, &found))
        return false;
    if (!found || !rowId)
        return true;
    qint64 lease = 0;
    if (!registrationOf(s, sqlTable, rowId, &lease))
        return false;
    if (!lease)
        return true;
    QSet<qint64> held;
    if (!s.heldLocks({lease}, &held))
        return false;
    if (s.holdsLock(lease))
        *state = State::Mine;
    else
        *state = held.contains(lease) || heldHere().value(databaseOf(s)).contains(lease) ? State::Running : State::Left;
    return true;
}

bool states(SqlSession &s, const QString &sqlTable, QHash<qint64, State> *out)
{
    out->clear();
    bool found = false;
    if (!exists(s, &found))
        return false;
    if (!found)
        return true;
    QSqlQuery *q = s.execute(QStringLiteral("SELECT ") + col(s, RAD) + QLatin1Char(',') + idCol(s)
                                 + QStringLiteral(" FROM ") + table(s) + QStringLiteral(" WHERE ") + col(s, TABELL)
                                 + QStringLiteral(" = ?"),
                             {sqlTable});
    if (!q)
        return false;
    QHash<qint64, qint64> leaseOf;
    QVector<qint64> leases;
    while (q->next()) {
        leaseOf.insert(q->value(0).toLongLong(), q->value(1).toLongLong());
        leases << q->value(1).toLongLong();
    }
    q->finish();
    QSet<qint64> left;
    if (!unheld(s, leases, &left))
        return false;
    const QSet<qint64> here = heldHere().value(databaseOf(s));
    for (auto it = leaseOf.cbegin(); it != leaseOf.cend(); ++it) {
        State st = State::Running;
        if (s.holdsLock(it.value()))
            st = State::Mine;
        else if (left.contains(it.value()) && !here.contains(it.value()))
            st = State::Left;
        out->insert(it.key(), st);
    }
    return true;
}

namespace {
struct Registration {
    qint64 lease;
    QString table;
    qint64 row;
    QString station;
};

// Takes a registration's lock to remove the registration: 1 taken, 0 in
// use (another connection holds it), -1 when the connection is lost.
int claim(SqlSession &s, qint64 lease)
{
    if (s.takeLock(lease))
        return 1;
    return s.connectionLost() ? -1 : 0;
}

// Inside the caller's write transaction, with its lock claimed: deletes
// registration `lease` of the row (and only while `station` holds it,
// when given). How many were deleted: 1, or 0 when its form saved or
// released it meanwhile; -1 when the statement failed.
int deleteClaimed(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 lease, const QString &station)
{
    QString sql = QStringLiteral("DELETE FROM ") + table(s) + whereRow(s) + QStringLiteral(" AND ") + idCol(s)
        + QStringLiteral(" = ?");
    QVariantList binds{sqlTable, QVariant::fromValue(rowId), QVariant::fromValue(lease)};
    if (!station.isEmpty()) {
        sql += QStringLiteral(" AND ") + col(s, STASJON) + QStringLiteral(" = ?");
        binds << station;
    }
    QSqlQuery *q = s.execute(sql, binds);
    if (!q)
        return -1;
    const int gone = q->numRowsAffected();
    q->finish();
    return gone;
}

// Removes one registration whose lock this connection holds, and its row
// when the registration was still there, in one write transaction: 1
// removed, 0 not (removed meanwhile, or a statement failed), -1 when no
// transaction could be begun.
int removeOne(SqlSession &s, const Registration &r)
{
    TransactionGuard tx(s);
    if (!tx.begun())
        return -1;
    // The reserved row's table, locked against writers first, in the order
    // a save takes its locks (the table, then the registration).
    QString quoted;
    if (isSafeTableName(r.table)) {
        bool there = false;
        if (!s.askCatalogue([&](QSqlDatabase &db, QString *error) {
                return s.sqlDialect().tableExists(db, r.table, &there, error);
            }))
            return 0;
        if (there) {
            quoted = s.sqlDialect().quote(r.table);
            const QString lock = s.sqlDialect().lockTable(quoted);
            if (!lock.isEmpty() && !s.execute(lock, {}))
                return 0;
        }
    }
    // Not there any more: its form saved it (the row is a posting now) or
    // released it meanwhile.
    if (deleteClaimed(s, r.table, r.row, r.lease, r.station) != 1)
        return 0;
    if (!quoted.isEmpty()
        && !s.execute(QStringLiteral("DELETE FROM ") + quoted + QStringLiteral(" WHERE ") + idCol(s)
                          + QStringLiteral(" = ?"),
                      {QVariant::fromValue(r.row)}))
        return 0;
    return tx.commit() ? 1 : 0;
}
}

Takeover takeOver(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *lease)
{
    *lease = 0;
    bool found = false;
    if (!exists(s, &found))
        return Takeover::Failed;
    qint64 id = 0;
    if (found && !registrationOf(s, sqlTable, rowId, &id))
        return Takeover::Failed;
    if (!id)
        return Takeover::Gone;
    // a form of this process holds it (its connection may be away)
    if (s.holdsLock(id) || heldHere().value(databaseOf(s)).contains(id))
        return Takeover::InUse;
    switch (claim(s, id)) {
    case 0:
        ThreadContext::current().clearError();
        return Takeover::InUse;
    case -1:
        return Takeover::Failed;
    default:
        break;
    }
    *lease = id;
    switch (deleteClaimed(s, sqlTable, rowId, id, QString())) {
    case 1: return Takeover::Removed;
    case -1: return Takeover::Failed;
    default: return Takeover::Gone;
    }
}

int removeLeftBehind(SqlSession &s)
{
    bool found = false;
    if (!exists(s, &found))
        return -1;
    if (!found)
        return 0;
    QSqlQuery *q = s.execute(QStringLiteral("SELECT ") + idCol(s) + QLatin1Char(',') + col(s, TABELL)
                                 + QLatin1Char(',') + col(s, RAD) + QLatin1Char(',') + col(s, STASJON)
                                 + QStringLiteral(" FROM ") + table(s),
                             {});
    if (!q)
        return -1;
    QVector<Registration> all;
    while (q->next())
        all.push_back({q->value(0).toLongLong(), q->value(1).toString().trimmed(), q->value(2).toLongLong(),
                       q->value(3).toString().trimmed()});
    q->finish();
    const QSet<qint64> here = heldHere().value(databaseOf(s));
    int removed = 0;
    for (const Registration &r : all) {
        // a form of this process holds it (its connection may be away)
        if (here.contains(r.lease) || s.holdsLock(r.lease))
            continue;
        const Holder holder = holderOf(r.station);
        const bool mayHaveEnded = holder == Holder::Ended || holder == Holder::ThisMachine
            || holder == Holder::ThisProcess || (holder == Holder::Running && !trustIdentity());
        if (!mayHaveEnded)
            continue;
        // Its lock, or it is in use.
        const int claimed = claim(s, r.lease);
        if (claimed < 0)
            break;
        if (claimed == 0)
            continue;
        const int one = removeOne(s, r);
        s.giveLock(r.lease);
        if (one < 0)
            break;
        removed += one;
    }
    ThreadContext::current().clearError();
    return removed;
}

bool afterReconnection(SqlSession &s)
{
    // (the connection took this session's own locks again as it was made,
    // before anything else ran on it: SqlSession::ensureOpen)
    if (!s.takeReconnected())
        return false;
    removeLeftBehind(s);
    return true;
}
}
