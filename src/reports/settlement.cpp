// The cash settlement (Rapport11) and the cash holdings (Rapport13) over
// every datasett of the current region for GLO:AAR / GLO:PERIODE. The
// register is read into records of the report's own, and each datasett's
// count list and cash book are opened under the names its prefix gives
// them, in tables of the report's own: the shared Datasett record and the
// process-wide table names stay as the windows left them, so nothing needs
// restoring afterwards. A4 portrait.
#include "app/globals.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "reportcommon.h"
#include "reports.h"

namespace Reports {

using namespace Report;
using namespace Common;

namespace {

constexpr int Width = 19000;
const Font Plain{9, false};
const Font Bold{9, true};

// A table of one datasett, opened read-only under the name its prefix gives.
class DatasettTable {
public:
    DatasettTable(TableId id, const QString &datafile)
        : m_name(TableNames::nameFor(id, datafile))
        , m_table(tableDef(id))
    {
        m_table.setNameSource(&m_name);
    }
    ~DatasettTable()
    {
        if (m_table.isOpen())
            m_table.close();
        ThreadContext::current().clearError();
    }
    // Opens the table; a failure is shown as "Kan ikke åpne: <name> Feil: <error>".
    bool open()
    {
        m_table.open(AccessMode::ReadOnly);
        if (m_table.isOpen() && !err())
            return true;
        const QString error = ThreadContext::current().errorText();
        ThreadContext::current().clearError();
        Dialogs::instance().message(QStringLiteral("Kan ikke åpne: ") + m_name + QStringLiteral(" Feil: ") + error);
        return false;
    }
    Table &table() { return m_table; }
    Record &rec() { return m_table.rec(); }

private:
    QString m_name;
    Table m_table;
};

class Settlement : public Run {
public:
    explicit Settlement(bool holdings)
        : Run(settingsFor(holdings))
        , m_holdings(holdings)
    {
        m_document.pageWidth = 21000;
        m_document.pageHeight = 29700;
        setDocumentInfo(m_document, m_settings.procedure, Author::Empty);
        m_aar = Glo::rightTrimmed(glo().AAR);
        m_periodeNr = glo().PERIODE;
        const Record &inn = sharedTable(TableId::Innstillinger).rec();
        m_region = Glo::rightTrimmed(inn.text(INN::REGION_NR)) + u' ' + Glo::rightTrimmed(inn.text(INN::BESKRIVELSE));
        m_dato = DayDate::today();
    }

    // Reads the register into the report's own records, leaving out the
    // datasett that stopped before the report's year.
    bool prepare()
    {
        View register_(TableId::Datasett);
        if (!register_.open())
            return false;
        register_.setRange(DAT::DATASETTKEY, {});
        const int year = m_aar.toInt();
        for (;;) {
            const Read r = register_.next();
            if (r == Read::Error)
                return false;
            if (r == Read::End)
                break;
            const Record &d = register_.rec();
            if (d.num(DAT::IKKE_OPERATIVT) != 0
                && DayDate::toDate(qint32(d.num(DAT::IKKE_OPERATIVT_DATO))).year() < year)
                continue;
            m_datasett.push_back(d);
        }
        return true;
    }

protected:
    Read read() override { return m_next < m_datasett.size() ? (++m_next, Read::Kept) : Read::End; }

    double position() override
    {
        return m_datasett.empty() ? -1 : double(m_next) / double(m_datasett.size());
    }

    void open(PageBuilder &builder) override
    {
        builder.setPageHeader([this] { return pageHeader(); });
    }

