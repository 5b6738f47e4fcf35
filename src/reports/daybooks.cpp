// The cash day books by entry number: the final book that period closing
// archives (Rapport01), the preliminary book (Rapport02), the final book on
// request (Rapport04), the final book of a period without postings
// (Rapport10) and the final book of the account 60002050 for the year up to
// the period (Rapport15). One layout, A4 landscape.
#include "app/globals.h"
#include "platform/daydate.h"
#include "platform/errormanager.h"
#include "reportcommon.h"
#include "reports.h"

namespace Reports {

using namespace Report;
using namespace Common;

namespace {

enum class Kind { R01, R02, R04, R10, R15 };

// Columns across the 277 mm between the margins.
constexpr Column Lopenr{0, 1300, Align::Right};
constexpr Column Konto{1650, 1600, Align::Left};
constexpr Column Koststed{3350, 1600, Align::Left};
constexpr Column Prosjekt{5050, 1600, Align::Left};
constexpr Column Formaal{6750, 1300, Align::Left};
constexpr Column Dato{8250, 1400, Align::Left};
constexpr int TekstX = 9850;
constexpr Column Debet{19600, 2600, Align::Right};
constexpr Column Kredit{22300, 2600, Align::Right};
constexpr Column Saldo{25000, 2700, Align::Right};
// Rapport15 has no balance column: the amounts move right, the text widens.
constexpr Column Debet15{22300, 2600, Align::Right};
constexpr Column Kredit15{25000, 2700, Align::Right};
constexpr int Width = 27700;

const Font Plain{9, false};
const Font Bold{9, true};

const QString AccountOfRapport15 = QStringLiteral("60002050");

class DayBook : public CashBookRun {
public:
    DayBook(Kind kind, const QString &archivePdf)
        : CashBookRun(settingsFor(kind, archivePdf))
        , m_kind(kind)
        , m_periode(TableId::Periode)
    {
    }

    bool prepare()
    {
        if (m_kind == Kind::R10) {
            if (!m_periode.open())
                return false;
            m_periode.setRange(PER::PERIODE_KEY, {{PER::AAR, m_aar}, {PER::PERIODE, m_periodeNr}});
            return true;
        }
        if (!m_kassebok.open())
            return false;
        if (m_kind == Kind::R15)
            m_kassebok.setRange(K_B::KASSEBOK_KEY2, {{K_B::AAR, m_aar}});
        else
            m_kassebok.setRange(K_B::KASSEBOK_KEY2, {{K_B::AAR, m_aar}, {K_B::PERIODE, m_periodeNr}});
        m_count = m_kassebok.countRange();
        return true;
    }

protected:
    Read read() override { return m_kind == Kind::R10 ? m_periode.next() : m_kassebok.next(); }

    void detail(PageBuilder &builder) override
    {
        const Record &k = m_kassebok.rec();
        switch (m_kind) {
        case Kind::R10: {
            Band d(QStringLiteral("detail"));
            d.text(Konto.x, 0, TekstX + 6000 - Konto.x, QStringLiteral("Ingen posteringer i denne periode"), Plain,
                   Align::Left, QStringLiteral("konto"));
            builder.print(d);
            return;
        }
        case Kind::R01:
            m_utgSaldo = k.money(K_B::SALDO);
            if (k.num(K_B::LOCK) == 1)
                builder.print(posting(k));
            return;
        case Kind::R02:
            builder.print(posting(k));
            return;
        case Kind::R04:
            if (k.num(K_B::LOCK) == 1)
                builder.print(posting(k));
            return;
        case Kind::R15:
            if (k.num(K_B::LOCK) == 1 && Glo::rightTrimmed(k.text(K_B::HOVEDBOKKONTO)) == AccountOfRapport15
                && k.num(K_B::PERIODE) <= m_periodeNr)
                builder.print(posting(k));
            return;
        }
    }

