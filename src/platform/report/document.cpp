#include "document.h"

namespace Report {

std::vector<BandRow> Document::rows(const QString &band) const
{
    std::vector<BandRow> out;
    for (int p = 0; p < int(pages.size()); ++p) {
        for (const Item &item : pages[p].items) {
            if (item.band != band)
                continue;
            if (out.empty() || out.back().printing != item.printing) {
                out.push_back(BandRow{p, item.printing, {}});
            }
            if (!item.field.isEmpty())
                out.back().fields[item.field] = item.text;
        }
    }
    return out;
}

QStringList Document::texts(int page) const
{
    QStringList out;
    for (int p = 0; p < int(pages.size()); ++p) {
        if (page >= 0 && p != page)
            continue;
        for (const Item &item : pages[p].items)
            if (item.kind == Item::Text && !item.text.isEmpty())
                out << item.text;
    }
    return out;
}

int Document::count(const QString &band) const
{
    return int(rows(band).size());
}

}
