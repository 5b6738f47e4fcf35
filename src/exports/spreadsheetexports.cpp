#include "spreadsheetexports.h"
#include "data/tabledefs.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/table/collation.h"
#include "platform/table/table.h"
#include "platform/table/tableerror.h"
#include "platform/text.h"
#include "platform/threadcontext.h"

// --- value formats ----------------------------------------------------------------------------

namespace {
QString rightAligned(const QString &text, int width) { return text.rightJustified(width, u' ', false); }

int digitsBeforeComma(Money amount)
{
    qint64 kroner = amount.ore() < 0 ? -(amount.ore() / 100) : amount.ore() / 100;
    int digits = 1;
    while (kroner >= 10) {
        kroner /= 10;
        ++digits;
    }
    return digits;
}
}

namespace Verdiformat {
QString belopA(Money amount)
{
    if (amount.isZero())
        return QString(11, u' ');
    return rightAligned(amount.format(digitsBeforeComma(amount) < 7), 11);
}

QString belopB(Money amount) { return amount.isZero() ? QString(11, u' ') : rightAligned(amount.format(false), 11); }

QString belopC(Money amount) { return belopD(amount); }

QString belopD(Money amount) { return amount.isZero() ? QString(10, u' ') : rightAligned(amount.format(false), 10); }

QString dato(qint32 day) { return DayDate::formatShort(day).leftJustified(8); }

QString bilagsnr(qint64 number) { return number == 0 ? QString(4, u' ') : QStringLiteral("%1").arg(number, 4); }

QString periode(qint64 period) { return QStringLiteral("%1").arg(period, 2); }
}

// --- the walk over the region's datasett --------------------------------------------------------

namespace {
QString errText() { return ThreadContext::current().errorText(); }
bool endOfRows() { return err() == TableError::RecordNotAvailable || err() == TableError::RecordNotFound; }

// The table of a datasett, opened under the name its prefix gives it.
class DatasettTable {
public:
    DatasettTable(TableId id, const QString &datafile)
        : m_table(tableDef(id))
        , m_name(TableNames::nameFor(id, datafile))
        , m_shownName(m_name)
    {
        // A prefix that may not name a table still names it in the message.
        if (m_shownName.isEmpty())
            m_shownName = TableNames::prefixOf(datafile) + u'_' + tableDef(id).name;
        m_table.setNameSource(&m_name);
    }
    ~DatasettTable()
    {
        if (m_table.isOpen())
            m_table.close();
    }
    Table &table() { return m_table; }
    Record &rec() { return m_table.rec(); }

    bool open()
    {
        m_table.open(AccessMode::ReadOnly);
        if (!err())
            return true;
        fail();
        return false;
    }
    // The plain message for a table that failed.
    void fail()
    {
        Dialogs::instance().message(QStringLiteral("Kan ikke åpne: ") + m_shownName + QStringLiteral(" Feil: ")
                                    + errText().trimmed());
    }

private:
    Table m_table;
    QString m_name;
    QString m_shownName;
};

// The count list of the period: its total, none, or a failed read (false).
bool readCountList(DatasettTable &t, const QString &aar, int periode, std::optional<Money> *total)
{
    t.rec().clear();
    t.rec().setText(TEL::AAR, aar);
    t.rec().setNum(TEL::PERIODE, periode);
    t.table().get(TEL::TELLELISTE_KEY);
    if (!err()) {
        *total = t.rec().money(TEL::SUM_TELLELISTE);
        return true;
    }
    if (endOfRows())
        return true;
    t.fail();
    return false;
}

bool samePeriod(const Record &r, int aarField, int periodeField, const QString &aar, int periode)
{
    return Collation::equal(r.text(aarField), aar) && r.num(periodeField) == periode;
}

// The postings of the period from ledger account "0855" on, up to and
// including the first whose account does not count.
bool readCashPostings(DatasettTable &t, const QString &aar, int periode, std::vector<Record> *out)
{
    t.rec().clear(Mark::Low);
    t.rec().setText(K_B::AAR, aar);
    t.rec().setNum(K_B::PERIODE, periode);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("0855"));
    t.table().set(K_B::KASSEBOK_KEY1);
    for (t.table().next(); !err(); t.table().next()) {
        if (!samePeriod(t.rec(), K_B::AAR, K_B::PERIODE, aar, periode))
            return true;
        out->push_back(t.rec());
        if (!kassebeholdningskonto(t.rec().text(K_B::HOVEDBOKKONTO)))
            return true;
    }
    if (endOfRows())
        return true;
    t.fail();
    return false;
}
}

