// The period summary of a year (Rapport06), the count list of a period as
// an attachment to the cash settlement (Rapport07) and the receipt of one
// voucher (Rapport08). A4 portrait.
#include "app/globals.h"
#include "platform/daydate.h"
#include "platform/errormanager.h"
#include "reportcommon.h"
#include "reports.h"

namespace Reports {

using namespace Report;
using namespace Common;

namespace {

constexpr int Width = 19000;
const Font Plain{10, false};
const Font Bold{10, true};

RunSettings settingsFor(const QString &procedure, const QString &table)
{
    return chosenOutput(procedure, table, QStringLiteral("Progress..."), QStringLiteral("Lager raport"));
}

Result openFailed(const QString &table)
{
    ErrorManager &em = ErrorManager::global();
    em.setFile(table);
    em.setErrorFromContext();
    em.throwMessage(ErrorManager::RecordRetrievalError);
    return Result::Failed;
}

// --- Rapport06 ---

class PeriodSummary : public Run {
public:
    PeriodSummary()
        : Run(settingsFor(QStringLiteral("Rapport06"), QStringLiteral("Periode")))
        , m_view(TableId::Periode)
    {
        setDocumentInfo(m_document, m_settings.procedure, Author::Empty);
        m_aar = Glo::rightTrimmed(glo().AAR);
        m_heading = heading();
        m_dato = DayDate::today();
    }
    bool prepare()
    {
        if (!m_view.open())
            return false;
        m_view.setRange(PER::PERIODE_KEY, {{PER::AAR, m_aar}});
        return true;
    }

protected:
    Read read() override { return m_view.next(); }
    void open(PageBuilder &b) override
    {
        b.setPageHeader([this] {
            Band h(QStringLiteral("header"));
            h.text(0, 0, Width, m_heading, Font{12, true}, Align::Left, QStringLiteral("heading"));
            int y = h.height() + 150;
            h.text(0, y, 5000, QStringLiteral("Periodesammendrag for:"), Bold);
            h.text(5000, y, 1500, m_aar, Bold, Align::Left, QStringLiteral("aar"));
            y = h.height() + 250;
            h.text(0, y, 1500, QStringLiteral("Periode"), Bold);
            h.text(9000, y, 4500, QStringLiteral("Inngående saldo"), Bold, Align::Right);
            h.text(14000, y, 4500, QStringLiteral("Utgående saldo"), Bold, Align::Right);
            y = h.height() + 40;
            h.line(0, y, Width, y, 20);
            return h;
        });
    }
    void detail(PageBuilder &b) override
    {
        const Record &p = m_view.rec();
        Band d(QStringLiteral("detail"));
        d.text(0, 60, 700, periodNumber(int(p.num(PER::PERIODE))), Plain, Align::Right, QStringLiteral("periode"));
        d.text(1000, 60, 7800, p.text(PER::TEKST), Plain, Align::Left, QStringLiteral("tekst"));
        d.text(9000, 60, 4500, amount(p.money(PER::INNG_SALDO)), Plain, Align::Right, QStringLiteral("inng_saldo"));
        d.text(14000, 60, 4500, amount(p.money(PER::UTG_SALDO)), Plain, Align::Right, QStringLiteral("utg_saldo"));
        b.print(d);
    }
    void closing(PageBuilder &b) override
    {
        Band t(QStringLiteral("total"));
        t.line(0, 100, Width, 100, 20);
        t.text(0, 200, 2000, QStringLiteral("Utskrevet."), Plain);
        t.text(2000, 200, 2000, shortDate(m_dato), Plain, Align::Left, QStringLiteral("dato"));
        b.print(t);
    }

private:
    View m_view;
    QString m_aar;
    QString m_heading;
    qint32 m_dato = 0;
};

// --- Rapport07 ---

struct CountRow {
    const char *label;
    int count;
    int amount;
};
const CountRow CountRows[] = {
    {"1000 kr", TEL::KR_1000, TEL::KR_1000_BELOP},
    {"500 kr", TEL::KR_500, TEL::KR_500_BELOP},
    {"200 kr", TEL::KR_200, TEL::KR_200_BELOP},
    {"100 kr", TEL::KR_100, TEL::KR_100_BELOP},
    {"50 kr", TEL::KR_50, TEL::KR_50_BELOP},
    {"20 kr", TEL::KR_20, TEL::KR_20_BELOP},
    {"10 kr", TEL::KR_10, TEL::KR_10_BELOP},
    {"5 kr", TEL::KR_5, TEL::KR_5_BELOP},
    {"1 kr", TEL::KR_1, TEL::KR_1_BELOP},
    {"0,5 kr", TEL::KR_05, TEL::KR_05_BELOP},
    {"Uregistrerte bilag", TEL::UREG_BILAG, TEL::UREG_BILAG_BELOP},
    {"Utenlandsk valuta", TEL::UTENLANDSK_VALUTA, TEL::UTENLANDSK_VALUTA_BELOP},
};

class CountList : public Run {
public:
    CountList()
        : Run(settingsFor(QStringLiteral("Rapport07"), QStringLiteral("Telleliste")))
        , m_view(TableId::Telleliste)
    {
        setDocumentInfo(m_document, m_settings.procedure, Author::Empty);
        m_aar = Glo::rightTrimmed(glo().AAR);
        m_periode = glo().PERIODE;
        m_dato = DayDate::today();
        m_navn = userName(glo().IDENT);
        // The period text of the calling window's current period.
        m_periodeTekst = rec(TableId::Periode).text(PER::TEKST);
    }
    bool prepare()
    {
        if (!m_view.open())
            return false;
        m_view.setRange(TEL::TELLELISTE_KEY, {{TEL::AAR, m_aar}, {TEL::PERIODE, m_periode}});
        return true;
    }

protected:
    Read read() override { return m_view.next(); }
    void open(PageBuilder &b) override
    {
        b.setPageHeader([this] {
            const Record &t = m_view.rec();
            Band h(QStringLiteral("header"));
            h.text(0, 0, 9000, QStringLiteral("Vedlegg til kasseoppgjør for periode:"), Font{12, true});
            h.text(9000, 0, 3000, m_aar + QStringLiteral(" - ") + QString::number(m_periode), Font{12, true},
                   Align::Left, QStringLiteral("periode"));
            int y = h.height() + 150;
            h.text(0, y, 3500, QStringLiteral("Fra og med dato:"), Plain);
            h.text(3500, y, 2000, shortDate(qint32(t.num(TEL::FRA_DATO))), Plain, Align::Left, QStringLiteral("fra"));
            h.text(7000, y, 3500, QStringLiteral("Til og med dato:"), Plain);
            h.text(10500, y, 2000, shortDate(qint32(t.num(TEL::TIL_DATO))), Plain, Align::Left, QStringLiteral("til"));
            y = h.height() + 60;
            h.text(0, y, Width, m_periodeTekst, Plain, Align::Left, QStringLiteral("periodetekst"));
            return h;
        });
    }
    void detail(PageBuilder &b) override
    {
        const Record &t = m_view.rec();
        const QString kasseNr = Glo::rightTrimmed(t.text(TEL::KASSE_NR)) + u' '
            + sharedTable(TableId::Datasett).rec().text(DAT::DATASETT);
        Band d(QStringLiteral("detail"));
        int y = 300;
        d.text(0, y, 2200, QStringLiteral("Kasse nr: "), Bold);
        d.text(2200, y, Width - 2200, Glo::rightTrimmed(kasseNr), Plain, Align::Left, QStringLiteral("kasse_nr"));
        y = d.height() + 250;
        constexpr int Label = 0, Count = 6000, Amount = 10000;
        d.text(Label, y, 5000, QStringLiteral("Verdier"), Bold);
        d.text(Count, y, 3000, QStringLiteral("Antall"), Bold, Align::Right);
        d.text(Amount, y, 4000, QStringLiteral("Beløp"), Bold, Align::Right);
        y = d.height() + 40;
        d.line(0, y, Amount + 4000, y, 15);
        y += 60;
        for (const CountRow &row : CountRows) {
            const QString name = QLatin1String(row.label);
            d.text(Label, y, 5000, QString::fromUtf8(row.label), Plain);
            d.text(Count, y, 3000, number(t.num(row.count), true), Plain, Align::Right, name + QStringLiteral(" antall"));
            d.text(Amount, y, 4000, amount(t.money(row.amount)), Plain, Align::Right, name + QStringLiteral(" beløp"));
            y = d.height() + 40;
        }
        d.line(0, y, Amount + 4000, y, 15);
        y += 60;
        d.text(Label, y, 6000, QStringLiteral("Sum kassebeholdning"), Bold);
        d.text(Amount, y, 4000, amount(t.money(TEL::SUM_TELLELISTE)), Bold, Align::Right, QStringLiteral("sum"));
        y = d.height() + 200;
        d.text(0, y, Width,
               QStringLiteral("Beløp \"Sum kassebeholdning\" overføres til skjema for kasseoppgjør - Sum telleliste for kontroll"),
               Plain, Align::Left, QStringLiteral("merknad"));
        // The signature block: cashier and the one responsible, each with a
        // date and a signature line.
        y = d.height() + 700;
        d.text(0, y, 2200, QStringLiteral("Kasserer:"), Plain);
        d.text(2200, y, 7000, m_navn, Plain, Align::Left, QStringLiteral("kasserer"));
        d.text(10000, y, 2500, QStringLiteral("Ansvarlig:"), Plain);
        y = d.height() + 500;
        d.text(0, y, 2200, QStringLiteral("Dato:"), Plain);
        d.text(2200, y, 3000, shortDate(m_dato), Plain, Align::Left, QStringLiteral("dato"));
        d.text(10000, y, 2500, QStringLiteral("Dato:"), Plain);
        y = d.height() + 900;
        d.text(0, y, 2200, QStringLiteral("Underskrift:"), Plain);
        d.line(2300, y + 350, 9000, y + 350, 15);
        d.text(10000, y, 2500, QStringLiteral("Underskrift:"), Plain);
        d.line(12600, y + 350, Width, y + 350, 15);
        b.print(d);
        b.print(Band(QStringLiteral("empty"), 400).text(0, 0, 100, QString()));
    }

private:
    View m_view;
    QString m_aar;
    int m_periode = 0;
    qint32 m_dato = 0;
    QString m_navn;
    QString m_periodeTekst;
};

// --- Rapport08 ---

class Receipt : public Run {
public:
    Receipt()
        : Run(receiptSettings())
        , m_view(TableId::Kassebok)
    {
        setDocumentInfo(m_document, m_settings.procedure, Author::Empty);
        m_dato = DayDate::today();
    }
    bool prepare()
    {
        if (!m_view.open())
            return false;
        m_view.setRange(K_B::KASSEBOK_KEY2, {{K_B::AAR, Glo::rightTrimmed(glo().AAR)},
                                             {K_B::PERIODE, int(glo().PERIODE)},
                                             {K_B::BILAGSNR, int(glo().BILAGSNR)}});
        return true;
    }

protected:
    static RunSettings receiptSettings()
    {
        RunSettings s = settingsFor(QStringLiteral("Rapport08"), QStringLiteral("Kassebok"));
        s.outputs = RunSettings::Outputs::PrinterOnly;
        return s;
    }
    Read read() override { return m_view.next(); }
    void open(PageBuilder &b) override
    {
        b.setPageHeader([this] {
            Band h(QStringLiteral("header"));
            h.text(0, 0, Width, sharedTable(TableId::Innstillinger).rec().text(INN::BESKRIVELSE), Bold, Align::Left,
                   QStringLiteral("region"));
            int y = h.height() + 40;
            h.text(0, y, Width, sharedTable(TableId::Datasett).rec().text(DAT::DATASETT), Bold, Align::Left,
                   QStringLiteral("datasett"));
            y = h.height() + 250;
            h.text(0, y, 6000, QStringLiteral("Kvittering"), Font{12, true});
            y = h.height() + 100;
            h.text(0, y, 1500, QStringLiteral("Dato:"), Plain);
            h.text(1500, y, 3000, shortDate(m_dato), Plain, Align::Left, QStringLiteral("dato"));
            return h;
        });
    }
    void detail(PageBuilder &b) override
    {
        const Record &k = m_view.rec();
        const Money belop = k.money(K_B::KREDIT) - k.money(K_B::DEBET);
        Band d(QStringLiteral("detail"));
        d.text(0, 250, 12000, k.text(K_B::TEKST).left(200), Plain, Align::Left, QStringLiteral("tekst"));
        d.text(12500, 250, 1800, QStringLiteral("Beløp:"), Plain);
        d.text(14300, 250, 4700, amount(belop), Plain, Align::Right, QStringLiteral("belop"));
        d.sum(QStringLiteral("belop"), belop);
        b.print(d);
    }
    void closing(PageBuilder &b) override
    {
        Band t(QStringLiteral("total"));
        t.line(12500, 150, Width, 150, 15);
        t.text(12500, 250, 1800, QStringLiteral("Sum:"), Bold);
        t.text(14300, 250, 4700, amount(b.total(QStringLiteral("detail"), QStringLiteral("belop"))), Bold, Align::Right,
               QStringLiteral("sum"));
        b.print(t);
    }

private:
    View m_view;
    qint32 m_dato = 0;
};

template <class R> Result runReport(const QString &table)
{
    R report;
    if (!report.prepare())
        return openFailed(table);
    return report.exec();
}

}

Result Rapport06() { return runReport<PeriodSummary>(QStringLiteral("Periode")); }
Result Rapport07() { return runReport<CountList>(QStringLiteral("Telleliste")); }
Result Rapport08() { return runReport<Receipt>(QStringLiteral("Kassebok")); }

void installReports()
{
    auto done = [](Result r) { return r == Result::Printed; };
    // The archive reports reached through the catalogue: an archive name
    // left in the global is used once and cleared, so no later run writes
    // into a file named there.
    registerBuiltinReport(QStringLiteral("RAPPORT01"), [done] {
        return done(Rapport01(std::exchange(glo().PERIODERAPPORT_PDF, QString())));
    });
    registerBuiltinReport(QStringLiteral("RAPPORT10"), [done] {
        return done(Rapport10(std::exchange(glo().PERIODERAPPORT_PDF, QString())));
    });
    registerBuiltinReport(QStringLiteral("RAPPORT02"), [done] { return done(Rapport02()); });
    registerBuiltinReport(QStringLiteral("RAPPORT04"), [done] { return done(Rapport04()); });
    registerBuiltinReport(QStringLiteral("RAPPORT15"), [done] { return done(Rapport15()); });
    registerBuiltinReport(QStringLiteral("RAPPORT03"), [done] { return done(Rapport03()); });
    registerBuiltinReport(QStringLiteral("RAPPORT05"), [done] { return done(Rapport05()); });
    registerBuiltinReport(QStringLiteral("RAPPORT11"), [done] { return done(Rapport11()); });
    registerBuiltinReport(QStringLiteral("RAPPORT13"), [done] { return done(Rapport13()); });
    registerBuiltinReport(QStringLiteral("RAPPORT09"), [done] { return done(Rapport09()); });
    // The statistics visit every region and run beside the windows.
    registerBuiltinReport(QStringLiteral("RAPPORT16"), [done] { return done(Rapport16()); }, RunOn::OwnContext);
    registerBuiltinReport(QStringLiteral("RAPPORT17"), [done] { return done(Rapport17()); }, RunOn::OwnContext);
    registerBuiltinReport(QStringLiteral("RAPPORT06"), [done] { return done(Rapport06()); });
    registerBuiltinReport(QStringLiteral("RAPPORT07"), [done] { return done(Rapport07()); });
    registerBuiltinReport(QStringLiteral("RAPPORT08"), [done] { return done(Rapport08()); });
}

}
