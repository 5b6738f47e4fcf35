#include "tablesql.h"
#include "platform/table/tableerror.h"
#include "platform/threadcontext.h"

namespace TableSql {
namespace {
// The session of an open table; null with FileNotOpen on the context
// when the table is not open.
SqlSession *openSession(Table &t)
{
    SqlSession *s = t.session();
    if (!s || !t.isOpen()) {
        ThreadContext::current().setError(TableError::FileNotOpen,
                                          TableError::text(TableError::FileNotOpen) + QStringLiteral(": ") + t.def().name);
        return nullptr;
    }
    return s;
}

QSqlQuery *run(Table &t, const QString &sql, const QVariantList &binds)
{
    SqlSession *s = openSession(t);
    return s ? s->execute(sql, binds) : nullptr;
}
}

QString name(Table &t) { return t.sqlDialect().quote(t.nameInUse()); }

QString col(Table &t, int field) { return t.qcol(field); }

bool exec(Table &t, const QString &sql, const QVariantList &binds, int *affected)
{
    QSqlQuery *q = run(t, sql, binds);
    if (!q)
        return false;
    if (affected)
        *affected = q->numRowsAffected();
    q->finish();
    ThreadContext::current().clearError();
    return true;
}

bool select(Table &t, const QString &sql, const QVariantList &binds,
            const std::function<void(const QSqlQuery &)> &take)
{
    QSqlQuery *q = run(t, sql, binds);
    if (!q)
        return false;
    while (q->next())
        take(*q);
    if (!SqlSession::finishRead(*q))
        return false;
    ThreadContext::current().clearError();
    return true;
}

bool readRows(Table &t, const QString &sql, const QVariantList &binds,
              const std::function<void(const QVariant *row)> &take)
{
    SqlSession *s = openSession(t);
    if (!s || !s->readRows(sql, binds, take))
        return false;
    ThreadContext::current().clearError();
    return true;
}

bool readColumns(Table &t, const QStringList &columns, const QString &rest, const QVariantList &binds,
                 const std::function<void(const QVariant *row)> &take)
{
    SqlSession *s = openSession(t);
    if (!s || !s->readColumns(columns, rest, binds, take))
        return false;
    ThreadContext::current().clearError();
    return true;
}

QVariant value(Table &t, const QString &sql, const QVariantList &binds, bool *ok)
{
    QVariant v;
    bool first = true;
    const bool ran = select(t, sql, binds, [&](const QSqlQuery &q) {
        if (first)
            v = q.value(0);
        first = false;
    });
    if (ok)
        *ok = ran;
    return v;
}
}
