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
// lock nobody holds was left behind by a station that ended, or belongs to
// a form whose connection broke and is not back yet; one whose lock is
// held belongs to a running form. What marks a reservation is the
// registration, never the row's values.
//
// A registration names the process that holds it (station()). Only a
// process that takes the registration's lock itself, and finds the
// registration still there inside its own write transaction, removes a
// reservation; the clean-up of left reservations does so only for
// processes of its own machine that have ended.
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

// This process's name in the registrations: the machine's host name (a
// long one shortened, with a hash of it), a space, and the process's id and
// start time ("kasse1 4711/123456"). Registrations written by earlier
// versions hold the host name alone.
QString station();

// What a registration's STASJON tells about its holder, seen from this
// process.
enum class Holder {
    ThisProcess,     // this process
    Ended,           // a process of this machine that no longer runs
    Running,         // a process of this machine that runs (or may)
    ThisMachine,     // a station of this machine of an earlier version: only its lock tells
    OtherMachine,    // another machine
};
Holder holderOf(const QString &stationText);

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

// What became of taking over a reservation left behind to remove it.
enum class Takeover {
    Removed,   // its registration is deleted, and its lock is this connection's
    InUse,     // a form holds its lock (of another connection, or of this process)
    Gone,      // it has no registration now: its form saved or released it meanwhile
    Failed,    // the error is on the current context
};

// Inside the caller's write transaction: takes over the reservation of row
// `rowId` of `sqlTable` to remove it, as removeLeftBehind does: takes the
// registration's lock (a try; not obtained: in use) and deletes the
// registration whose lock it took. The caller deletes the row only on
// Removed. *lease: the lock taken (0 none), given back with release()
// once the transaction has ended, committed or not.
Takeover takeOver(SqlSession &s, const QString &sqlTable, qint64 rowId, qint64 *lease);

// Removes the reservations left behind on this machine: those of its
// processes that have ended, those of this process that no form of it
// holds, and those of stations of earlier versions on it. Each one only
// when this connection gets its lock (nobody else holds it); then, in one
// write transaction, the registration is deleted first and the reserved
// row only when that deleted it (a save meanwhile removed it, and its
// posting stays). Run at the station's start and when its connection
// comes back. Answers how many were removed, -1 when they could not be
// read.
int removeLeftBehind(SqlSession &s);

// For tests: with false, the clean-up of this process takes every
// registration of this machine for one whose holder may have ended, as it
// does for those of earlier versions, so that only the lock and the
// transaction keep a running form's reservation.
void setTrustProcessIdentity(bool trust);

// removeLeftBehind, once after each time the session's connection was made
// again after it was lost; true when it ran.
bool afterReconnection(SqlSession &s);
}
