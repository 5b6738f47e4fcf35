// The register of regions and datasett (Rapport09): every region of the
// local settings in stored order and, under each, every datasett of that
// region's own database with its dates and the share of the calendar year
// it was in operation. Each region is read through a connection of the
// report's own (regionvisit.h), so the user's region, connection and
// datasett are never switched. A4 portrait, always previewed; a PDF goes
// into the current datasett's archive directory.
#include "app/globals.h"
#include "app/shellfiles.h"
#include "platform/daydate.h"
#include "platform/errormanager.h"
#include "regionvisit.h"
#include "reportcommon.h"
#include "reports.h"
#include <QTime>
#include <cmath>

namespace Reports {

using namespace Report;
using namespace Common;

std::optional<YearShare> yearShare(const Record &datasett, int year)
{
    const qint32 yearEnd = DayDate::fromDate(QDate(year, 12, 31));
    const qint32 yearBefore = DayDate::fromDate(QDate(year - 1, 12, 31));
    const double days = yearEnd - yearBefore;
    const qint32 created = qint32(datasett.num(DAT::OPPRETTET_DATO));
    const bool createdBefore = DayDate::toDate(created).year() < year;   // no date counts as before
    auto tenths = [&](qint32 from, qint32 to) { return int(std::lround((to - from) * 10.0 / days)); };
    if (datasett.num(DAT::IKKE_OPERATIVT) != 0) {
        const qint32 stopped = qint32(datasett.num(DAT::IKKE_OPERATIVT_DATO));
        if (DayDate::toDate(stopped).year() < year)
            return std::nullopt;
        return YearShare{createdBefore ? tenths(yearBefore, stopped) : tenths(created, stopped), false};
    }
    return YearShare{createdBefore ? 10 : tenths(created, yearEnd), true};
}

QString registerArchiveName(const QString &archiveDirectory, qint32 today)
{
    return Glo::rightTrimmed(archiveDirectory) + QStringLiteral("/Rapport brukersteder ")
        + DayDate::toDate(today).toString(QStringLiteral("dd-MM-yy")) + QStringLiteral(".pdf");
}

namespace {

constexpr int Width = 19000;
const Font Plain{9, false};
const Font Bold{9, true};
// Columns: name, created, stopped, share.
constexpr int ColDato = 9000, ColStopp = 11500, ColAndel = 14000, AndelWidth = 2500;

// Tenths as "0.5", "-0.2", "1.0": one decimal, a period as decimal sign.
QString tenthsText(int tenths)
{
    const int a = std::abs(tenths);
    return (tenths < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10) + u'.' + QString::number(a % 10);
}

QString createdText(qint32 day)
{
    const QDate d = DayDate::toDate(day);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
}

QString stoppedText(qint32 day)
{
    const QDate d = DayDate::toDate(day);
    return d.isValid() ? d.toString(QStringLiteral("d.M.yy")) : QString();
}

class RegionRegister : public Regions::RegionRun {
public:
    explicit RegionRegister(qint32 today)
        : RegionRun(settingsFor(today), Regions::Order::Stored)
        , m_today(today)
        , m_time(QTime::currentTime())
    {
        m_document.pageWidth = 21000;
        m_document.pageHeight = 29700;
        m_document.title = QStringLiteral("Regioner og datasett");
        m_document.creator = QStringLiteral("Pollendravikt");
        m_document.producer = m_settings.procedure;
        m_document.subject = m_settings.procedure;
        m_year = DayDate::toDate(today).year();
    }

protected:
    void open(PageBuilder &builder) override
    {
        builder.setPageHeader([this, &builder] { return pageHeader(int(builder.document().pages.size())); });
    }

