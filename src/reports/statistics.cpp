// The monthly (Rapport16) and yearly (Rapport17) statistics across every
// region: one column per region with the cash movements of all its
// datasett, then each datasett's balance at the end of the period. Each
// region is read through a connection of the report's own and each
// datasett's tables under the names its prefix gives them (regionvisit.h),
// so the user's connection, the shared records and the table names are
// never switched and the other windows go on undisturbed while the report
// runs beside them. Any number of regions: the columns continue in further
// blocks of five. A region whose database cannot be opened keeps its column
// with zero figures and a message, and the run goes on. A4 portrait.
#include "app/globals.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "platform/table/tableerror.h"
#include "regionvisit.h"
#include "reportcommon.h"
#include "reports.h"

namespace Reports {

using namespace Report;
using namespace Common;

QString regionTitle(const QString &beskrivelse)
{
    const QString upper = beskrivelse.toUpper();
    const std::pair<const char *, const char *> words[] = {
        {"NORD", "Nord"}, {"SØR", "Sør"}, {"VEST", "Vest"}, {"MIDT", "Midt"}, {"ØST", "Øst"}};
    for (const auto &[word, title] : words)
        if (upper.contains(QString::fromUtf8(word)))
            return QString::fromUtf8(title);
    return QString();
}

int statisticsMonth(int mnd) { return mnd >= 1 && mnd <= 12 ? mnd : QDate::currentDate().month(); }

namespace {

constexpr int Width = 19000;
constexpr int ColumnsPerBlock = 5;
constexpr int LabelWidth = 4400, ColumnWidth = 2900;
const Font Plain{9, false};
const Font Bold{9, true};

struct RegionColumn {
    QString nr;
    QString title;
    Money inng, utbetalinger, innbetalinger, utg;
    qint64 bilag = 0;
    qint64 brukere = 0;
    QString message;   // why the region's database could not be read

    // One posting counted in; its balance is the running one so far.
    void add(const Record &posting, Money &saldo)
    {
        innbetalinger += posting.money(K_B::KREDIT);
        utbetalinger += posting.money(K_B::DEBET);
        ++bilag;
        saldo = posting.money(K_B::SALDO);
    }
};

struct DatasettLine {
    QString datasett;
    std::optional<Money> saldo;   // none: the cash book could not be opened
};

void plainMessage(const QString &text) { Dialogs::instance().message(text); }

class Statistics : public Regions::RegionRun {
public:
    explicit Statistics(bool yearly)
        : RegionRun(settingsFor(yearly), Regions::Order::Key)
        , m_yearly(yearly)
    {
        m_document.pageWidth = 21000;
        m_document.pageHeight = 29700;
        setDocumentInfo(m_document, m_settings.procedure, Author::Empty);
        m_aar = Glo::rightTrimmed(glo().AAR);
        m_year = m_aar.toInt();
        m_mnd = statisticsMonth(glo().MND);
        m_dato = DayDate::today();
    }

protected:
    void open(PageBuilder &builder) override
    {
        // Every page begins with the title, the region columns and the
        // list's headings. The first page starts with the first list line,
        // after every region was visited, so it shows the final figures.
        builder.setPageHeader([this] {
            std::vector<Band> bands{pageHeader()};
            for (size_t first = 0; first < m_columns.size(); first += ColumnsPerBlock)
                bands.push_back(block(first));
            bands.push_back(listHeading());
            return bands;
        });
    }

    // One region: its column, and an entry per datasett it keeps.
    void detail(PageBuilder &) override
    {
        const Record &inn = region();
        RegionColumn column;
        column.nr = Glo::rightTrimmed(inn.text(INN::REGION_NR));
        column.title = regionTitle(inn.text(INN::BESKRIVELSE));
        Regions::Database db(Regions::connectionOf(inn));
        if (!db.connect()) {
            column.message = db.error();
            plainMessage(QStringLiteral("Kan ikke åpne: Datasett region nr: ") + column.nr + QStringLiteral(" Feil: ")
                         + column.message);
            m_columns.push_back(column);
            return;
        }
        visitDatasett(db, column);
        countUsers(db, column);
        m_columns.push_back(column);
    }

