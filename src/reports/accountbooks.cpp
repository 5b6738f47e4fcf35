// The cash day books by account: one line per account group (ledger
// account, cost centre, project, purpose) with the group's debit and credit
// and the running cash balance after it. The final book (Rapport05) takes
// the locked postings and ends with the signature block; the preliminary
// book (Rapport03) takes every posting. A4 landscape.
#include "app/globals.h"
#include "platform/daydate.h"
#include "platform/errormanager.h"
#include "platform/table/collation.h"
#include "reportcommon.h"
#include "reports.h"
#include <QHash>

namespace Reports {

using namespace Report;
using namespace Common;

namespace {

constexpr Column Konto{0, 1600, Align::Left};
constexpr Column Koststed{1700, 1500, Align::Left};
constexpr Column Prosjekt{3300, 1300, Align::Left};
constexpr Column Formaal{4700, 1100, Align::Left};
constexpr int TekstX = 6000;
constexpr Column Debet{19600, 2600, Align::Right};
constexpr Column Kredit{22300, 2600, Align::Right};
constexpr Column Saldo{25000, 2700, Align::Right};
constexpr int Width = 27700;

const Font Plain{9, false};
const Font Bold{9, true};

// The text of a master-data code, read through a table of its own and kept
// per code (folded), blank when the code has no row.
class TextOf {
public:
    TextOf(TableId id, int codeField, int textField, int key)
        : m_view(id), m_code(codeField), m_text(textField), m_key(key)
    {
        m_open = m_view.open();
        ThreadContext::current().clearError();
    }
    QString operator()(const QString &code)
    {
        const QString folded = Glo::rightTrimmed(code).toUpper();
        auto it = m_cache.constFind(folded);
        if (it != m_cache.constEnd())
            return *it;
        QString text;
        if (m_open) {
            m_view.rec().clear();
            m_view.rec().setText(m_code, code);
            m_view.table().get(m_key);
            if (!err())
                text = Glo::rightTrimmed(m_view.rec().text(m_text));
            ThreadContext::current().clearError();
        }
        m_cache.insert(folded, text);
        return text;
    }

private:
    View m_view;
    int m_code, m_text, m_key;
    bool m_open = false;
    QHash<QString, QString> m_cache;
};

class AccountBook : public CashBookRun {
public:
    explicit AccountBook(bool final)
        : CashBookRun(settingsFor(final))
        , m_final(final)
        , m_hovedbok(TableId::Konto_Hovedbokkonto, K_H::HOVEDBOKKONTO, K_H::TEKST, K_H::KONTO_HOVEDBOKKONTO_KEY)
        , m_koststed(TableId::Konto_Koststed, K_K::KOSTSTED, K_K::TEKST, K_K::KONTO_KOSTSTED_KEY)
        , m_prosjekt(TableId::Konto_Prosjekt, K_P::PROSJEKT, K_P::TEKST, K_P::KONTO_PROSJEKT_KEY)
        , m_formaal(TableId::Konto_Formaal, K_F::FORMAAL, K_F::TEKST, K_F::KONTO_FORMAAL_KEY)
    {
        m_saldo = m_per.money(PER::INNG_SALDO);
    }

    bool prepare()
    {
        if (!m_kassebok.open())
            return false;
        // The account key sorts without regard to case or trailing blanks,
        // so every posting of a group comes together.
        m_kassebok.setRange(K_B::KASSEBOK_KEY1, {{K_B::AAR, m_aar}, {K_B::PERIODE, m_periodeNr}});
        m_count = m_kassebok.countRange();
        return true;
    }

protected:
    Read read() override
    {
        for (;;) {
            const Read r = m_kassebok.next();
            if (r != Read::Kept || !m_final || m_kassebok.rec().num(K_B::LOCK) != 0)
                return r;
        }
    }

    void detail(PageBuilder &builder) override
    {
        const Record &k = m_kassebok.rec();
        const QString parts[4] = {k.text(K_B::HOVEDBOKKONTO), k.text(K_B::KOSTSTED), k.text(K_B::PROSJEKT),
                                  k.text(K_B::FORMAAL)};
        bool same = m_groupOpen;
        for (int i = 0; same && i < 4; ++i)
            same = Collation::equal(parts[i], m_sav[i]);
        if (!same) {
            if (m_groupOpen)
                builder.print(breakLine());
            m_groupOpen = true;
            m_debet = m_kredit = Money();
            for (int i = 0; i < 4; ++i)
                m_sav[i] = parts[i];
        }
        m_saldo = m_saldo + k.money(K_B::KREDIT) - k.money(K_B::DEBET);
        m_debet = m_debet + k.money(K_B::DEBET);
        m_kredit = m_kredit + k.money(K_B::KREDIT);
        m_kontoTekst = m_hovedbok(parts[0]) + u' ' + m_koststed(parts[1]) + u' ' + m_prosjekt(parts[2]) + u' '
            + m_formaal(parts[3]);
        m_kasseKoststedRad = k.text(K_B::KASSE_KOSTSTED);
    }