    void closing(PageBuilder &builder) override
    {
        const bool r15 = m_kind == Kind::R15;
        const Column &debet = r15 ? Debet15 : Debet;
        const Column &kredit = r15 ? Kredit15 : Kredit;
        Band t(QStringLiteral("total"));
        int y = 60;
        if (!r15) {
            Money utg;
            switch (m_kind) {
            case Kind::R01: utg = m_utgSaldo; break;
            case Kind::R10: utg = m_per.money(PER::INNG_SALDO); break;
            default: utg = m_per.money(PER::UTG_SALDO); break;
            }
            text(t, Konto, y, m_kasseKonto, Plain, QStringLiteral("utg_konto"));
            text(t, Koststed, y, m_kassebok.rec().text(K_B::KASSE_KOSTSTED), Plain, QStringLiteral("utg_koststed"));
            t.text(TekstX, y, Debet.x - TekstX - 200, QStringLiteral("Utgående saldo"), Plain);
            text(t, Saldo, y, amount(utg), Plain, QStringLiteral("utg_saldo"));
            y = t.height() + 80;
        }
        t.line(0, y, Width, y, 20);
        y += 80;
        QString sumDebet, sumKredit;
        if (m_kind == Kind::R10) {
            sumDebet = sumKredit = QStringLiteral("0");
        } else {
            sumDebet = builder.total(QStringLiteral("detail"), QStringLiteral("debet")).format();
            sumKredit = builder.total(QStringLiteral("detail"), QStringLiteral("kredit")).format();
        }
        t.text(TekstX, y, debet.x - TekstX - 200, QStringLiteral("Sum i perioden:"), Bold);
        text(t, debet, y, sumDebet, Bold, QStringLiteral("sum_debet"));
        text(t, kredit, y, sumKredit, Bold, QStringLiteral("sum_kredit"));
        y = t.height() + 60;
        t.line(0, y, Width, y, 20);

        if (m_kind == Kind::R01 || m_kind == Kind::R04 || m_kind == Kind::R10) {
            signatureBlock(t, m_dato);
        }
        builder.print(t);
    }

private:
    static RunSettings settingsFor(Kind kind, const QString &archivePdf)
    {
        static const char *const names[] = {"Rapport01", "Rapport02", "Rapport04", "Rapport10", "Rapport15"};
        RunSettings s = chosenOutput(QLatin1String(names[int(kind)]),
                                     kind == Kind::R10 ? QStringLiteral("Periode") : QStringLiteral("Kassebok"),
                                     QStringLiteral("Lager rapport..."), QStringLiteral("Lager rapport"));
        // The final books that period closing archives go to their PDF only.
        if (kind == Kind::R01 || kind == Kind::R10) {
            s.outputs = RunSettings::Outputs::PdfOnly;
            s.preview = false;
            s.pdfFile = archivePdf.trimmed().isEmpty()
                ? temporaryArchiveName(sharedTable(TableId::Datasett).rec().text(DAT::DATASETT), glo().AAR,
                                       glo().PERIODE)
                : archivePdf;
        }
        return s;
    }

    QString title() const
    {
        switch (m_kind) {
        case Kind::R02: return QStringLiteral("Foreløpig kassadagbok - sortert på løpenummer");
        case Kind::R15: return QStringLiteral("Endelig kassadagbok - Konto 60002050");
        default: return QStringLiteral("Endelig kassadagbok - sortert på løpenummer");
        }
    }

