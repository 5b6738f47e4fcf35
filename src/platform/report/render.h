#pragma once
#include "document.h"
#include <QImage>

class QPainter;

namespace Report {

// Paints one page onto a painter whose device has dotsPerInch dots per
// inch, with the page's top left corner at the painter's origin.
void paintPage(QPainter &painter, const Document &document, int page, double dotsPerInch);

// One page as an image (the preview), white background.
QImage pageImage(const Document &document, int page, double dotsPerInch);

// Writes the document as a PDF with fonts embedded and its document
// information, to a temporary name beside path that is then renamed into
// place, so a failed write leaves no half file and no old file replaced.
// False with the reason in error when it could not be written.
bool writePdf(const Document &document, const QString &path, QString *error);

// Adds a document information dictionary (Title, Author, Subject, Keywords,
// Creator, Producer) to a finished PDF as an incremental update. Returns the
// input unchanged when it does not end in a classic cross-reference table.
QByteArray withDocumentInfo(const QByteArray &pdf, const Document &document);

}