    void closing(PageBuilder &builder) override
    {
        for (const DatasettLine &l : m_list) {
            Band line(QStringLiteral("detail"));
            line.text(0, 0, 9000, l.datasett, Plain, Align::Left, QStringLiteral("datasett"));
            line.text(9500, 0, 3000, l.saldo ? amount(*l.saldo) : QStringLiteral("Kan ikke åpnes"), Plain,
                      Align::Right, QStringLiteral("saldo"));
            line.space(30);
            builder.print(line);
        }
    }

private:
    static RunSettings settingsFor(bool yearly)
    {
        return chosenOutput(yearly ? QStringLiteral("Rapport17") : QStringLiteral("Rapport16"),
                            QStringLiteral("Innstillinger"), QStringLiteral("Progress..."),
                            yearly ? QStringLiteral("Lager raport årsstatistikk")
                                   : QStringLiteral("Lager raport månedstatistikk"));
    }

    // A datasett table opened on the region's connection; a failure is told
    // with its name and error.
    static std::unique_ptr<Regions::RegionTable> openTable(Regions::Database &db, TableId id, const QString &name,
                                                           const QString &suffix = QString())
    {
        std::unique_ptr<Regions::RegionTable> t = db.open(id, name);
        if (!t)
            plainMessage(QStringLiteral("Kan ikke åpne: ") + (name.isEmpty() ? tableDef(id).name : name) + suffix
                         + QStringLiteral(" Feil: ") + db.error());
        return t;
    }
    // A table of the region itself (not of a datasett) opened and set at
    // its start in the order of key; null when it cannot be opened (told).
    static std::unique_ptr<Regions::RegionTable> openRegionTable(Regions::Database &db, TableId id, int key,
                                                                 const RegionColumn &column)
    {
        std::unique_ptr<Regions::RegionTable> t =
            openTable(db, id, QString(), QStringLiteral(" region nr: ") + column.nr);
        if (t) {
            t->table().clear();
            t->table().set(key, false);
        }
        return t;
    }

    void visitDatasett(Regions::Database &db, RegionColumn &column)
    {
        std::unique_ptr<Regions::RegionTable> datasett = openRegionTable(db, TableId::Datasett, DAT::DATASETTKEY, column);
        if (!datasett)
            return;
        std::vector<Record> rows;
        Table &t = datasett->table();
        for (t.next(); !err(); t.next()) {
            const Record &d = t.rec();
            if (d.num(DAT::IKKE_OPERATIVT) != 0
                && DayDate::toDate(qint32(d.num(DAT::IKKE_OPERATIVT_DATO))).year() < m_year)
                continue;
            rows.push_back(d);
        }
        ThreadContext::current().clearError();
        datasett.reset();
        for (const Record &d : rows) {
            DatasettLine line{Glo::rightTrimmed(d.text(DAT::DATASETT)), std::nullopt};
            if (m_yearly)
                line.saldo = yearFigures(db, d, column);
            else
                line.saldo = monthFigures(db, d, column);
            m_list.push_back(line);
        }
    }

