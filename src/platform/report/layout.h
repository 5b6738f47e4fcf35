#pragma once
#include "document.h"
#include "platform/money.h"
#include <QFont>
#include <functional>

namespace Report {

// Fonts and their metrics. Reports print in Liberation Sans (metric-
// compatible with the fonts the reports were drawn for), in DejaVu Sans
// where it is missing. Measures are in hundredths of a millimetre.
namespace Fonts {
QString family();
QFont qfont(const Font &font);
double width(const QString &text, const Font &font);
int lineHeight(const Font &font);
// From a line's top to its baseline.
double ascent(const Font &font);
// The text broken into lines no wider than width: at blanks where it can,
// inside a word only when the word alone is wider. Line breaks in the text
// are kept.
QStringList wrap(const QString &text, const Font &font, int width);
}

// One band as it prints: items placed relative to the band's top left
// corner, and the amounts it adds to the run's totals when it prints.
// A text that does not fit its box's width wraps, and the band grows with
// it, so no text is cut or runs into its neighbour.
class Band {
public:
    explicit Band(QString name, int minHeight = 0);

    const QString &name() const { return m_name; }
    int height() const { return m_height; }

    Band &text(int x, int y, int width, const QString &text, const Font &font = {},
               Align align = Align::Left, const QString &field = QString());
    Band &line(int x1, int y1, int x2, int y2, int pen = 20);
    Band &box(const QRect &rect, int pen = 20);
    // Room below the last item.
    Band &space(int below)
    {
        m_height += below;
        return *this;
    }
    // Adds amount to the total key of this band (counted when it prints).
    Band &sum(const QString &key, Money amount);

    const std::vector<Item> &items() const { return m_items; }
    const std::vector<std::pair<QString, Money>> &sums() const { return m_sums; }

private:
    QString m_name;
    int m_height;
    std::vector<Item> m_items;
    std::vector<std::pair<QString, Money>> m_sums;
};

// Lays bands out on pages: a band that does not fit below the last one
// starts a new page, which begins with the page header. The header is made
// when its page starts, so it shows the report's state at that moment.
struct Margins {
    int left = 1000, top = 1000, right = 1000, bottom = 1000;
};

class PageBuilder {
public:
    PageBuilder(Document &document, Margins margins = {});

    void setPageHeader(std::function<Band()> header)
    {
        m_header = [header = std::move(header)] { return std::vector<Band>{header()}; };
    }
    // A page header of several bands, placed one below the other.
    void setPageHeader(std::function<std::vector<Band>()> header) { m_header = std::move(header); }
    // Prints the band below the last one.
    void print(const Band &band);
    // Makes sure the document has a page (with its header) even when no
    // band printed.
    void finish();

    // The sum of key over every printing of the named band so far.
    Money total(const QString &band, const QString &key) const;
    int printings(const QString &band) const;

    int contentWidth() const;
    Document &document() { return *m_doc; }

private:
    void newPage();
    void place(const Band &band);

    Document *m_doc;
    Margins m_margins;
    std::function<std::vector<Band>()> m_header;
    int m_y = 0;
    bool m_open = false;
    std::map<QString, int> m_printings;
    std::map<std::pair<QString, QString>, Money> m_totals;
};

}