    Band pageHeader() override
    {
        const bool r15 = m_kind == Kind::R15;
        const Column &debet = r15 ? Debet15 : Debet;
        const Column &kredit = r15 ? Kredit15 : Kredit;
        Band h(QStringLiteral("header"));
        headerTop(h, Width, TekstX, title());
        int y = h.height() + 200;
        text(h, Lopenr, y, QStringLiteral("Løpenr."), Bold, QString());
        text(h, Konto, y, QStringLiteral("Konto"), Bold, QString());
        text(h, Koststed, y, QStringLiteral("Koststed"), Bold, QString());
        text(h, Prosjekt, y, QStringLiteral("Prosjekt"), Bold, QString());
        text(h, Formaal, y, QStringLiteral("Formål"), Bold, QString());
        text(h, Dato, y, QStringLiteral("Dato"), Bold, QString());
        h.text(TekstX, y, debet.x - TekstX - 200, QStringLiteral("Tekst"), Bold);
        text(h, debet, y, QStringLiteral("Debet"), Bold, QString());
        text(h, kredit, y, QStringLiteral("Kredit"), Bold, QString());
        if (!r15)
            text(h, Saldo, y, QStringLiteral("Saldo"), Bold, QString());
        y = h.height() + 40;
        h.line(0, y, Width, y, 20);
        y += 80;
        if (!r15) {
            // The incoming line shows the cash cost centre of the posting
            // current as the page starts (blank when there is none).
            text(h, Konto, y, m_kasseKonto, Plain, QStringLiteral("inn_konto"));
            text(h, Koststed, y, m_kind == Kind::R10 ? QString() : m_kassebok.rec().text(K_B::KASSE_KOSTSTED), Plain,
                 QStringLiteral("inn_koststed"));
            h.text(TekstX, y, Debet.x - TekstX - 200, QStringLiteral("Inngående saldo"), Plain);
            text(h, Saldo, y, amount(m_per.money(PER::INNG_SALDO)), Plain, QStringLiteral("inn_saldo"));
        }
        return h;
    }

    Band posting(const Record &k) const
    {
        const bool r15 = m_kind == Kind::R15;
        const Column &debet = r15 ? Debet15 : Debet;
        const Column &kredit = r15 ? Kredit15 : Kredit;
        Band d(QStringLiteral("detail"));
        text(d, Lopenr, 0, number(k.num(K_B::BILAGSNR)), Plain, QStringLiteral("bilagsnr"));
        text(d, Konto, 0, k.text(K_B::HOVEDBOKKONTO), Plain, QStringLiteral("konto"));
        text(d, Koststed, 0, k.text(K_B::KOSTSTED), Plain, QStringLiteral("koststed"));
        text(d, Prosjekt, 0, k.text(K_B::PROSJEKT), Plain, QStringLiteral("prosjekt"));
        text(d, Formaal, 0, k.text(K_B::FORMAAL), Plain, QStringLiteral("formaal"));
        text(d, Dato, 0, shortDate(qint32(k.num(K_B::DATO))), Plain, QStringLiteral("dato"));
        d.text(TekstX, 0, debet.x - TekstX - 200, k.text(K_B::TEKST), Plain, Align::Left, QStringLiteral("tekst"));
        text(d, debet, 0, amount(k.money(K_B::DEBET)), Plain, QStringLiteral("debet"));
        text(d, kredit, 0, amount(k.money(K_B::KREDIT)), Plain, QStringLiteral("kredit"));
        if (!r15)
            text(d, Saldo, 0, amount(k.money(K_B::SALDO)), Plain, QStringLiteral("saldo"));
        d.sum(QStringLiteral("debet"), k.money(K_B::DEBET));
        d.sum(QStringLiteral("kredit"), k.money(K_B::KREDIT));
        d.space(50);   // a little air between postings
        return d;
    }

    Kind m_kind;
    View m_periode;
    Money m_utgSaldo;
};

Result runDayBook(Kind kind, const QString &archivePdf = QString())
{
    DayBook report(kind, archivePdf);
    if (!report.prepare()) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(kind == Kind::R10 ? QStringLiteral("Periode") : QStringLiteral("Kassebok"));
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordRetrievalError);
        return Result::Failed;
    }
    return report.exec();
}

}

QString temporaryArchiveName(const QString &datasett, const QString &aar, int periode)
{
    return Glo::rightTrimmed(glo().TEMP_KATALOG) + QStringLiteral("/Periodesammendrag-") + Glo::rightTrimmed(datasett)
        + u'-' + Glo::rightTrimmed(aar) + u'-' + QStringLiteral("%1").arg(periode, 2) + QStringLiteral(".pdf");
}

Result Rapport01(const QString &archivePdf) { return runDayBook(Kind::R01, archivePdf); }
Result Rapport02() { return runDayBook(Kind::R02); }
Result Rapport04() { return runDayBook(Kind::R04); }
Result Rapport10(const QString &archivePdf) { return runDayBook(Kind::R10, archivePdf); }
Result Rapport15() { return runDayBook(Kind::R15); }

}