    // The postings of the month: the incoming balance is that of the last
    // posting before the month (of an earlier year when the year has none).
    std::optional<Money> monthFigures(Regions::Database &db, const Record &d, RegionColumn &column)
    {
        const QString name = TableNames::nameFor(TableId::Kassebok, d.text(DAT::DATAFILE));
        std::unique_ptr<Regions::RegionTable> kassebok = openTable(db, TableId::Kassebok, name);
        if (!kassebok)
            return std::nullopt;
        Table &t = kassebok->table();
        Record &k = t.rec();
        const qint32 first = DayDate::fromDate(QDate(m_year, m_mnd, 1));
        const qint32 last = DayDate::fromDate(QDate(m_year, m_mnd, 1).addMonths(1).addDays(-1));
        Money saldo;
        k.clear(Mark::Low);
        k.setText(K_B::AAR, m_aar);
        k.setNum(K_B::DATO, first);
        t.set(K_B::KASSEBOK_KEY4);
        t.previous();
        if (!err()) {
            saldo = k.money(K_B::SALDO);
            column.inng += saldo;
        }
        ThreadContext::current().clearError();
        k.clear(Mark::Low);
        k.setText(K_B::AAR, m_aar);
        k.setNum(K_B::DATO, first);
        t.set(K_B::KASSEBOK_KEY4);
        for (t.next(); !err(); t.next()) {
            if (Glo::rightTrimmed(k.text(K_B::AAR)) != m_aar || k.num(K_B::DATO) < first || k.num(K_B::DATO) > last)
                break;
            column.add(k, saldo);
        }
        ThreadContext::current().clearError();
        column.utg += saldo;
        return saldo;
    }

    // The postings of the year from the incoming balance of its first period.
    std::optional<Money> yearFigures(Regions::Database &db, const Record &d, RegionColumn &column)
    {
        const QString datafile = d.text(DAT::DATAFILE);
        Money saldo;
        if (std::unique_ptr<Regions::RegionTable> periode =
                openTable(db, TableId::Periode, TableNames::nameFor(TableId::Periode, datafile))) {
            Table &t = periode->table();
            t.rec().clear(Mark::Low);
            t.rec().setText(PER::AAR, m_aar);
            t.rec().setNum(PER::PERIODE, 1);
            t.set(PER::PERIODE_KEY);
            t.next();
            if (err() || Glo::rightTrimmed(t.rec().text(PER::AAR)) != m_aar) {
                plainMessage(QStringLiteral("Ingen perioder registrert i ") + m_aar + QStringLiteral(" for datasett: ")
                             + Glo::rightTrimmed(d.text(DAT::DATASETT)));
            } else {
                saldo = t.rec().money(PER::INNG_SALDO);
                column.inng += saldo;
            }
            ThreadContext::current().clearError();
        }
        const QString name = TableNames::nameFor(TableId::Kassebok, datafile);
        std::unique_ptr<Regions::RegionTable> kassebok = openTable(db, TableId::Kassebok, name);
        if (!kassebok)
            return std::nullopt;
        Table &t = kassebok->table();
        Record &k = t.rec();
        k.clear(Mark::Low);
        k.setText(K_B::AAR, m_aar);
        t.set(K_B::KASSEBOK_KEY2);
        for (t.next(); !err(); t.next()) {
            if (Glo::rightTrimmed(k.text(K_B::AAR)) != m_aar)
                break;
            column.add(k, saldo);
        }
        ThreadContext::current().clearError();
        column.utg += saldo;
        return saldo;
    }

    // The region's users, "SYSTEM" not counted.
    void countUsers(Regions::Database &db, RegionColumn &column)
    {
        std::unique_ptr<Regions::RegionTable> users = openRegionTable(db, TableId::Saksbehandler, -1, column);
        if (!users)
            return;
        Table &t = users->table();
        for (t.next(); !err(); t.next())
            if (Glo::rightTrimmed(t.rec().text(SBH::IDENT)) != QLatin1String("SYSTEM"))
                ++column.brukere;
        ThreadContext::current().clearError();
    }

