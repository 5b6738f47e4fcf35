#include "docxfixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace TestSupport {
namespace {

const char *const MainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char *const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QString runTool(const QStringList &arguments, bool *ok)
{
    // The system's own interpreter when there is one (it starts faster
    // than a version manager's wrapper).
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    QProcess p;
    p.start(python, QStringList{QStringLiteral(PV_DOCXTOOL)} + arguments);
    *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

DocxParts docxParts(const QString &bodyXml, const QString &headerXml, const QString &footerXml, const QString &prefix)
{
    const QString x = prefix + QLatin1Char(':');
    const QString ns = QStringLiteral("xmlns:%1=\"%2\" xmlns:r=\"%3\"").arg(prefix, QLatin1String(MainNs), QLatin1String(RelNs));
    DocxParts parts;
    QString overrides =
        QStringLiteral("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>");
    QString rels;
    QString references;
    // A header or footer part: its content type, its relationship, its
    // reference from the section and the part itself.
    auto addPart = [&](const QString &kind, const QString &element, const QString &content) {
        if (content.isEmpty())
            return;
        overrides += QStringLiteral("<Override PartName=\"/word/%1\" ContentType=\"application/"
                                    "vnd.openxmlformats-officedocument.wordprocessingml.%2+xml\"/>")
                         .arg(kind + QStringLiteral("1.xml"), kind);
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships/%1\" Target=\"%2\"/>")
                    .arg(kind, kind + QStringLiteral("1.xml"));
        references += QStringLiteral("<%1%2Reference %1type=\"default\" r:id=\"rId%2\"/>").arg(x, kind);
        parts[QStringLiteral("word/") + kind + QStringLiteral("1.xml")] =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<%1%2 %3>%4</%1%2>")
                .arg(x, element, ns, content)
                .toUtf8();
    };
    addPart(QStringLiteral("header"), QStringLiteral("hdr"), headerXml);
    addPart(QStringLiteral("footer"), QStringLiteral("ftr"), footerXml);
    parts[QStringLiteral("[Content_Types].xml")] =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>%1</Types>")
            .arg(overrides)
            .toUtf8();
    parts[QStringLiteral("_rels/.rels")] =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    parts[QStringLiteral("word/_rels/document.xml.rels")] =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1"
                       "</Relationships>")
            .arg(rels)
            .toUtf8();
    parts[QStringLiteral("word/document.xml")] =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<%1document %2><%1body>%3<%1sectPr>%4</%1sectPr></%1body></%1document>")
            .arg(x, ns, bodyXml, references)
            .toUtf8();
    return parts;
}

bool packDocx(const DocxParts &parts, const QString &path)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    for (const auto &[name, content] : parts) {
        const QString file = dir.filePath(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return false;
    }
    bool ok = false;
    runTool({QStringLiteral("pack"), dir.path(), path}, &ok);
    return ok;
}

QJsonObject readDocx(const QString &path)
{
    bool ok = false;
    const QString out = runTool({QStringLiteral("read"), path}, &ok);
    return ok ? QJsonDocument::fromJson(out.toUtf8()).object() : QJsonObject();
}

QString bookmarkText(const QJsonObject &docx, const QString &part, const QString &name)
{
    const QJsonObject b = docx[QStringLiteral("parts")][part][QStringLiteral("bookmarks")][name].toObject();
    return b.isEmpty() ? QStringLiteral("<no bookmark>") : b[QStringLiteral("text")].toString();
}

QStringList bookmarkFormats(const QJsonObject &docx, const QString &part, const QString &name)
{
    QStringList out;
    const QJsonArray runs = docx[QStringLiteral("parts")][part][QStringLiteral("bookmarks")][name][QStringLiteral("runs")].toArray();
    for (const QJsonValue &r : runs) {
        QStringList items;
        for (const QJsonValue &f : r[QStringLiteral("format")].toArray())
            items << f.toString();
        out << items.join(QLatin1Char(' '));
    }
    return out;
}

DocxParts voucherTemplate()
{
    auto placeholder = [](int id, const char *name) {
        return QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%2: </w:t></w:r>"
                              "<w:bookmarkStart w:id=\"%1\" w:name=\"%2\"/><w:r><w:t>[%2]</w:t></w:r>"
                              "<w:bookmarkEnd w:id=\"%1\"/></w:p>")
            .arg(id)
            .arg(QLatin1String(name));
    };
    auto collapsed = [](int id, const char *name) {
        return QStringLiteral("<w:p><w:r><w:rPr><w:sz w:val=\"20\"/></w:rPr><w:t xml:space=\"preserve\">%2: </w:t></w:r>"
                              "<w:bookmarkStart w:id=\"%1\" w:name=\"%2\"/><w:bookmarkEnd w:id=\"%1\"/></w:p>")
            .arg(id)
            .arg(QLatin1String(name));
    };
    const char *const body[] = {"Aar", "Periode", "Dato", "Bilagsnr", "Hovedbokkonto", "Hovedbokkonto_tekst",
                                "Koststed", "Koststed_tekst", "Prosjekt", "Prosjekt_tekst", "Formaal",
                                "Formaal_tekst", "Klientnummer", "Tekst", "Debet", "Kredit", "Hovedbokkonto_kasse",
                                "Koststed_kasse", "Prosjekt_kasse", "Formaal_kasse", "Debet_kasse", "Kredit_kasse",
                                "Saldo"};
    QString xml = QStringLiteral("<w:p><w:r><w:t>Utgiftsbilag</w:t></w:r></w:p>");
    int id = 10;
    for (const char *name : body) {
        const QString n = QLatin1String(name);
        if (n == QLatin1String("Bilagsnr"))
            xml += QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Bilagsnr: </w:t></w:r>"
                                  "<w:bookmarkStart w:id=\"%1\" w:name=\"Bilagsnr\"/>"
                                  "<w:r><w:rPr><w:b/><w:color w:val=\"C00000\"/></w:rPr><w:t>00</w:t></w:r>"
                                  "<w:r><w:rPr><w:i/></w:rPr><w:t>00</w:t></w:r><w:bookmarkEnd w:id=\"%1\"/></w:p>")
                       .arg(id);
        else if (n == QLatin1String("Dato") || n == QLatin1String("Tekst") || n == QLatin1String("Debet_kasse")
                 || n == QLatin1String("Saldo"))
            xml += collapsed(id, name);
        else
            xml += placeholder(id, name);
        ++id;
    }
    return docxParts(xml, placeholder(1, "Beskrivelse"), placeholder(2, "Datasett"));
}

}
