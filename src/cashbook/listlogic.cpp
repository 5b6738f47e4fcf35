#include "listlogic.h"
#include "attachments.h"
#include "data/tabledefs.h"
#include "platform/daydate.h"
#include "platform/table/record.h"
#include "platform/threadcontext.h"
#include "platform/window/drawnicon.h"
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>

QString attachmentIconName(const QString &filnavn)
{
    if (filnavn.trimmed().isEmpty())
        return QString();
    const QString type = HentFiltype(filnavn);
    static const QHash<QString, QString> byType{
        {QStringLiteral("DOC"), QStringLiteral("Doc.ico")},    {QStringLiteral("PPT"), QStringLiteral("PPT.ico")},
        {QStringLiteral("PDF"), QStringLiteral("Pdf.ico")},    {QStringLiteral("PRJ"), QStringLiteral("Prj.ico")},
        {QStringLiteral("XLS"), QStringLiteral("Xls.ico")},    {QStringLiteral("AVI"), QStringLiteral("Mmp.ico")},
        {QStringLiteral("MPG"), QStringLiteral("Mmp.ico")},    {QStringLiteral("MP3"), QStringLiteral("Mmp.ico")},
        {QStringLiteral("WAV"), QStringLiteral("Mmp.ico")},    {QStringLiteral("EXE"), QStringLiteral("Pc.ico")},
        {QStringLiteral("ZIP"), QStringLiteral("Winzip.ico")},
    };
    return byType.value(type, QStringLiteral("Dok.ico"));
}

QStringList cashbookIconNames()
{
    return {QStringLiteral("Vedlegg.ico"), QStringLiteral("Vedlegg2.ico"), QStringLiteral("Dok.ico"),
            QStringLiteral("Doc.ico"),     QStringLiteral("PPT.ico"),      QStringLiteral("Pdf.ico"),
            QStringLiteral("Prj.ico"),     QStringLiteral("Xls.ico"),      QStringLiteral("Mmp.ico"),
            QStringLiteral("Pc.ico"),      QStringLiteral("Winzip.ico")};
}

namespace {
struct IconLook {
    QColor band;     // the coloured band across the page
    QString label;   // a short mark on it
};

IconLook lookOf(const QString &name)
{
    static const QHash<QString, IconLook> looks{
        {QStringLiteral("Vedlegg.ico"), {QColor(0x60, 0x60, 0x60), QStringLiteral("+")}},
        {QStringLiteral("Vedlegg2.ico"), {QColor(0x90, 0x90, 0x90), QStringLiteral("+")}},
        {QStringLiteral("Dok.ico"), {QColor(0x70, 0x70, 0x70), QStringLiteral("?")}},
        {QStringLiteral("Doc.ico"), {QColor(0x2b, 0x57, 0x9a), QStringLiteral("W")}},
        {QStringLiteral("PPT.ico"), {QColor(0xd2, 0x47, 0x26), QStringLiteral("P")}},
        {QStringLiteral("Pdf.ico"), {QColor(0xc0, 0x10, 0x10), QStringLiteral("A")}},
        {QStringLiteral("Prj.ico"), {QColor(0x31, 0x75, 0x2f), QStringLiteral("J")}},
        {QStringLiteral("Xls.ico"), {QColor(0x21, 0x73, 0x46), QStringLiteral("X")}},
        {QStringLiteral("Mmp.ico"), {QColor(0x7a, 0x3e, 0x9d), QStringLiteral("\u25b6")}},
        {QStringLiteral("Pc.ico"), {QColor(0x30, 0x30, 0x30), QStringLiteral(">")}},
        {QStringLiteral("Winzip.ico"), {QColor(0xb0, 0x8a, 0x00), QStringLiteral("Z")}},
    };
    return looks.value(name);
}

// A sheet of paper with a folded corner and a coloured band with a mark.
void drawIcon(QPainter &p, const IconLook &look, qreal s)
{
    const QPolygonF page{QPointF(2.5 * s, 0.5 * s), QPointF(10.5 * s, 0.5 * s), QPointF(13.5 * s, 3.5 * s),
                         QPointF(13.5 * s, 15.5 * s), QPointF(2.5 * s, 15.5 * s)};
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), qMax(1.0, s * 0.8)));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.drawLine(QPointF(10.5 * s, 0.5 * s), QPointF(10.5 * s, 3.5 * s));
    p.drawLine(QPointF(10.5 * s, 3.5 * s), QPointF(13.5 * s, 3.5 * s));
    const QRectF band(0.5 * s, 6.5 * s, 12 * s, 7 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(look.band);
    p.drawRoundedRect(band, 1.5 * s, 1.5 * s);
    QFont f;
    f.setBold(true);
    f.setPixelSize(qMax(6, int(6.5 * s)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, look.label);
}
}

QIcon cashbookIcon(const QString &name)
{
    // One icon per name for the whole run (the GUI thread only).
    static QHash<QString, QIcon> cache;
    if (name.isEmpty())
        return QIcon();
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const IconLook look = lookOf(name);
    if (!look.band.isValid())
        return QIcon();
    const QIcon icon = drawnIcon([&look](QPainter &p, qreal s) { drawIcon(p, look, s); });
    cache.insert(name, icon);
    return icon;
}

QString listDateText(qint32 day) { return DayDate::formatShort(day); }

QString joinAccountText(const QString &hovedbokkonto, const QString &koststed, const QString &prosjekt,
                        const QString &formaal)
{
    return hovedbokkonto.trimmed() + QLatin1Char('-') + koststed.trimmed() + QLatin1Char('-') + prosjekt.trimmed()
        + QLatin1Char('-') + formaal.trimmed();
}

namespace {
QVector<int> textFields(TableId id)
{
    QVector<int> out;
    const TableDef &def = tableDef(id);
    for (int f = 0; f < def.fields.size(); ++f)
        if (def.fields[f].isText())
            out << f;
    return out;
}
}

QVector<int> postingFilterFields() { return textFields(TableId::Kassebok); }
QVector<int> summaryFilterFields() { return textFields(TableId::Sammendrag); }

QString explorerDirectory(quint8 rights, const Record &datasett)
{
    return datasett.text(rights >= 4 ? DAT::ARKIVKATALOG : DAT::DOKUMENTKATALOG).trimmed();
}

QString explorerTip(quint8 rights)
{
    return rights >= 4 ? QStringLiteral("Åpne Windows Explorer i arkivkatalog")
                       : QStringLiteral("Åpne Windows Explorer i dokumentkatalog");
}

AfterFormSteps afterForm(int request, int response, bool autoNyPost)
{
    AfterFormSteps s;
    const bool completed = response == ThreadContext::RequestCompleted;
    s.reload = !completed;
    s.newInsert = request == ThreadContext::InsertRecord && completed && autoNyPost;
    return s;
}