    // Up to five region columns, with their labels.
    Band block(size_t first) const
    {
        Band b(QStringLiteral("regioner"));
        const size_t end = std::min(m_columns.size(), first + ColumnsPerBlock);
        const char *labels[] = {"Region",          "Inngående saldo:", "Utbetalinger:",        "Innbetalinger:",
                                "Utgående saldo:", "Antall bilag:",    "Antall unike brukere:"};
        const char *fields[] = {"region", "inng", "ut", "inn", "utg", "bilag", "brukere"};
        const int lineHeight = Report::Fonts::lineHeight(Plain) + 40;
        for (int row = 0; row < 7; ++row) {
            const int y = row * lineHeight;
            b.text(0, y, LabelWidth, QString::fromUtf8(labels[row]), row == 0 ? Bold : Plain);
            for (size_t c = first; c < end; ++c) {
                const RegionColumn &col = m_columns[c];
                const int x = LabelWidth + int(c - first) * ColumnWidth;
                QString text;
                switch (row) {
                case 0: text = col.title; break;
                case 1: text = amount(col.inng); break;
                case 2: text = amount(col.utbetalinger); break;
                case 3: text = amount(col.innbetalinger); break;
                case 4: text = amount(col.utg); break;
                case 5: text = number(col.bilag); break;
                case 6: text = number(col.brukere); break;
                }
                b.text(x, y, ColumnWidth - 100, text, row == 0 ? Bold : Plain, Align::Right,
                       QStringLiteral("%1%2").arg(QLatin1String(fields[row])).arg(c - first + 1));
            }
        }
        int y = 7 * lineHeight;
        for (size_t c = first; c < end; ++c) {
            const RegionColumn &col = m_columns[c];
            if (col.message.isEmpty())
                continue;
            b.text(0, y, Width, QStringLiteral("Region ") + col.nr + QStringLiteral(": ") + col.message, Plain,
                   Align::Left, QStringLiteral("melding"));
            y = b.height() + 20;
        }
        b.space(250);
        return b;
    }

    static Band listHeading()
    {
        Band head(QStringLiteral("listehode"));
        head.text(0, 0, Width, QStringLiteral("Saldo på brukersteder på slutten av perioden:"), Bold);
        int y = head.height() + 80;
        head.text(0, y, 9000, QStringLiteral("Brukersted"), Bold);
        head.text(9500, y, 3000, QStringLiteral("Saldo"), Bold, Align::Right);
        y = head.height() + 30;
        head.line(0, y, 12500, y, 15);
        head.space(60);
        return head;
    }

    Band pageHeader() const
    {
        Band h(QStringLiteral("header"));
        h.text(0, 0, Width, QStringLiteral("Pollendravikt Vendral"), Font{10, true});
        int y = h.height() + 100;
        h.text(0, y, 8000, m_yearly ? QStringLiteral("Årssstatistikk") : QStringLiteral("Månedsstatistikk"),
               Font{12, true}, Align::Left, QStringLiteral("tittel"));
        h.text(13000, y, 1800, QStringLiteral("Utskrevet:"), Plain);
        h.text(14800, y, 2000, DayDate::formatShort(m_dato), Plain, Align::Left, QStringLiteral("dato"));
        y = h.height() + 60;
        h.text(0, y, 1000, QStringLiteral("År:"), Plain);
        h.text(1000, y, 1500, m_aar, Bold, Align::Left, QStringLiteral("aar"));
        if (!m_yearly) {
            h.text(3000, y, 1500, QStringLiteral("Måned:"), Plain);
            h.text(4500, y, 800, QString::number(m_mnd).rightJustified(2, u' '), Bold, Align::Left,
                   QStringLiteral("maaned"));
        }
        y = h.height() + 40;
        h.line(0, y, Width, y, 20);
        h.space(150);
        return h;
    }

    bool m_yearly;
    QString m_aar;
    int m_year = 0;
    int m_mnd = 1;
    qint32 m_dato = 0;
    std::vector<RegionColumn> m_columns;
    std::vector<DatasettLine> m_list;
};

Result runStatistics(bool yearly)
{
    Statistics report(yearly);
    return report.run();
}

}

Result Rapport16() { return runStatistics(false); }
Result Rapport17() { return runStatistics(true); }

}