    void closing(PageBuilder &builder) override
    {
        if (m_groupOpen)
            builder.print(breakLine());
        Band t(QStringLiteral("total"));
        int y = 60;
        text(t, Konto, y, m_kasseKonto, Plain, QStringLiteral("utg_konto"));
        text(t, Koststed, y, m_kasseKoststedRad, Plain, QStringLiteral("utg_koststed"));
        t.text(TekstX, y, Debet.x - TekstX - 200, QStringLiteral("Utgående saldo"), Plain);
        text(t, Saldo, y, amount(m_per.money(PER::UTG_SALDO)), Plain, QStringLiteral("utg_saldo"));
        y = t.height() + 80;
        t.line(0, y, Width, y, 20);
        y += 80;
        t.text(TekstX, y, Debet.x - TekstX - 200, QStringLiteral("Sum i perioden:"), Bold);
        text(t, Debet, y, builder.total(QStringLiteral("detail"), QStringLiteral("debet")).format(), Bold,
             QStringLiteral("sum_debet"));
        text(t, Kredit, y, builder.total(QStringLiteral("detail"), QStringLiteral("kredit")).format(), Bold,
             QStringLiteral("sum_kredit"));
        y = t.height() + 60;
        t.line(0, y, Width, y, 20);
        if (m_final)
            signatureBlock(t, m_dato);
        builder.print(t);
    }

private:
    static RunSettings settingsFor(bool final)
    {
        return chosenOutput(final ? QStringLiteral("Rapport05") : QStringLiteral("Rapport03"), QStringLiteral("Kassebok"),
                            QStringLiteral("Lager rapport..."), QStringLiteral("Lager rapport"));
    }

    // The line of the group summed so far: its parts, the texts of the
    // last posting read, its sums and the balance after it.
    Band breakLine() const
    {
        Band d(QStringLiteral("detail"));
        text(d, Konto, 0, m_sav[0], Plain, QStringLiteral("konto"));
        text(d, Koststed, 0, m_sav[1], Plain, QStringLiteral("koststed"));
        text(d, Prosjekt, 0, m_sav[2], Plain, QStringLiteral("prosjekt"));
        text(d, Formaal, 0, m_sav[3], Plain, QStringLiteral("formaal"));
        d.text(TekstX, 0, Debet.x - TekstX - 200, m_kontoTekst, Plain, Align::Left, QStringLiteral("tekst"));
        text(d, Debet, 0, amount(m_debet), Plain, QStringLiteral("debet"));
        text(d, Kredit, 0, amount(m_kredit), Plain, QStringLiteral("kredit"));
        text(d, Saldo, 0, amount(m_saldo), Plain, QStringLiteral("saldo"));
        d.sum(QStringLiteral("debet"), m_debet);
        d.sum(QStringLiteral("kredit"), m_kredit);
        d.space(50);
        return d;
    }

    Band pageHeader() override
    {
        Band h(QStringLiteral("header"));
        headerTop(h, Width, TekstX + 3000,
                  m_final ? QStringLiteral("Endelig kassadagbok - sortert på Kontonummer")
                          : QStringLiteral("Foreløpig kassadagbok - sortert på Kontonummer"));
        int y = h.height() + 200;
        text(h, Konto, y, QStringLiteral("Konto"), Bold, QString());
        text(h, Koststed, y, QStringLiteral("Koststed"), Bold, QString());
        text(h, Prosjekt, y, QStringLiteral("Prosjekt"), Bold, QString());
        text(h, Formaal, y, QStringLiteral("Formål"), Bold, QString());
        h.text(TekstX, y, Debet.x - TekstX - 200, QStringLiteral("Tekst"), Bold);
        text(h, Debet, y, QStringLiteral("Debet"), Bold, QString());
        text(h, Kredit, y, QStringLiteral("Kredit"), Bold, QString());
        text(h, Saldo, y, QStringLiteral("Saldo"), Bold, QString());
        y = h.height() + 40;
        h.line(0, y, Width, y, 20);
        y += 80;
        text(h, Konto, y, m_kasseKonto, Plain, QStringLiteral("inn_konto"));
        text(h, Koststed, y, m_kassebok.rec().text(K_B::KASSE_KOSTSTED), Plain, QStringLiteral("inn_koststed"));
        h.text(TekstX, y, Debet.x - TekstX - 200, QStringLiteral("Inngående saldo"), Plain);
        text(h, Saldo, y, amount(m_per.money(PER::INNG_SALDO)), Plain, QStringLiteral("inn_saldo"));
        return h;
    }

    bool m_final;
    TextOf m_hovedbok, m_koststed, m_prosjekt, m_formaal;
    QString m_kasseKoststedRad;

    QString m_sav[4];
    bool m_groupOpen = false;
    Money m_debet, m_kredit, m_saldo;
    QString m_kontoTekst;
};

Result runAccountBook(bool final)
{
    AccountBook report(final);
    if (!report.prepare()) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(QStringLiteral("Kassebok"));
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordRetrievalError);
        return Result::Failed;
    }
    return report.exec();
}

}

Result Rapport03() { return runAccountBook(false); }
Result Rapport05() { return runAccountBook(true); }

}
