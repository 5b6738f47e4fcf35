#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// A finished report: pages of display items placed in hundredths of a
// millimetre from the page's top left corner. Tests read it directly; the
// renderer replays it onto the preview, a printer or a PDF file.
namespace Report {

struct Font {
    double points = 9;     // size in points
    bool bold = false;
    bool operator==(const Font &) const = default;
};

enum class Align { Left, Right, Center };

struct Item {
    enum Kind { Text, Line, Box };
    Kind kind = Text;
    QRect rect;            // text: its box; line: from top left to bottom right; box: the rectangle
    QString text;          // the text as printed (line breaks of a wrapped text included)
    Font font;
    Align align = Align::Left;
    int penWidth = 0;      // lines and boxes, hundredths of a millimetre
    // Where the item came from, for tests and tools: the band's name, the
    // number of that band's printing in the run (1 for the first) and the
    // field's name within the band (blank for labels and rules).
    QString band;
    int printing = 0;
    QString field;
};

struct Page {
    std::vector<Item> items;
};

// One printing of a band as the document holds it: its fields by name.
struct BandRow {
    int page = 0;          // 0-based
    int printing = 0;
    std::map<QString, QString> fields;
    QString operator[](const QString &field) const
    {
        auto it = fields.find(field);
        return it == fields.end() ? QString() : it->second;
    }
};

struct Document {
    int pageWidth = 21000;     // A4 portrait by default
    int pageHeight = 29700;
    // Document information of a PDF.
    QString title, author, subject, keywords, creator, producer;
    std::vector<Page> pages;

    bool landscape() const { return pageWidth > pageHeight; }
    // Every printing of the named band, in order, with its named fields.
    std::vector<BandRow> rows(const QString &band) const;
    // The texts of a page (or of all pages with -1), in the order printed.
    QStringList texts(int page = -1) const;
    // Number of printings of a band.
    int count(const QString &band) const;
};

}
