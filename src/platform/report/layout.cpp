#include "layout.h"
#include <cmath>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <memory>

namespace Report {

namespace {
// Metrics are taken once per weight on a font with an em of 2540 pixels,
// large enough that hinting plays no part, and scaled to the point size:
// an em of p points is p / 72 * 2540 hundredths of a millimetre.
constexpr int MeasureEm = 2540;

const QFontMetricsF &metrics(bool bold)
{
    static std::unique_ptr<QFontMetricsF> m[2];
    auto &slot = m[bold ? 1 : 0];
    if (!slot) {
        QFont f(Fonts::family());
        f.setPixelSize(MeasureEm);
        f.setBold(bold);
        f.setKerning(true);
        f.setStyleStrategy(QFont::PreferOutline);
        f.setHintingPreference(QFont::PreferNoHinting);
        slot = std::make_unique<QFontMetricsF>(f);
    }
    return *slot;
}

double scale(const Font &font) { return font.points / 72.0; }
}

namespace Fonts {

QString family()
{
    static const QString chosen = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *wanted : {"Liberation Sans", "DejaVu Sans"})
            if (families.contains(QLatin1String(wanted), Qt::CaseInsensitive))
                return QString::fromLatin1(wanted);
        return QStringLiteral("Sans Serif");
    }();
    return chosen;
}

QFont qfont(const Font &font)
{
    QFont f(family());
    f.setPointSizeF(font.points);
    f.setBold(font.bold);
    f.setKerning(true);
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double width(const QString &text, const Font &font)
{
    // Reports print the same accounts, dates and labels over and over:
    // each text is shaped once per weight.
    static QHash<QString, double> cache[2];
    QHash<QString, double> &c = cache[font.bold ? 1 : 0];
    auto it = c.constFind(text);
    if (it == c.constEnd()) {
        if (c.size() > 50000)
            c.clear();
        it = c.insert(text, metrics(font.bold).horizontalAdvance(text));
    }
    return *it * scale(font);
}

double ascent(const Font &font)
{
    const QFontMetricsF &m = metrics(font.bold);
    // The leading is split above and below the glyphs.
    return (m.ascent() + m.leading() / 2) * scale(font);
}

int lineHeight(const Font &font)
{
    return int(std::ceil(metrics(font.bold).lineSpacing() * scale(font)));
}

QStringList wrap(const QString &text, const Font &font, int maxWidth)
{
    QStringList out;
    // A little room for the difference between these metrics and a device's.
    const double limit = maxWidth * 0.98;
    for (const QString &paragraph : text.split(u'\n')) {
        // Most texts fit as they are, blanks and all.
        if (width(paragraph, font) <= limit) {
            out << paragraph;
            continue;
        }
        QString line;
        const QStringList words = paragraph.split(u' ');
        for (int i = 0; i < words.size(); ++i) {
            QString word = words[i];
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (width(candidate, font) <= limit || (line.isEmpty() && word.isEmpty())) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                out << line;
                line.clear();
            }
            // The word alone: broken inside where it is still too wide.
            while (width(word, font) > limit && word.size() > 1) {
                // The longest start of the word that fits (at least one character).
                int lo = 1, hi = int(word.size()) - 1;
                while (lo < hi) {
                    const int mid = (lo + hi + 1) / 2;
                    if (metrics(font.bold).horizontalAdvance(word.left(mid)) * scale(font) <= limit)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                out << word.left(lo);
                word = word.mid(lo);
            }
            line = word;
        }
        out << line;
    }
    return out;
}
}

Band::Band(QString name, int minHeight)
    : m_name(std::move(name))
    , m_height(minHeight)
{
}

Band &Band::text(int x, int y, int width, const QString &text, const Font &font, Align align,
                 const QString &field)
{
    Item item;
    item.kind = Item::Text;
    const QStringList lines = Fonts::wrap(text, font, width);
    item.text = lines.join(u'\n');
    item.rect = QRect(x, y, width, Fonts::lineHeight(font) * int(lines.size()));
    item.font = font;
    item.align = align;
    item.field = field;
    m_height = std::max(m_height, item.rect.bottom() + 1);
    m_items.push_back(std::move(item));
    return *this;
}

Band &Band::line(int x1, int y1, int x2, int y2, int pen)
{
    Item item;
    item.kind = Item::Line;
    item.rect = QRect(QPoint(x1, y1), QPoint(x2, y2));
    item.penWidth = pen;
    m_height = std::max(m_height, std::max(y1, y2) + pen);
    m_items.push_back(std::move(item));
    return *this;
}

Band &Band::box(const QRect &rect, int pen)
{
    Item item;
    item.kind = Item::Box;
    item.rect = rect;
    item.penWidth = pen;
    m_height = std::max(m_height, rect.bottom() + 1 + pen);
    m_items.push_back(std::move(item));
    return *this;
}

Band &Band::sum(const QString &key, Money amount)
{
    m_sums.emplace_back(key, amount);
    return *this;
}

PageBuilder::PageBuilder(Document &document, Margins margins)
    : m_doc(&document)
    , m_margins(margins)
{
}

int PageBuilder::contentWidth() const { return m_doc->pageWidth - m_margins.left - m_margins.right; }

void PageBuilder::newPage()
{
    m_doc->pages.emplace_back();
    m_y = m_margins.top;
    m_open = true;
    if (m_header)
        for (const Band &band : m_header())
            place(band);
}

void PageBuilder::place(const Band &band)
{
    const int number = ++m_printings[band.name()];
    Page &page = m_doc->pages.back();
    for (Item item : band.items()) {
        item.rect.translate(m_margins.left, m_y);
        item.band = band.name();
        item.printing = number;
        page.items.push_back(std::move(item));
    }
    for (const auto &[key, amount] : band.sums())
        m_totals[{band.name(), key}] += amount;
    m_y += band.height();
}

void PageBuilder::print(const Band &band)
{
    const int bottom = m_doc->pageHeight - m_margins.bottom;
    if (!m_open)
        newPage();
    else if (m_y + band.height() > bottom) {
        // A band taller than a whole page under its header still goes on a
        // page of its own rather than looping.
        newPage();
    }
    place(band);
}

void PageBuilder::finish()
{
    if (!m_open)
        newPage();
}

Money PageBuilder::total(const QString &band, const QString &key) const
{
    auto it = m_totals.find({band, key});
    return it == m_totals.end() ? Money() : it->second;
}

int PageBuilder::printings(const QString &band) const
{
    auto it = m_printings.find(band);
    return it == m_printings.end() ? 0 : it->second;
}

}