bool visesForAar(const Record &datasett, const QString &aar)
{
    if (datasett.num(DAT::IKKE_OPERATIVT) == 0)
        return true;
    const QDate ut = DayDate::toDate(qint32(datasett.num(DAT::IKKE_OPERATIVT_DATO)));
    return ut.isValid() && ut.year() >= aar.trimmed().toInt();
}

bool kassebeholdningskonto(const QString &hovedbokkonto)
{
    const QStringView first4 = QStringView(hovedbokkonto).left(4);
    return first4 == u"0855" || first4 == u"0856";
}

Money kassebeholdning(const DatasettTall &tall)
{
    Money holding;
    for (const Record &p : tall.kasseposteringer) {
        if (!kassebeholdningskonto(p.text(K_B::HOVEDBOKKONTO)))
            break;
        holding += p.money(K_B::DEBET);
    }
    return holding + tall.telleliste.value_or(Money());
}

std::optional<std::vector<DatasettTall>> lesDatasettTall(const QString &aar, int periode, bool kassebok)
{
    Table register_(tableDef(TableId::Datasett));
    register_.setNameSource(&TableNames::sqlName(TableId::Datasett));
    register_.open(AccessMode::ReadOnly);
    std::vector<DatasettTall> out;
    if (!err()) {
        register_.set(DAT::DATASETTKEY, false);
        for (register_.next(); !err(); register_.next())
            out.push_back(DatasettTall{register_.rec(), false, std::nullopt, {}});
    }
    if (!endOfRows()) {
        Dialogs::instance().message(QStringLiteral("Kan ikke åpne: ") + register_.nameToOpen()
                                    + QStringLiteral(" Feil: ") + errText().trimmed());
        if (register_.isOpen())
            register_.close();
        return std::nullopt;
    }
    register_.close();

    for (DatasettTall &d : out) {
        if (!visesForAar(d.datasett, aar))
            continue;
        const QString datafile = d.datasett.text(DAT::DATAFILE);
        if (kassebok) {
            DatasettTable postings(TableId::Kassebok, datafile);
            DatasettTable counts(TableId::Telleliste, datafile);
            d.lest = postings.open() && counts.open() && readCountList(counts, aar, periode, &d.telleliste)
                     && readCashPostings(postings, aar, periode, &d.kasseposteringer);
        } else {
            DatasettTable counts(TableId::Telleliste, datafile);
            d.lest = counts.open() && readCountList(counts, aar, periode, &d.telleliste);
        }
    }
    ThreadContext::current().clearError();
    return out;
}

// --- count-list and cash-holding workbooks --------------------------------------------------------

namespace {
Grid regionHeading(const RegionHode &hode, const QString &title)
{
    Grid g;
    g.setText(CelleRC(1, 1), rightTrimmed(hode.regionNr) + u' ' + rightTrimmed(hode.beskrivelse));
    g.setText(CelleRC(1, 2), QStringLiteral("Utskrevet: ") + Verdiformat::dato(hode.idag));
    g.setText(CelleRC(2, 1), title + hode.aar + u'-' + (hode.periode ? QString::number(hode.periode) : QString()));
    g.setText(CelleRC(4, 1), QStringLiteral("Datasett"));
    g.setText(CelleRC(4, 2), QStringLiteral("Sum kassebeholdning"));
    return g;
}

// An amount A as the text it is shown as, right-aligned in its eleven
// positions; blank (no cell) when zero.
void setAmountA(Grid &g, int row, int column, Money amount)
{
    if (!amount.isZero())
        g.setText(CelleRC(row, column), Verdiformat::belopA(amount));
}

constexpr int FirstDataRow = 6;
}

Grid tellelisteGrid(const RegionHode &hode, const std::vector<DatasettTall> &datasett)
{
    Grid g = regionHeading(hode, QStringLiteral("Telleliste for periode: "));
    int row = FirstDataRow - 1;
    for (const DatasettTall &d : datasett) {
        if (!visesForAar(d.datasett, hode.aar) || !d.lest || !d.telleliste)
            continue;
        ++row;
        g.setText(CelleRC(row, 1), rightTrimmed(d.datasett.text(DAT::DATASETT)));
        setAmountA(g, row, 2, *d.telleliste);
    }
    return g;
}

Grid kassebeholdningGrid(const RegionHode &hode, const std::vector<DatasettTall> &datasett)
{
    Grid g = regionHeading(hode, QStringLiteral("Kassebeholdning for periode: "));
    int row = FirstDataRow - 1;
    for (const DatasettTall &d : datasett) {
        if (!visesForAar(d.datasett, hode.aar) || !d.lest)
            continue;
        ++row;
        g.setText(CelleRC(row, 1), rightTrimmed(d.datasett.text(DAT::DATASETT)));
        setAmountA(g, row, 2, kassebeholdning(d));
    }
    return g;
}

// --- preliminary cash day book ---------------------------------------------------------------

