#include "render.h"
#include "layout.h"
#include "platform/keptfile.h"
#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace Report {

void paintPage(QPainter &painter, const Document &document, int page, double dotsPerInch)
{
    if (page < 0 || page >= int(document.pages.size()))
        return;
    const double k = dotsPerInch / 2540.0;
    auto r = [k](const QRect &rect) {
        return QRectF(rect.x() * k, rect.y() * k, rect.width() * k, rect.height() * k);
    };
    painter.save();
    Font font;
    bool fontSet = false;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Item &item : document.pages[page].items) {
        switch (item.kind) {
        case Item::Line: {
            painter.setPen(QPen(Qt::black, std::max(1.0, item.penWidth * k)));
            painter.drawLine(QPointF(item.rect.left() * k, item.rect.top() * k),
                             QPointF(item.rect.right() * k, item.rect.bottom() * k));
            break;
        }
        case Item::Box:
            painter.setPen(QPen(Qt::black, std::max(1.0, item.penWidth * k)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r(item.rect));
            break;
        case Item::Text: {
            if (!fontSet || item.font != font) {
                font = item.font;
                fontSet = true;
                painter.setFont(Fonts::qfont(font));
                painter.setPen(Qt::black);
            }
            // Lines placed with the layout's own metrics: the baseline one
            // ascent below the line's top, right and centred lines by their
            // measured width.
            const int lh = Fonts::lineHeight(font);
            const double ascent = Fonts::ascent(font);
            const QStringList lines = item.text.split(u'\n');
            for (int i = 0; i < lines.size(); ++i) {
                double x = item.rect.x();
                if (item.align != Align::Left) {
                    const double free = item.rect.width() - Fonts::width(lines[i], font);
                    x += item.align == Align::Right ? free : free / 2;
                }
                painter.drawText(QPointF(x * k, (item.rect.y() + i * lh + ascent) * k), lines[i]);
            }
            break;
        }
        }
    }
    painter.restore();
}

QImage pageImage(const Document &document, int page, double dotsPerInch)
{
    const double k = dotsPerInch / 2540.0;
    QImage image(std::max(1, int(document.pageWidth * k)), std::max(1, int(document.pageHeight * k)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, document, page, dotsPerInch);
    return image;
}

namespace {

// A PDF text string: UTF-16BE with its byte-order mark, in hex.
QByteArray pdfString(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

}

QByteArray withDocumentInfo(const QByteArray &pdf, const Document &document)
{
    // The last trailer and where the last cross-reference section starts.
    const int trailerAt = pdf.lastIndexOf("trailer");
    const int startAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startAt < trailerAt)
        return pdf;
    const QByteArray trailer = pdf.mid(trailerAt, startAt - trailerAt);
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression startRe(QStringLiteral("startxref\\s+(\\d+)"));
    const QString t = QString::fromLatin1(trailer);
    const auto size = sizeRe.match(t);
    const auto root = rootRe.match(t);
    const auto start = startRe.match(QString::fromLatin1(pdf.mid(startAt, 40)));
    if (!size.hasMatch() || !root.hasMatch() || !start.hasMatch())
        return pdf;
    const int object = size.captured(1).toInt();

    QByteArray out = pdf;
    if (!out.endsWith('\n'))
        out += '\n';
    const qint64 objectAt = out.size();
    out += QByteArray::number(object) + " 0 obj\n<<\n";
    const std::pair<const char *, QString> entries[] = {
        {"/Title", document.title},       {"/Author", document.author},   {"/Subject", document.subject},
        {"/Keywords", document.keywords}, {"/Creator", document.creator}, {"/Producer", document.producer},
    };
    for (const auto &[key, value] : entries)
        out += QByteArray(key) + ' ' + pdfString(value) + '\n';
    out += ">>\nendobj\n";
    const qint64 xrefAt = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(object) + " 1\n";
    out += QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root.captured(1).toLatin1()
        + "\n/Info " + QByteArray::number(object) + " 0 R\n/Prev " + start.captured(1).toLatin1() + "\n>>\n";
    out += "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

bool writePdf(const Document &document, const QString &path, QString *error)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setTitle(document.title);
        writer.setCreator(document.creator);
        const QPageSize size(QSizeF(document.pageWidth / 100.0, document.pageHeight / 100.0),
                             QPageSize::Millimeter);
        writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("PDF-utskriften kunne ikke startes");
            return false;
        }
        for (int p = 0; p < int(document.pages.size()); ++p) {
            if (p > 0)
                writer.newPage();
            paintPage(painter, document, p, writer.resolution());
        }
        painter.end();
    }
    bytes = withDocumentInfo(bytes, document);

    return KeptFile::write(path, bytes, error);
}

}
