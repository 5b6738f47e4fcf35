#include "reportcommon.h"
#include "app/globals.h"
#include "data/tablenames.h"
#include "platform/daydate.h"
#include "platform/table/collation.h"
#include "platform/table/tableerror.h"
#include <QLocale>
#include <QSqlQuery>

namespace Reports::Common {

View::View(TableId id)
    : m_id(id)
    , m_table(tableDef(id))
{
    m_table.setNameSource(&TableNames::sqlName(id));
}

View::~View()
{
    if (m_table.isOpen())
        m_table.close();
    ThreadContext::current().clearError();
}

bool View::open()
{
    m_table.open(AccessMode::ReadOnly);
    return m_table.isOpen() && !err();
}

void View::setRange(int key, const std::vector<std::pair<int, QVariant>> &equal)
{
    m_key = key;
    m_range = equal;
    m_started = false;
    m_read = 0;
}

bool View::inRange() const
{
    const Record &r = m_table.rec();
    for (const auto &[field, value] : m_range) {
        if (value.typeId() == QMetaType::QString) {
            if (!Collation::equal(r.text(field), value.toString()))
                return false;
        } else if (r.num(field) != value.toLongLong()) {
            return false;
        }
    }
    return true;
}

Report::Read View::next()
{
    if (!m_started) {
        m_started = true;
        Record &r = m_table.rec();
        r.clear(Mark::Low);
        for (const auto &[field, value] : m_range) {
            if (value.typeId() == QMetaType::QString)
                r.setText(field, value.toString());
            else
                r.setNum(field, value.toLongLong());
        }
        m_table.set(m_key);
    }
    m_table.next();
    if (err() == TableError::RecordNotAvailable) {
        ThreadContext::current().clearError();
        return Report::Read::End;
    }
    if (err())
        return Report::Read::Error;
    if (!inRange())
        return Report::Read::End;
    ++m_read;
    return Report::Read::Kept;
}

qint64 View::countRange()
{
    SqlSession *session = m_table.session();
    if (!session)
        return -1;
    const Dialect d = session->dialect();
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(d, m_table.nameInUse());
    QStringList where;
    for (const auto &[field, value] : m_range)
        where << quoteIdentifier(d, m_table.def().fields[field].column) + QStringLiteral(" = ?");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    QSqlQuery *q = session->prepared(sql);
    if (!q) {
        ThreadContext::current().clearError();
        return -1;
    }
    for (int i = 0; i < int(m_range.size()); ++i)
        q->bindValue(i, m_range[i].second);
    qint64 n = -1;
    if (q->exec() && q->next())
        n = q->value(0).toLongLong();
    q->finish();
    return n;
}

Record periodRow(const QString &aar, int periode)
{
    View v(TableId::Periode);
    Record row = v.rec();
    row.clear();
    if (v.open()) {
        v.rec().clear();
        v.rec().setText(PER::AAR, aar);
        v.rec().setNum(PER::PERIODE, periode);
        v.table().get(PER::PERIODE_KEY);
        if (!err())
            row = v.rec();
    }
    ThreadContext::current().clearError();
    return row;
}

QString userName(const QString &ident)
{
    View own(TableId::Saksbehandler);
    QString name;
    if (own.open()) {
        own.rec().clear();
        own.rec().setText(SBH::IDENT, ident);
        own.table().get(SBH::SAKSBEH_KEY);
        if (!err())
            name = own.rec().text(SBH::NAVN);
    }
    ThreadContext::current().clearError();
    return name;
}

QString heading()
{
    return Glo::rightTrimmed(sharedTable(TableId::Innstillinger).rec().text(INN::BESKRIVELSE)) + QStringLiteral(" - ")
        + Glo::rightTrimmed(sharedTable(TableId::Datasett).rec().text(DAT::DATASETT));
}

QString shortDate(qint32 day)
{
    const QDate d = DayDate::toDate(day);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
}

QString amount(Money m) { return m.format(true, true); }

QString number(qint64 n, bool grouped)
{
    if (n == 0)
        return QString();
    if (!grouped)
        return QString::number(n);
    QString digits = QString::number(n < 0 ? -n : n);
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    return n < 0 ? u'-' + digits : digits;
}

QString periodNumber(int periode) { return QStringLiteral("%1").arg(periode, 2); }

void signatureBlock(Report::Band &t, qint32 dato)
{
    using Report::Align;
    const Report::Font plain{9, false};
    int y = t.height() + 1200;
    t.text(0, y, 6000, shortDate(dato), plain, Align::Left, QStringLiteral("dato"));
    y = t.height() + 60;
    const char *labels[] = {"Dato", "Attestasjon", "Anvisning"};
    for (int i = 0; i < 3; ++i) {
        const int x = i * 9000;
        t.line(x, y, x + 7000, y, 15);
        t.text(x, y + 60, 7000, QLatin1String(labels[i]), plain, Align::Left,
               QStringLiteral("sign_") + QString::number(i + 1));
    }
}

void text(Report::Band &band, const Column &c, int y, const QString &value, const Report::Font &font,
          const QString &field)
{
    band.text(c.x, y, c.w, value, font, c.align, field);
}

Report::RunSettings chosenOutput(const QString &procedure, const QString &table, const QString &progressTitle,
                                 const QString &progressText)
{
    Report::RunSettings s;
    s.procedure = procedure;
    s.progressTitle = progressTitle;
    s.progressText = progressText;
    s.table = table;
    s.outputs = Report::RunSettings::Outputs::Choose;
    s.preview = glo().FORHANDSVISNING != 0;
    return s;
}

CashBookRun::CashBookRun(Report::RunSettings settings)
    : Run(std::move(settings))
{
    m_document.pageWidth = 29700;
    m_document.pageHeight = 21000;
    setDocumentInfo(m_document, m_settings.procedure);
    m_aar = Glo::rightTrimmed(glo().AAR);
    m_periodeNr = glo().PERIODE;
    m_per = periodRow(m_aar, m_periodeNr);
    m_heading = heading();
    m_periodeTekst = m_per.text(PER::TEKST);
    m_dato = DayDate::today();
    const Record &dat = sharedTable(TableId::Datasett).rec();
    m_kasseKonto = dat.text(DAT::KASSE_HOVEDBOKKONTO);
    m_kasseKoststed = dat.text(DAT::KASSE_KOSTSTED);
}

double CashBookRun::position()
{
    return m_count > 0 ? double(m_kassebok.read()) / double(m_count) : -1;
}

void CashBookRun::open(Report::PageBuilder &builder)
{
    builder.setPageHeader([this] { return pageHeader(); });
}

void CashBookRun::headerTop(Report::Band &h, int width, int titleX, const QString &title) const
{
    using Report::Align;
    const Report::Font plain{9, false};
    h.text(0, 0, width, m_heading, Report::Font{12, true}, Align::Left, QStringLiteral("heading"));
    int y = h.height() + 120;
    h.text(0, y, 1300, QStringLiteral("Årstall:"), plain);
    h.text(1300, y, 900, m_aar, plain, Align::Left, QStringLiteral("aar"));
    h.text(2400, y, 1100, QStringLiteral("Kasse:"), plain);
    h.text(3500, y, 1600, Glo::rightTrimmed(m_kasseKoststed.left(6)), plain, Align::Left, QStringLiteral("kasse"));
    h.text(titleX, y, width - titleX, title, Report::Font{10, true}, Align::Left, QStringLiteral("title"));
    y = h.height() + 60;
    h.text(0, y, 1300, QStringLiteral("Periode:"), plain);
    h.text(1300, y, 500, periodNumber(m_periodeNr), plain, Align::Right, QStringLiteral("periode"));
    h.text(2000, y, 7000, m_periodeTekst, plain, Align::Left, QStringLiteral("periodetekst"));
}

void setDocumentInfo(Report::Document &document, const QString &procedure, Author author)
{
    document.title = QStringLiteral("Pollendravikt");
    document.creator = QStringLiteral("pollendravikt");
    document.producer = procedure;
    document.subject = procedure;
    document.author = author == Author::User ? Glo::rightTrimmed(glo().IDENT) : QString();
    document.keywords.clear();
}

}
