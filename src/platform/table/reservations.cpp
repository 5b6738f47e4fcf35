#include "reservations.h"
#include "../daydate.h"
#include "../threadcontext.h"
#include "guards.h"
#include "schema.h"
#include "sqlsession.h"
#include "tableerror.h"
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTime>
#include <QVector>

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

// Which database a session is on, as far as this process tells them apart.
QString databaseOf(const SqlSession &s)
{
    return s.settings().ownerText() + QLatin1Char('|') + QFileInfo(s.settings().sqliteFile()).absoluteFilePath();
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

QString station() { return QSysInfo::machineHostName().left(definition().fields[STASJON].width); }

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

int removeLeftBehind(SqlSession &s)
{
    bool found = false;
    if (!exists(s, &found))
        return -1;
    if (!found)
        return 0;
    QSqlQuery *q = s.execute(QStringLiteral("SELECT ") + idCol(s) + QLatin1Char(',') + col(s, TABELL)
                                 + QLatin1Char(',') + col(s, RAD) + QStringLiteral(" FROM ") + table(s)
                                 + QStringLiteral(" WHERE ") + col(s, STASJON) + QStringLiteral(" = ?"),
                             {station()});
    if (!q)
        return -1;
    struct Left {
        qint64 lease;
        QString table;
        qint64 row;
    };
    QVector<Left> mine;
    QVector<qint64> leases;
    while (q->next()) {
        mine.push_back({q->value(0).toLongLong(), q->value(1).toString().trimmed(), q->value(2).toLongLong()});
        leases << mine.back().lease;
    }
    q->finish();
    QSet<qint64> left;
    if (!unheld(s, leases, &left))
        return -1;
    const QSet<qint64> here = heldHere().value(databaseOf(s));
    int removed = 0;
    for (const Left &l : mine) {
        if (!left.contains(l.lease) || here.contains(l.lease) || s.holdsLock(l.lease))
            continue;
        TransactionGuard tx(s);
        if (!tx.begun())
            break;
        bool ok = true;
        if (isSafeTableName(l.table)) {
            const QString quoted = s.sqlDialect().quote(l.table);
            const QString lock = s.sqlDialect().lockTable(quoted);
            bool there = false;
            ok = s.askCatalogue([&](QSqlDatabase &db, QString *error) {
                return s.sqlDialect().tableExists(db, l.table, &there, error);
            });
            if (ok && there)
                ok = (lock.isEmpty() || s.execute(lock, {}))
                    && s.execute(QStringLiteral("DELETE FROM ") + quoted + QStringLiteral(" WHERE ") + idCol(s)
                                     + QStringLiteral(" = ?"),
                                 {QVariant::fromValue(l.row)});
        }
        ok = ok
            && s.execute(QStringLiteral("DELETE FROM ") + table(s) + QStringLiteral(" WHERE ") + idCol(s)
                             + QStringLiteral(" = ?"),
                         {QVariant::fromValue(l.lease)})
            && tx.commit();
        if (ok)
            ++removed;
    }
    ThreadContext::current().clearError();
    return removed;
}

bool afterReconnection(SqlSession &s)
{
    if (!s.takeReconnected())
        return false;
    removeLeftBehind(s);
    return true;
}
}