    void detail(PageBuilder &builder) override
    {
        const Record &inn = region();
        const QString description = Glo::rightTrimmed(inn.text(INN::BESKRIVELSE));
        Band head(QStringLiteral("region"));
        const Font regionFont{10, true};
        head.text(0, 0, 1800, QStringLiteral("Region:"), regionFont);
        head.text(1800, 0, 1500, Glo::rightTrimmed(inn.text(INN::REGION_NR)), regionFont, Align::Left,
                  QStringLiteral("region"));
        head.text(3800, 0, 2000, QStringLiteral("Datasett:"), regionFont);
        head.text(5800, 0, Width - 5800, description, regionFont, Align::Left, QStringLiteral("beskrivelse"));
        head.space(60);
        builder.print(head);

        int count = 0;
        int regionTenths = 0;
        Regions::Database db(Regions::connectionOf(inn));
        std::unique_ptr<Regions::RegionTable> datasett;
        if (db.connect())
            datasett = db.open(TableId::Datasett);
        if (!datasett) {
            // The region's database cannot be read: said under its line, and
            // its sum shows no datasett.
            Band failure(QStringLiteral("failure"));
            failure.text(300, 0, Width - 300, QStringLiteral("Kan ikke åpne databasen til regionen: ") + db.error(),
                         Plain, Align::Left, QStringLiteral("melding"));
            failure.space(40);
            builder.print(failure);
        } else {
            Table &t = datasett->table();
            t.clear();
            t.set(DAT::DATASETTKEY, false);
            for (;;) {
                t.next();
                if (err())
                    break;
                const Record &d = t.rec();
                const std::optional<YearShare> share = yearShare(d, m_year);
                if (!share)
                    continue;
                if (share->counted)
                    regionTenths += share->tenths;
                m_allTenths += share->tenths;
                ++count;
                ++m_count;
                Band line(QStringLiteral("datasett"));
                line.text(300, 0, 400, QStringLiteral("-"), Plain);
                line.text(700, 0, ColDato - 900, Glo::rightTrimmed(d.text(DAT::DATASETT)), Plain, Align::Left,
                          QStringLiteral("datasett"));
                line.text(ColDato, 0, 2300, createdText(qint32(d.num(DAT::OPPRETTET_DATO))), Plain, Align::Left,
                          QStringLiteral("opprettet"));
                line.text(ColStopp, 0, 2300, stoppedText(qint32(d.num(DAT::IKKE_OPERATIVT_DATO))), Plain,
                          Align::Left, QStringLiteral("deaktivert"));
                line.text(ColAndel, 0, AndelWidth, tenthsText(share->tenths), Plain, Align::Right,
                          QStringLiteral("andel"));
                line.space(30);
                builder.print(line);
            }
            ThreadContext::current().clearError();
        }

        Band sum(QStringLiteral("regionsum"));
        sum.text(0, 0, ColAndel - 200,
                 QStringLiteral("Antall datasett ") + description + QStringLiteral(": ")
                     + QString::number(count).rightJustified(3, u' '),
                 Plain, Align::Left, QStringLiteral("tekst"));
        sum.text(ColAndel, 0, AndelWidth, tenthsText(regionTenths), Bold, Align::Right, QStringLiteral("andel"));
        int y = sum.height() + 40;
        sum.line(ColAndel, y, ColAndel + AndelWidth, y, 15);
        sum.line(ColAndel, y + 50, ColAndel + AndelWidth, y + 50, 15);
        sum.space(250);
        builder.print(sum);
    }

    void closing(PageBuilder &builder) override
    {
        Band total(QStringLiteral("total"));
        total.text(0, 0, 3500, QStringLiteral("Antall datasett:"), Bold);
        total.text(3500, 0, 1200, QString::number(m_count).rightJustified(3, u' '), Bold, Align::Right,
                   QStringLiteral("antall"));
        total.text(ColAndel, 0, AndelWidth, tenthsText(m_allTenths), Bold, Align::Right, QStringLiteral("andel"));
        int y = total.height() + 40;
        total.line(0, y, Width, y, 20);
        y += 60;
        const Font small{7, false};
        total.text(0, y, 1500, QStringLiteral("Utskrevet:"), small);
        total.text(1500, y, 1500, createdText(m_today), small, Align::Left, QStringLiteral("utskrevet"));
        total.text(3000, y, 1000, m_time.toString(QStringLiteral("hh:mm")), small, Align::Left,
                   QStringLiteral("tid"));
        builder.print(total);
    }

    void afterOutput() override
    {
        // A PDF goes to the printer from the desktop, once.
        if (output() == Output::Pdf && !pdfWritten().isEmpty()) {
            glo().BRUKERSTEDER_PDF = pdfWritten();
            ApneFil(nullptr, QStringLiteral("Print"), pdfWritten());
        }
    }

private:
    static RunSettings settingsFor(qint32 today)
    {
        RunSettings s = chosenOutput(QStringLiteral("Rapport09"), QStringLiteral("Innstillinger"),
                                     QStringLiteral("Progress..."), QStringLiteral("Lager rapport datasett"));
        s.preview = true;   // always, whatever the user's setting
        s.pdfFile = registerArchiveName(sharedTable(TableId::Datasett).rec().text(DAT::ARKIVKATALOG), today);
        return s;
    }

    Band pageHeader(int page) const
    {
        Band h(QStringLiteral("header"));
        h.text(0, 0, 12000, QStringLiteral("Orv - Pollendravikt"), Font{12, true});
        h.text(15500, 0, 1500, QStringLiteral("Side:"), Plain);
        h.text(17000, 0, 2000, QString::number(page).rightJustified(3, u' '), Plain, Align::Right,
               QStringLiteral("side"));
        int y = h.height() + 150;
        h.text(0, y, 8000, QStringLiteral("Registrerte regioner og datasett"), Bold);
        h.text(8000, y, 1500, QString::number(m_year), Bold, Align::Left, QStringLiteral("aar"));
        y = h.height() + 150;
        h.text(ColDato, y, 2300, QStringLiteral("Opprettet"), Bold);
        h.text(ColStopp, y, 2300, QStringLiteral("Deaktivert"), Bold);
        h.text(ColAndel - 500, y, AndelWidth + 500, QStringLiteral("Andel av året"), Bold, Align::Right);
        y = h.height() + 40;
        h.line(0, y, Width, y, 20);
        h.space(120);
        return h;
    }

    qint32 m_today;
    QTime m_time;
    int m_year = 0;
    int m_count = 0;
    int m_allTenths = 0;
};

}

Result Rapport09(qint32 today)
{
    glo().BRUKERSTEDER_PDF.clear();
    RegionRegister report(today > 0 ? today : DayDate::today());
    return report.run();
}

}