Grid forelopigKassebokGrid(const ForelopigKassebok &bok)
{
    using namespace Verdiformat;
    Grid g;
    auto put = [&g](int row, int column, const QString &text) { g.setText(CelleRC(row, column), text); };
    const Record &per = bok.periode;
    const QString kasseKonto = bok.kasseHovedbokkonto.leftJustified(8);
    const QString kasseSted = bok.kasseKoststed.leftJustified(8);

    put(1, 1, QStringLiteral("Foreløpig kassadagbok sortert på løpenummer"));
    put(3, 1, QStringLiteral("År:"));
    put(3, 2, bok.aar);
    put(3, 3, QStringLiteral("Kasse:"));
    put(3, 4, rightTrimmed(bok.kasseKoststed));
    put(4, 1, QStringLiteral("Periode:"));
    put(4, 2, periode(per.num(PER::PERIODE)));
    put(4, 3, rightTrimmed(per.text(PER::TEKST)));
    static const char *const titles[10] = {"Løpenr", "Konto", "Koststed", "Prosjekt", "Formål",
                                           "Dato",   "Tekst", "Debet",    "Kredit",   "Saldo"};
    for (int c = 0; c < 10; ++c)
        put(5, c + 1, QString::fromUtf8(titles[c]));
    put(6, 2, kasseKonto);
    put(6, 3, kasseSted);
    put(6, 7, QStringLiteral("Inngående saldo"));
    put(6, 10, belopB(per.money(PER::INNG_SALDO)));

    int row = 6;
    Money debet, kredit;
    for (const Record &p : bok.posteringer) {
        ++row;
        put(row, 1, bilagsnr(p.num(K_B::BILAGSNR)));
        put(row, 2, p.text(K_B::HOVEDBOKKONTO).leftJustified(8));
        put(row, 3, p.text(K_B::KOSTSTED).leftJustified(7));
        put(row, 4, p.text(K_B::PROSJEKT).leftJustified(5));
        put(row, 5, p.text(K_B::FORMAAL).leftJustified(3));
        put(row, 6, dato(qint32(p.num(K_B::DATO))));
        put(row, 7, rightTrimmed(p.text(K_B::TEKST)));
        put(row, 8, belopC(p.money(K_B::DEBET)));
        put(row, 9, belopC(p.money(K_B::KREDIT)));
        put(row, 10, belopB(p.money(K_B::SALDO)));
        debet += p.money(K_B::DEBET);
        kredit += p.money(K_B::KREDIT);
    }
    ++row;
    put(row, 2, kasseKonto);
    put(row, 3, kasseSted);
    put(row, 7, QStringLiteral("Utgående saldo"));
    put(row, 10, belopB(per.money(PER::UTG_SALDO)));
    ++row;
    put(row, 7, QStringLiteral("Sum i perioden"));
    put(row, 8, belopC(debet));
    put(row, 9, belopD(kredit));
    return g;
}

std::optional<ForelopigKassebok> lesForelopigKassebok(const Record &datasett, const QString &aar, int periode)
{
    const QString datafile = datasett.text(DAT::DATAFILE);
    DatasettTable periods(TableId::Periode, datafile);
    DatasettTable postings(TableId::Kassebok, datafile);
    if (!periods.open() || !postings.open())
        return std::nullopt;

    ForelopigKassebok bok;
    bok.aar = aar;
    bok.kasseHovedbokkonto = datasett.text(DAT::KASSE_HOVEDBOKKONTO);
    bok.kasseKoststed = datasett.text(DAT::KASSE_KOSTSTED);

    periods.rec().clear();
    periods.rec().setText(PER::AAR, aar);
    periods.rec().setNum(PER::PERIODE, periode);
    periods.table().get(PER::PERIODE_KEY);
    if (err() && !endOfRows()) {
        periods.fail();
        return std::nullopt;
    }
    bok.periode = Record(&tableDef(TableId::Periode));
    if (!err())
        bok.periode = periods.rec();

    postings.rec().clear(Mark::Low);
    postings.rec().setText(K_B::AAR, aar);
    postings.rec().setNum(K_B::PERIODE, periode);
    postings.table().set(K_B::KASSEBOK_KEY2);
    for (postings.table().next(); !err(); postings.table().next()) {
        if (!samePeriod(postings.rec(), K_B::AAR, K_B::PERIODE, aar, periode))
            break;
        bok.posteringer.push_back(postings.rec());
    }
    if (err() && !endOfRows()) {
        postings.fail();
        return std::nullopt;
    }
    ThreadContext::current().clearError();
    return bok;
}

QString posteringerSkrevet(int antall) { return QStringLiteral("%1 Posteringer er skrevet").arg(antall, 3); }
