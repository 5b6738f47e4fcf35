#include "periodbalance.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/guards.h"
#include "platform/table/tableerror.h"

bool BeregnPeriodesaldo(const QString &aar, int periode, Money inngaendeSaldo)
{
    FileManager &kassebok = fm(TableId::Kassebok);
    if (kassebok.useFile() != Level::Benign)
        return false;
    Table &t = kassebok.table();
    // The buffer and the current row are given back however this ends.
    RecordBufferGuard keep(t, RecordBufferGuard::KeepRow);
    const auto notComputed = [](const QString &text) {
        Dialogs::instance().message(QStringLiteral("Saldo for perioden ble ikke beregnet!|Feil: ") + text);
        return false;
    };

    TransactionGuard tx(*t.session());
    if (!tx.begun()) {
        const QString text = ThreadContext::current().errorText();
        keep.restore();
        return notComputed(text);
    }
    Money saldo = inngaendeSaldo;
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, aar);
    t.rec().setNum(K_B::PERIODE, periode);
    t.set(K_B::KASSEBOK_KEY2);
    for (t.next(); !err(); t.next()) {
        Record &r = t.rec();
        if (!Collation::equal(r.text(K_B::AAR), aar) || r.num(K_B::PERIODE) != periode)
            break;
        saldo += r.money(K_B::DEBET_KASSE) - r.money(K_B::KREDIT_KASSE);
        if (r.money(K_B::SALDO) == saldo)
            continue;
        if (!r.setMoney(K_B::SALDO, saldo) || (t.put(), err())) {
            const QString text = ThreadContext::current().errorText();
            tx.showAfter([&keep, notComputed, text] {
                keep.restore();
                notComputed(text);
            });
            return false;
        }
    }
    if (err() && err() != TableError::RecordNotAvailable) {
        const QString text = ThreadContext::current().errorText();
        tx.showAfter([&keep, notComputed, text] {
            keep.restore();
            notComputed(text);
        });
        return false;
    }
    if (!tx.commit()) {
        const QString text = ThreadContext::current().errorText();
        keep.restore();
        return notComputed(text);
    }
    return true;
}
