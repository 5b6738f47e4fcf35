#include "vouchers.h"
#include "attachments.h"
#include "app/waitcursor.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include <QApplication>
#include <QCursor>

namespace {

bool samePeriod(const Record &r, const QString &aar, int periode)
{
    return Collation::equal(r.text(K_B::AAR), aar) && r.num(K_B::PERIODE) == periode;
}

// The last posting (highest voucher number) of a year and period, read into
// the buffer; false when the period has none.
bool lastOfPeriod(Table &t, const QString &aar, int periode)
{
    t.rec().clear(Mark::High);
    t.rec().setText(K_B::AAR, aar);
    t.rec().setNum(K_B::PERIODE, periode);
    t.set(K_B::KASSEBOK_KEY2);
    t.previous();
    return !err() && samePeriod(t.rec(), aar, periode);
}
}

bool KontrollerBilagsnummer(const DeletedVoucher &deleted, bool periodLocked)
{
    if (periodLocked)
        return true;
    FileManager &kassebok = fm(TableId::Kassebok);
    if (kassebok.useFile() != Level::Benign)
        return false;
    Table &t = kassebok.table();
    RecordBufferGuard keep(t);

    if (!lastOfPeriod(t, deleted.aar, deleted.periode) || deleted.bilagsnr > t.rec().num(K_B::BILAGSNR))
        return true;
    WaitCursor wait;
    // Base: the highest number among the year's earlier periods.
    qint64 base = 0;
    for (int p = 1; p < deleted.periode; ++p)
        if (lastOfPeriod(t, deleted.aar, p))
            base = qMax(base, t.rec().num(K_B::BILAGSNR));

    const auto notRenumbered = [](const QString &failure) {
        Dialogs::instance().message(QStringLiteral("Bilagene ble ikke omnummerert!|Feil: ") + failure);
    };
    TransactionGuard tx(*t.session());
    if (!tx.begun()) {
        notRenumbered(ThreadContext::current().errorText());
        return false;
    }
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, deleted.aar);
    t.rec().setNum(K_B::PERIODE, deleted.periode);
    t.set(K_B::KASSEBOK_KEY2);
    qint64 count = 0, previousOld = 0;
    for (t.next(); !err() && samePeriod(t.rec(), deleted.aar, deleted.periode); t.next()) {
        ++count;
        const qint64 old = t.rec().num(K_B::BILAGSNR);
        if (count == 1 && base > old) {
            tx.showAfter([] {
                Dialogs::instance().message(
                    QStringLiteral("Bilagsnummer i forrige periode er høyere enn i denne!|Korriger bilagsnummer manuelt!"),
                    QStringLiteral("Advarsel!"), Dialogs::Exclamation, QStringLiteral("&OK"), 1);
            });
            return false;
        }
        if (old != previousOld)
            ++base;
        previousOld = old;
        t.rec().setNum(K_B::BILAGSNR, base);
        const QString name = t.rec().text(K_B::FILNAVN_DOKUMENT);
        // Only a stored copy gets the name of its new number; a full path
        // (a document kept on disk) stays as it is.
        if (!name.trimmed().isEmpty() && t.blobSize(K_B::VEDLEGG) > 0)
            t.rec().setText(K_B::FILNAVN_DOKUMENT, LagVedleggsnavn(deleted.aar, name, deleted.periode, int(base)));
        t.put();
        if (err()) {
            const QString failure = ThreadContext::current().errorText();
            tx.showAfter([=] { notRenumbered(failure); });
            return false;
        }
    }
    if (!tx.commit()) {
        notRenumbered(ThreadContext::current().errorText());
        return false;
    }
    ThreadContext::current().clearError();
    return true;
}
