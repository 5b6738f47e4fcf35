#pragma once
#include "tabledef.h"
#include <QHash>
#include <QString>

class SqlSession;

// Rows reserved for a form that has not saved them yet (an automatic number
// held until its posting is written or abandoned).
//
// Each reservation is registered in the database's table "Reservasjoner"
// (the reserved row's SQL table and identity, the station, the date and the
// time), written in the transaction that adds the row and removed in the
// one that saves or releases it, and the reserving connection holds a lock
// keyed by the registration's identity (SqlSession::takeLock). The
// database ends that lock with the connection, so a registration whose
// lock nobody holds was left behind by a station that ended; one whose
// lock is held belongs to a running form. What marks a reservation is the
// registration, never the row's values.
namespace Reservations {

enum class State {
    None,      // not reserved: a saved row
    Mine,      // reserved by this connection
    Running,   // reserved by a running form of another window or station
    Left,      // left behind by a station that ended
};

// The registration table and its definition.
QString tableName();
const TableDef &definition();

// This station's name in the registrations: the machine's host name.
QString station();

// Creates the registration table when it is missing (outside a
// transaction). False with the error on the current context.
bool ensureTable(SqlSession &s);

// Inside the caller's write transaction: registers row `rowId` of
// `sqlTable` as reserved by this station and takes this connection's lock
// on it. *lease: the registration, for release(). False with the error on
// the current context; a lock already taken is given back then.
bool hold(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *lease);

// Inside the caller's write transaction: removes the row's registration.
// *lease: the registration removed (0 when the row had none); its lock is
// given back by release() once the transaction has ended.
bool drop(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *lease);

// Gives back this connection's lock on a registration (0: nothing).
void release(SqlSession &s, qint64 lease);

// The state of one row's reservation. False with the error on the context
// when it cannot be told.
bool stateOf(SqlSession &s, const QString &sqlTable, qint64 rowId, State *state);

// The reserved rows of a table by identity with their states; a row not in
// the map is not reserved. False with the error on the context.
bool states(SqlSession &s, const QString &sqlTable, QHash<qint64, State> *out);

// Removes the reservations this station left behind: every registration
// of this station whose lock no connection holds, with its row (in one
// transaction each), except those a form of this process holds. Run at the
// station's start and when its connection comes back. Answers how many
// were removed, -1 when they could not be read.
int removeLeftBehind(SqlSession &s);

// removeLeftBehind, once after each time the session's connection was made
// again after it was lost; true when it ran.
bool afterReconnection(SqlSession &s);
}
