#include "posting.h"
#include "data/dictionary.h"
#include "platform/table/tableerror.h"

CashbookState &cashbookState() { return ThreadContext::current().ext<CashbookState>(); }

bool cashAccountMissing(const Record &datasett)
{
    for (int f : {DAT::KASSE_HOVEDBOKKONTO, DAT::KASSE_KOSTSTED, DAT::KASSE_PROSJEKT, DAT::KASSE_FORMAAL})
        if (!datasett.text(f).trimmed().isEmpty())
            return false;
    return true;
}

bool PrimeNewPosting(const QString &aar, int periode, bool periodLocked, const Record &datasett)
{
    CashbookState &state = cashbookState();
    FileManager &kassebok = fm(TableId::Kassebok);
    Record &r = kassebok.rec();
    const bool copy = state.kopi;
    state.kopi = false;
    if (!copy)
        r.clear();
    r.setText(K_B::AAR, aar);
    r.setNum(K_B::PERIODE, periode);
    if (copy) {
        // a copy gets a new number and no attachment
        r.setNum(K_B::BILAGSNR, 0);
        r.setText(K_B::FILNAVN_DOKUMENT, QString());
        r.setBlob(K_B::VEDLEGG, QByteArray());
    }
    kassebok.forgetReservation();
    if (!periodLocked && !cashAccountMissing(datasett)) {
        if (kassebok.primeRecord(true) != Level::Benign) {
            state.draSlipp = false;
            state.droppedFile.clear();
            return false;
        }
    }
    if (state.draSlipp)
        r.setText(K_B::FILNAVN_DOKUMENT, state.droppedFile);
    return true;
}

void syncCashAmounts(Record &kassebok)
{
    kassebok.setMoney(K_B::KREDIT_KASSE, kassebok.money(K_B::DEBET));
    kassebok.setMoney(K_B::DEBET_KASSE, kassebok.money(K_B::KREDIT));
}

void takeCashAccounts(Record &kassebok, const Record &datasett)
{
    kassebok.setText(K_B::KASSE_HOVEDBOKKONTO, datasett.text(DAT::KASSE_HOVEDBOKKONTO));
    kassebok.setText(K_B::KASSE_KOSTSTED, datasett.text(DAT::KASSE_KOSTSTED));
    kassebok.setText(K_B::KASSE_PROSJEKT, datasett.text(DAT::KASSE_PROSJEKT));
    kassebok.setText(K_B::KASSE_FORMAAL, datasett.text(DAT::KASSE_FORMAAL));
}

namespace {
// True when the master-data table holds a row with this code.
// Found, not there, or not known because the master table could not be
// read (then the context holds the error).
enum class Lookup { Found, Missing, Unread };

Lookup lookUp(TableId table, int codeField, int key, const QString &code)
{
    FileManager &m = fm(table);
    m.rec().clear();
    m.rec().setText(codeField, code);
    if (m.tryFetch(key) == Level::Benign)
        return Lookup::Found;
    return err() == TableError::RecordNotFound ? Lookup::Missing : Lookup::Unread;
}
}

QString unreadMessage(const QString &what)
{
    return what + QStringLiteral(" kunne ikke kontrolleres: kontoplanen kunne ikke leses.|")
        + ThreadContext::current().errorText();
}

KontoCheck KontrollerKonti(const Record &k)
{
    struct Step {
        int field;
        TableId table;
        int codeField;
        int key;
        const char *blank;
        const char *missing;
        const char *what;
    };
    static const Step steps[] = {
        {K_B::HOVEDBOKKONTO, TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::KONTO_HOVEDBOKKONTO_KEY,
         "Kontonummer må fylles ut!", "Kontonummer finnes ikke!", "Kontonummeret"},
        {K_B::KOSTSTED, TableId::Konto_Koststed, K_K::KOSTSTED, K_K::KONTO_KOSTSTED_KEY,
         "Koststed må fylles ut!", "Koststed finnes ikke!", "Koststedet"},
        {K_B::FORMAAL, TableId::Konto_Formaal, K_F::FORMAAL, K_F::KONTO_FORMAAL_KEY,
         "Formål må fylles ut!", "Formål finnes ikke!", "Formålet"},
    };
    int number = 0;
    for (const Step &s : steps) {
        ++number;
        const QString code = k.text(s.field);
        if (code.trimmed().isEmpty())
            return {number, QString::fromUtf8(s.blank), s.field};
        ++number;
        switch (lookUp(s.table, s.codeField, s.key, code)) {
        case Lookup::Found:
            break;
        case Lookup::Missing:
            return {number, QString::fromUtf8(s.missing), s.field};
        case Lookup::Unread:
            // a read that failed is never taken for a code that does not exist
            return {number, unreadMessage(QString::fromUtf8(s.what)), s.field};
        }
    }
    if (k.money(K_B::DEBET).isZero() && k.money(K_B::KREDIT).isZero())
        return {7, QStringLiteral("Det må fylles inn et beløp!"), K_B::DEBET};
    return {};
}
