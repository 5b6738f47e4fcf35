#include "vouchers.h"
#include "attachments.h"
#include "app/waitcursor.h"
#include "data/dictionary.h"
#include "data/tablesql.h"
#include "platform/crashpoint.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/table/record.h"
#include "platform/table/guards.h"
#include "platform/table/tableerror.h"
#include <algorithm>
#include <map>
#include <vector>

namespace {
RenumberResult failed(const QString &why)
{
    return {RenumberResult::Failed, QStringLiteral("Bilagene ble ikke omnummerert!|Feil: ") + why, false};
}

RenumberResult failedFromContext() { return failed(ThreadContext::current().errorText()); }

RenumberResult refused(const QString &message) { return {RenumberResult::Refused, message, true}; }

// One posting of the period as the renumbering needs it.
struct Row {
    qint64 id = 0;
    qint64 number = 0;
    QString name;        // the attachment name
    bool stored = false; // the posting holds a stored copy of its attachment
};

// A run of consecutive old numbers that all move by the same amount.
struct Run {
    qint64 from = 0, to = 0, shift = 0;
};
}

RenumberResult renumberPeriod(Table &t, const DeletedVoucher &deleted)
{
    using namespace K_B;
    const QString aar = rightTrimmed(deleted.aar);
    const QVariant vAar(aar), vPeriode(QVariant::fromValue<qint64>(deleted.periode));
    const QString T = TableSql::name(t);
    const QString cAar = TableSql::col(t, AAR), cPeriode = TableSql::col(t, PERIODE), cNr = TableSql::col(t, BILAGSNR),
                  cName = TableSql::col(t, FILNAVN_DOKUMENT), cId = TableSql::col(t, -1);
    const QString inPeriod = QStringLiteral(" WHERE ") + cAar + QStringLiteral(" = ? AND ") + cPeriode + QStringLiteral(" = ?");

    if (!t.lockForWriting())
        return failedFromContext();

    // The period's numbers, and its postings that hold a stored copy (whose
    // attachment name follows the number), read before anything is written.
    std::vector<qint64> numbers;
    std::vector<Row> rows;
    QString invalid;
    const auto number = [&](const QVariant &v, qint64 id) {
        bool isNumber = false;
        const qint64 n = v.toString().trimmed().toLongLong(&isNumber);
        // bytes that spell a number are no number either
        if (v.metaType().id() == QMetaType::QByteArray)
            isNumber = false;
        if (!isNumber && invalid.isEmpty())
            invalid = QStringLiteral("Ugyldig verdi i %1, kolonne %2, rad %3: \"%4\"")
                          .arg(t.nameInUse(), t.def().fields[BILAGSNR].column)
                          .arg(id)
                          .arg(v.toString());
        return n;
    };
    const bool read = TableSql::readRows(t,
                                         QStringLiteral("SELECT ") + cNr + QStringLiteral(", MIN(") + cId
                                             + QStringLiteral(") FROM ") + T + inPeriod + QStringLiteral(" GROUP BY ") + cNr
                                             + QStringLiteral(" ORDER BY ") + cNr,
                                         {vAar, vPeriode},
                                         [&](const QVariant *row) { numbers.push_back(number(row[0], row[1].toLongLong())); })
        && TableSql::readRows(t,
                              QStringLiteral("SELECT ") + cId + QLatin1Char(',') + cNr + QLatin1Char(',') + cName
                                  + QStringLiteral(" FROM ") + T + inPeriod + QStringLiteral(" AND ") + cName
                                  + QStringLiteral(" <> '' AND ") + t.blobLengthSql(VEDLEGG) + QStringLiteral(" > 0"),
                              {vAar, vPeriode}, [&](const QVariant *row) {
                                  Row r;
                                  r.id = row[0].toLongLong();
                                  r.number = number(row[1], r.id);
                                  r.name = row[2].toString();
                                  r.stored = true;
                                  rows.push_back(std::move(r));
                              });
    if (!read)
        return failedFromContext();
    if (!invalid.isEmpty())
        return refused(QStringLiteral("Bilagene ble ikke omnummerert!|") + invalid);
    std::sort(numbers.begin(), numbers.end());   // as numbers, whatever the column held
    if (numbers.empty() || deleted.bilagsnr > numbers.back())
        return {RenumberResult::Nothing, QString(), false};

    // Base: the highest number among the year's earlier periods.
    bool ran = false;
    const QVariant top = TableSql::value(t,
                                         QStringLiteral("SELECT MAX(") + cNr + QStringLiteral(") FROM ") + T
                                             + QStringLiteral(" WHERE ") + cAar + QStringLiteral(" = ? AND ") + cPeriode
                                             + QStringLiteral(" < ?"),
                                         {vAar, vPeriode}, &ran);
    if (!ran)
        return failedFromContext();
    const qint64 base = top.isNull() ? 0 : top.toLongLong();
    if (base > numbers.front())
        return refused(QStringLiteral("Bilagsnummer i forrige periode er høyere enn i denne!|Korriger bilagsnummer manuelt!"));

    // The new numbers, and the runs of old numbers that move alike.
    std::map<qint64, qint64> newOf;
    qint64 next = base;
    for (qint64 n : numbers)
        if (!newOf.count(n))
            newOf[n] = ++next;
    const qint64 highest = FieldRange::maximum(t.def().fields[BILAGSNR].type);
    if (next > highest)
        return refused(QStringLiteral("Bilagene ble ikke omnummerert: nummer %1 er større enn %2.|Korriger bilagsnummer manuelt!")
                           .arg(next)
                           .arg(highest));
    std::vector<Run> runs;
    for (const auto &[old, now] : newOf) {
        const qint64 shift = now - old;
        if (shift == 0)
            continue;
        if (!runs.empty() && runs.back().shift == shift && runs.back().to + 1 == old)
            runs.back().to = old;
        else
            runs.push_back({old, old, shift});
    }

    // A number another period of the year holds is never given a second
    // time: then nothing is written and the gap stays.
    const QString held = QStringLiteral(" FROM ") + T + QStringLiteral(" WHERE ") + cAar + QStringLiteral(" = ? AND ")
        + cPeriode + QStringLiteral(" <> ? AND ") + cNr;
    qint64 clash = 0;
    for (const Run &r : runs) {
        const QVariant n = TableSql::value(t, QStringLiteral("SELECT MIN(") + cNr + QLatin1Char(')') + held + QStringLiteral(" BETWEEN ? AND ?"),
                                           {vAar, vPeriode, QVariant::fromValue(r.from + r.shift), QVariant::fromValue(r.to + r.shift)},
                                           &ran);
        if (!ran)
            return failedFromContext();
        if (!n.isNull() && (clash == 0 || n.toLongLong() < clash))
            clash = n.toLongLong();
    }
    if (clash) {
        const QVariant p = TableSql::value(t, QStringLiteral("SELECT MIN(") + cPeriode + QLatin1Char(')') + held + QStringLiteral(" = ?"),
                                           {vAar, vPeriode, QVariant::fromValue(clash)}, &ran);
        if (!ran)
            return failedFromContext();
        return refused(QStringLiteral("Bilagene ble ikke omnummerert: nummer %1 finnes i periode %2.|Korriger bilagsnummer manuelt!")
                           .arg(clash)
                           .arg(p.toLongLong()));
    }

    // A run that moves down lands below the next run's old numbers, and
    // taken from the lowest up, its rows in ascending order, meets no number
    // still held: one UPDATE straight to its new numbers. The database may
    // visit the rows in another order and meet a number still held (a
    // unique key): that statement changes nothing (it fails as a whole) and
    // the run goes in two steps instead, as a run that moves up always does,
    // so no intermediate state holds a number twice: to its new numbers
    // negated, then the signs turn back.
    //
    // With the deleted posting's cash amount, the running balance of every
    // row numbered after it moves by that amount in the same statement
    // (each row is written once); the caller's balance pass then finds
    // those rows right and writes only what else differs.
    QString saldo;
    QVariantList saldoBinds;
    if (deleted.kasse) {
        const QString cSaldo = TableSql::col(t, SALDO);
        Record amount(&t.def());
        amount.setMoney(SALDO, *deleted.kasse);
        saldo = QStringLiteral(", ") + cSaldo + QStringLiteral(" = CASE WHEN ") + cNr + QStringLiteral(" > ? THEN ")
            + cSaldo + QStringLiteral(" - ? ELSE ") + cSaldo + QStringLiteral(" END");
        saldoBinds << QVariant::fromValue<qint64>(deleted.bilagsnr) << t.bindValue(SALDO, amount);
    }
    bool negated = false;
    for (const Run &r : runs) {
        const QVariantList range{vAar, vPeriode, QVariant::fromValue(r.from), QVariant::fromValue(r.to)};
        if (r.shift < 0
            && TableSql::exec(t,
                           QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + cNr + QStringLiteral(" = ") + cNr
                               + QStringLiteral(" + ?") + saldo + inPeriod + QStringLiteral(" AND ") + cNr
                               + QStringLiteral(" BETWEEN ? AND ?"),
                           QVariantList{QVariant::fromValue(r.shift)} + saldoBinds + range)) {
            crashPoint("renumber.shifted");
            continue;
        }
        if (r.shift < 0 && err() != TableError::DuplicateKey)
            return failedFromContext();
        negated = true;
        if (!TableSql::exec(t,
                            QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + cNr + QStringLiteral(" = ? - ") + cNr
                                + saldo + inPeriod + QStringLiteral(" AND ") + cNr + QStringLiteral(" BETWEEN ? AND ?"),
                            QVariantList{QVariant::fromValue(-r.shift)} + saldoBinds + range))
            return failedFromContext();
        crashPoint("renumber.shifted");
    }
    if (negated
        && !TableSql::exec(t,
                           QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + cNr + QStringLiteral(" = - ") + cNr + inPeriod
                               + QStringLiteral(" AND ") + cNr + QStringLiteral(" < 0"),
                           {vAar, vPeriode}))
        return failedFromContext();
    crashPoint("renumber.flipped");

    // A stored copy's name follows its new number; a name that is a path to
    // a document kept on disk stays.
    std::vector<std::pair<qint64, QString>> names;
    for (const Row &r : rows) {
        if (!r.stored || r.name.trimmed().isEmpty())
            continue;
        const QString name = LagVedleggsnavn(aar, r.name, deleted.periode, int(newOf[r.number]));
        if (name != r.name)
            names.emplace_back(r.id, name);
    }
    constexpr size_t Chunk = 200;
    for (size_t at = 0; at < names.size(); at += Chunk) {
        const size_t end = qMin(names.size(), at + Chunk);
        QString cases, ids;
        QVariantList binds;
        for (size_t i = at; i < end; ++i) {
            cases += QStringLiteral(" WHEN ? THEN ?");
            binds << QVariant::fromValue(names[i].first) << names[i].second;
        }
        for (size_t i = at; i < end; ++i) {
            ids += i == at ? QStringLiteral("?") : QStringLiteral(",?");
            binds << QVariant::fromValue(names[i].first);
        }
        if (!TableSql::exec(t,
                            QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + cName + QStringLiteral(" = CASE ") + cId
                                + cases + QStringLiteral(" ELSE ") + cName + QStringLiteral(" END WHERE ") + cId
                                + QStringLiteral(" IN (") + ids + QLatin1Char(')'),
                            binds))
            return failedFromContext();
        crashPoint("renumber.named");
    }
    t.forgetReadAhead();
    RenumberResult done{RenumberResult::Done, QString(), false};
    done.balanceFrom = deleted.bilagsnr;
    if (const auto after = newOf.upper_bound(deleted.bilagsnr); after != newOf.end())
        done.balanceFrom = std::min<qint64>(deleted.bilagsnr, after->second);
    return done;
}

void showRenumberMessage(const RenumberResult &r)
{
    if (r.message.isEmpty())
        return;
    if (r.warning)
        Dialogs::instance().message(r.message, QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&OK"), 1);
    else
        Dialogs::instance().message(r.message);
}

bool KontrollerBilagsnummer(const DeletedVoucher &deleted, bool periodLocked)
{
    if (periodLocked)
        return true;
    FileManager &kassebok = fm(TableId::Kassebok);
    if (kassebok.useFile() != Level::Benign)
        return false;
    Table &t = kassebok.table();
    // The buffer and the current row are given back however this ends.
    RecordBufferGuard keep(t, RecordBufferGuard::KeepRow);
    RenumberResult result;
    {
        WaitCursor wait;
        TransactionGuard tx(*t.session());
        if (!tx.begun())
            result = failedFromContext();
        else if ((result = renumberPeriod(t, deleted)).kind == RenumberResult::Done && !tx.commit())
            result = failedFromContext();
    }   // anything not committed is rolled back here, before a message opens
    t.forgetReadAhead();
    keep.restore();
    showRenumberMessage(result);
    return result.ok();
}
