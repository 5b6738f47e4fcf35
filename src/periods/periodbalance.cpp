#include "periodbalance.h"
#include "data/dictionary.h"
#include "data/tablesql.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "platform/table/tableerror.h"
#include <vector>

bool readPeriodForWrite(Table &per, const QString &aar, int periodeNr, PeriodForWrite *out)
{
    *out = PeriodForWrite();
    const QString sql = per.sqlDialect().selectForUpdate(
        TableSql::col(per, PER::INNG_SALDO) + QStringLiteral(", ") + TableSql::col(per, PER::LOCK), TableSql::name(per),
        TableSql::col(per, PER::AAR) + QStringLiteral(" = ? AND ") + TableSql::col(per, PER::PERIODE) + QStringLiteral(" = ?"));
    return TableSql::select(per, sql, {QVariant(rightTrimmed(aar)), QVariant::fromValue<qint64>(periodeNr)},
                            [&](const QSqlQuery &q) {
                                if (out->found)
                                    return;
                                out->found = true;
                                out->incoming = Money::fromOre(per.numberValue(PER::INNG_SALDO, q.value(0)));
                                out->locked = per.numberValue(PER::LOCK, q.value(1)) != 0;
                            });
}

bool writePeriodBalance(Table &t, const QString &aar, int periode, Money inngaendeSaldo, qint64 fromNumber,
                        bool lockPostings)
{
    using namespace K_B;
    const QString T = TableSql::name(t);
    const QString cAar = TableSql::col(t, AAR), cPeriode = TableSql::col(t, PERIODE), cNr = TableSql::col(t, BILAGSNR),
                  cSaldo = TableSql::col(t, SALDO), cId = TableSql::col(t, -1);
    const QString change = TableSql::col(t, DEBET_KASSE) + QStringLiteral(" - ") + TableSql::col(t, KREDIT_KASSE);
    const QString inPeriod = QStringLiteral(" WHERE ") + cAar + QStringLiteral(" = ? AND ") + cPeriode + QStringLiteral(" = ? AND ") + cNr;
    // The voucher order of the list: the period's unique key.
    const QString order = cNr + QLatin1Char(',') + TableSql::col(t, HOVEDBOKKONTO) + QLatin1Char(',')
        + TableSql::col(t, KOSTSTED) + QLatin1Char(',') + TableSql::col(t, PROSJEKT) + QLatin1Char(',')
        + TableSql::col(t, FORMAAL);
    Record incoming(&t.def());
    incoming.setMoney(SALDO, inngaendeSaldo);
    const QVariant vAar(rightTrimmed(aar)), vPeriode(QVariant::fromValue<qint64>(periode)), vFrom(QVariant::fromValue(fromNumber));
    const QString cLock = TableSql::col(t, LOCK);
    const QString setLock = lockPostings ? QStringLiteral(", ") + cLock + QStringLiteral(" = 1") : QString();
    const QString changed = QLatin1Char('.') + cSaldo + QStringLiteral(" <> x.s")
        + (lockPostings ? QStringLiteral(" OR ") + T + QLatin1Char('.') + cLock + QStringLiteral(" <> 1") : QString());
    const QString sql = QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + cSaldo + QStringLiteral(" = x.s") + setLock
        + QStringLiteral(" FROM (SELECT ")
        + cId + QStringLiteral(" AS id, CAST(? AS NUMERIC(11,2)) + (SELECT COALESCE(SUM(") + change + QStringLiteral("), 0) FROM ")
        + T + inPeriod + QStringLiteral(" < ?) + SUM(") + change + QStringLiteral(") OVER (ORDER BY ") + order
        + QStringLiteral(" ROWS UNBOUNDED PRECEDING) AS s FROM ") + T + inPeriod + QStringLiteral(" >= ?) x WHERE ") + T
        + QLatin1Char('.') + cId + QStringLiteral(" = x.id AND (") + T + changed + QLatin1Char(')');
    const bool ok = TableSql::exec(t, sql, {t.bindValue(SALDO, incoming), vAar, vPeriode, vFrom, vAar, vPeriode, vFrom});
    t.forgetReadAhead();
    return ok;
}

bool BeregnPeriodesaldo(const QString &aar, int periode, Money inngaendeSaldo, qint64 fromNumber)
{
    FileManager &kassebok = fm(TableId::Kassebok);
    if (kassebok.useFile() != Level::Benign)
        return false;
    Table &t = kassebok.table();
    // The buffer and the current row are given back however this ends.
    RecordBufferGuard keep(t, RecordBufferGuard::KeepRow);
    QString failure;
    {
        TransactionGuard tx(*t.session());
        if (!tx.begun() || !writePeriodBalance(t, aar, periode, inngaendeSaldo, fromNumber) || !tx.commit())
            failure = ThreadContext::current().errorText();
    }   // rolled back here unless committed
    keep.restore();
    if (!failure.isEmpty()) {
        Dialogs::instance().message(QStringLiteral("Saldo for perioden ble ikke beregnet!|Feil: ") + failure);
        return false;
    }
    return true;
}