    void detail(PageBuilder &builder) override
    {
        const Record &d = m_datasett[m_next - 1];
        const QString datafile = d.text(DAT::DATAFILE);
        Money sum;
        if (m_holdings) {
            DatasettTable kassebok(TableId::Kassebok, datafile);
            if (!kassebok.open())
                return;
            DatasettTable telleliste(TableId::Telleliste, datafile);
            if (!telleliste.open())
                return;
            sum = countList(telleliste).value_or(Money()) + debitsOnHoldingAccounts(kassebok);
        } else {
            DatasettTable telleliste(TableId::Telleliste, datafile);
            if (!telleliste.open())
                return;
            const std::optional<Money> total = countList(telleliste);
            if (!total)
                return;   // no count list for the period: no line
            sum = *total;
        }
        Band line(QStringLiteral("detail"));
        line.text(0, 0, 9000, d.text(DAT::DATASETT), Plain, Align::Left, QStringLiteral("datasett"));
        line.text(9500, 0, 4000, amount(sum), Plain, Align::Right, QStringLiteral("sum"));
        line.sum(QStringLiteral("sum"), sum);
        line.space(40);
        builder.print(line);
    }

private:
    static RunSettings settingsFor(bool holdings)
    {
        return chosenOutput(holdings ? QStringLiteral("Rapport13") : QStringLiteral("Rapport11"),
                            QStringLiteral("Datasett"), QStringLiteral("Progress..."), QStringLiteral("Lager raport"));
    }

    // The count list's total of the period; none when there is no count list.
    std::optional<Money> countList(DatasettTable &t)
    {
        t.rec().clear();
        t.rec().setText(TEL::AAR, m_aar);
        t.rec().setNum(TEL::PERIODE, m_periodeNr);
        t.table().get(TEL::TELLELISTE_KEY);
        const bool found = !err();
        ThreadContext::current().clearError();
        if (!found)
            return std::nullopt;
        return t.rec().money(TEL::SUM_TELLELISTE);
    }

    // The debits of the period on the ledger accounts beginning "0855" or
    // "0856", read in account order from "0855" until another account.
    Money debitsOnHoldingAccounts(DatasettTable &t)
    {
        Money sum;
        Record &k = t.rec();
        k.clear(Mark::Low);
        k.setText(K_B::AAR, m_aar);
        k.setNum(K_B::PERIODE, m_periodeNr);
        k.setText(K_B::HOVEDBOKKONTO, QStringLiteral("0855"));
        t.table().set(K_B::KASSEBOK_KEY1);
        for (;;) {
            t.table().next();
            if (err())
                break;
            const QString konto = k.text(K_B::HOVEDBOKKONTO).left(4);
            if (Glo::rightTrimmed(k.text(K_B::AAR)) != m_aar || k.num(K_B::PERIODE) != m_periodeNr
                || (konto != QLatin1String("0855") && konto != QLatin1String("0856")))
                break;
            sum += k.money(K_B::DEBET);
        }
        ThreadContext::current().clearError();
        return sum;
    }

    Band pageHeader() const
    {
        Band h(QStringLiteral("header"));
        h.text(0, 0, Width, m_region, Font{11, true}, Align::Left, QStringLiteral("region"));
        int y = h.height() + 100;
        h.text(0, y, 6000,
               m_holdings ? QStringLiteral("Kassebeholdning for periode:") : QStringLiteral("Kasseoppgjør for periode:"),
               Bold, Align::Left, QStringLiteral("title"));
        h.text(6200, y, 3000, m_aar + QStringLiteral(" - ") + QString::number(m_periodeNr), Bold, Align::Left,
               QStringLiteral("periode"));
        h.text(13000, y, 1800, QStringLiteral("Utskrevet:"), Plain);
        h.text(14800, y, 2000, shortDate(m_dato), Plain, Align::Left, QStringLiteral("dato"));
        y = h.height() + 200;
        h.text(0, y, 9000, QStringLiteral("Datasett:"), Bold);
        h.text(9500, y, 4000, QStringLiteral("Sum kassebeholdning"), Bold, Align::Right);
        y = h.height() + 40;
        h.line(0, y, Width, y, 20);
        h.space(80);
        return h;
    }

    bool m_holdings;
    QString m_aar;
    int m_periodeNr = 0;
    QString m_region;
    qint32 m_dato = 0;
    std::vector<Record> m_datasett;
    size_t m_next = 0;
};

Result runSettlement(bool holdings)
{
    Settlement report(holdings);
    if (!report.prepare()) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(QStringLiteral("Datasett"));
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordRetrievalError);
        return Result::Failed;
    }
    return report.exec();
}

}

Result Rapport11() { return runSettlement(false); }
Result Rapport13() { return runSettlement(true); }

}
