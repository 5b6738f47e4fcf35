#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <map>

// .docx archives for the tests, packed and read back by a small Python
// tool (docxtool.py) that shares no code with the program's document code.
namespace TestSupport {

// Archive entries by name.
using DocxParts = std::map<QString, QByteArray>;

// A minimal document: content types, relationships, a main text whose
// body holds bodyXml, and a header and a footer holding headerXml and
// footerXml (paragraphs) when given. Elements are written with the "w"
// prefix unless prefix says otherwise.
DocxParts docxParts(const QString &bodyXml, const QString &headerXml = QString(),
                    const QString &footerXml = QString(), const QString &prefix = QStringLiteral("w"));

// Writes the parts as a zip archive. False when the tool failed.
bool packDocx(const DocxParts &parts, const QString &path);
// The archive's reading, as docxtool.py gives it: "names" (the entries),
// "parts" (per XML part of word/: "paragraphs", the texts of its
// paragraphs with "\n" for line breaks, and "bookmarks", per name "text"
// and "runs", each with its "text" and "format", the run properties as
// "name" or "name=value"). An empty object when it could not be read.
QJsonObject readDocx(const QString &path);
// The text and the run formats of one bookmark of a part.
QString bookmarkText(const QJsonObject &docx, const QString &part, const QString &name);
QStringList bookmarkFormats(const QJsonObject &docx, const QString &part, const QString &name);

// The voucher template: the 25 bookmarks of a voucher document. "Beskrivelse"
// stands in the header and "Datasett" in the footer; "Dato", "Tekst",
// "Debet_kasse" and "Saldo" are collapsed; "Bilagsnr" holds two runs, the
// first bold and dark red, the second italic; every other one holds a
// placeholder run.
DocxParts voucherTemplate();

}
