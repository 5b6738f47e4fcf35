#pragma once
#include "platform/table/table.h"
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>

// Statements of our own on an open table, for the batch routines that work
// on a whole period at once (renumbering, running balances, totals) in a
// few statements instead of a read and a write per row. Every value is a
// bound parameter; the table and column names come from the table layer,
// quoted. A failure leaves the driver's text on the current context
// (DriverError) and never shows a message.
namespace TableSql {
// The table's name as it goes into SQL text.
QString name(Table &t);
// A column's name; -1 the row identity.
QString col(Table &t, int field);

// Runs a statement; affected gets the number of rows it changed.
bool exec(Table &t, const QString &sql, const QVariantList &binds, int *affected = nullptr);
// Runs a query and hands each row to take.
bool select(Table &t, const QString &sql, const QVariantList &binds,
            const std::function<void(const QSqlQuery &)> &take);
// A query over many rows read as fast as the connection allows
// (SqlSession::readRows): each row's values, one per column, to take.
bool readRows(Table &t, const QString &sql, const QVariantList &binds,
              const std::function<void(const QVariant *row)> &take);
// "SELECT <columns> <rest>" read the same way (SqlSession::readColumns).
bool readColumns(Table &t, const QStringList &columns, const QString &rest, const QVariantList &binds,
                 const std::function<void(const QVariant *row)> &take);
// The first column of the first row of a query; a null value when there is
// no row or the database answered NULL. ok tells whether the query ran.
QVariant value(Table &t, const QString &sql, const QVariantList &binds, bool *ok);
}
