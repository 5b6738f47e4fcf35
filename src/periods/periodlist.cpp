#include "periodlist.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "platform/keptfile.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include "platform/table/tableerror.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PeriodList {

QString newPeriodRefusal(const Record &periode)
{
    const QString aar = periode.text(PER::AAR).trimmed();
    bool number = aar.size() == 4;
    for (QChar c : aar)
        number = number && c.isDigit() && c.unicode() < 128;
    const int year = number ? aar.toInt() : 0;
    if (year < 1999 || (year == 1999 && periode.num(PER::PERIODE) < 12))
        return QStringLiteral("Årstall må være større eller lik 1999, periode 12!");
    if (periode.num(PER::PERIODE) == 0)
        return QStringLiteral("Det må oppgis en periode!");
    return QString();
}

std::optional<Money> previousClosingBalance(Table &t, const QString &aar, int periode)
{
    t.rec().clear();
    t.rec().setText(PER::AAR, aar);
    t.rec().setNum(PER::PERIODE, periode);
    t.set(PER::PERIODE_KEY);
    // Backwards from the position: the first row that sorts before the
    // year and period given.
    for (t.previous(); !err(); t.previous()) {
        const int order = Collation::compare(t.rec().text(PER::AAR), aar);
        if (order < 0 || (order == 0 && t.rec().num(PER::PERIODE) < periode)) {
            const Money utg = t.rec().money(PER::UTG_SALDO);
            return utg;
        }
    }
    ThreadContext::current().clearError();
    return std::nullopt;
}

QString yearToShow(Table &t)
{
    t.set(PER::PERIODE_KEY, false);
    t.previous();
    const bool found = err() == 0;
    ThreadContext::current().clearError();
    const QString last = found ? t.rec().text(PER::AAR).trimmed() : QString();
    return last.isEmpty() ? QString::number(QDate::currentDate().year()) : last;
}

namespace {

// Removes the rows of the year from the table, read in the key's order from
// the first row of the year.
bool removeRows(Table &t, int key, int aarField, const QString &aar)
{
    t.rec().clear(Mark::Low);
    t.rec().setText(aarField, aar);
    t.set(key);
    for (t.next(); !err(); t.next()) {
        if (!Collation::equal(t.rec().text(aarField), aar))
            return true;
        t.remove();
        if (err())
            return false;
    }
    return err() == TableError::RecordNotAvailable;
}
}

bool removeYear(const QString &aar)
{
    struct Part {
        TableId table;
        int key;
        int aarField;
    };
    const Part parts[] = {
        {TableId::Kassebok, K_B::KASSEBOK_KEY1, K_B::AAR},
        {TableId::Sammendrag, SAM::SAMMENDRAG_KEY1, SAM::AAR},
        {TableId::Telleliste, TEL::TELLELISTE_KEY, TEL::AAR},
        {TableId::Periode, PER::PERIODE_KEY, PER::AAR},
    };
    const auto failed = [](const QString &text) {
        return [text] { Dialogs::instance().message(QStringLiteral("Året ble ikke slettet!|Feil: ") + text); };
    };
    ThreadContext &ctx = ThreadContext::current();
    Table &first = tbl(TableId::Periode);
    TransactionGuard tx(*first.session());
    if (!tx.begun()) {
        failed(ctx.errorText().trimmed())();
        ctx.clearError();
        return false;
    }
    for (const Part &p : parts) {
        Table &t = tbl(p.table);
        RecordBufferGuard keep(t);
        if (!removeRows(t, p.key, p.aarField, aar)) {
            tx.showAfter(failed(ctx.errorText().trimmed()));
            ctx.clearError();
            return false;
        }
    }
    ctx.clearError();
    if (!tx.commit()) {
        tx.showAfter(failed(ctx.errorText().trimmed()));
        ctx.clearError();
        return false;
    }
    return true;
}

bool isPdfFile(const QString &path)
{
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

StoreResult storePeriodReport(Table &t, const QString &file, const QString &storedName)
{
    if (!isPdfFile(file))
        return StoreResult::NotPdf;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return StoreResult::ReadFailed;
    const QByteArray data = f.readAll();
    if (f.error() != QFile::NoError || data.isEmpty())
        return StoreResult::ReadFailed;

    ThreadContext &ctx = ThreadContext::current();
    RecordBufferGuard keep(t, RecordBufferGuard::KeepRow);
    TransactionGuard tx(*t.session());
    if (!tx.begun()) {
        ctx.clearError();
        return StoreResult::WriteFailed;
    }
    t.rec().setBlob(PER::PERIODERAPPORT, data);
    t.rec().setText(PER::FILNAVN_PERIODERAPPORT, storedName);
    t.put(true);
    if (err() || !tx.commit()) {
        ctx.clearError();
        return StoreResult::WriteFailed;
    }
    keep.release();
    return StoreResult::Stored;
}

QString writeStoredReport(Table &t, const QString &directory, bool *failed, QString *failure)
{
    if (failed)
        *failed = false;
    QString name = t.rec().text(PER::FILNAVN_PERIODERAPPORT).trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName();
    if (name.isEmpty())
        return QString();
    if (t.blobSize(PER::PERIODERAPPORT) <= 0 || !t.loadBlob(PER::PERIODERAPPORT)) {
        ThreadContext::current().clearError();
        return QString();
    }
    const QByteArray data = t.rec().blob(PER::PERIODERAPPORT);
    if (data.isEmpty())
        return QString();
    const QString path = QDir(directory).filePath(name);
    QString why = QStringLiteral("Katalogen kan ikke lages");
    if (!QDir().mkpath(directory) || !KeptFile::write(path, data, &why)) {
        if (failed)
            *failed = true;
        if (failure)
            *failure = KeptFile::failureText(path, why);
        return QString();
    }
    return path;
}
}
