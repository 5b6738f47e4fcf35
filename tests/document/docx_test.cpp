// Bookmark filling in .docx archives. Templates are packed and results read
// back by the tests' own Python tool, so a fault in the program's reader
// cannot hide itself.
#include "platform/document/documentfile.h"
#include "platform/document/docx.h"
#include "support/docxfixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
using namespace TestSupport;

const QString Main = QStringLiteral("word/document.xml");

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
QStringList paragraphs(const QJsonObject &docx, const QString &part)
{
    QStringList out;
    for (const QJsonValue &v : docx[QStringLiteral("parts")][part][QStringLiteral("paragraphs")].toArray())
        out << v.toString();
    return out;
}

class DocxFill : public ::testing::Test {
protected:
    // Packs the parts, fills them, and reads the result back.
    QJsonObject fill(const DocxParts &parts, const Docx::Bookmarks &values)
    {
        const QString in = dir.filePath(QStringLiteral("in.docx"));
        EXPECT_TRUE(packDocx(parts, in));
        const Docx::Filled filled = Docx::fillBookmarks(bytesOf(in), values);
        EXPECT_TRUE(filled.ok()) << filled.error.toStdString();
        const QString out = dir.filePath(QStringLiteral("out.docx"));
        EXPECT_TRUE(writeBytes(out, filled.data));
        const QJsonObject read = readDocx(out);
        EXPECT_FALSE(read.isEmpty()) << "the result is not a readable archive";
        return read;
    }
    QTemporaryDir dir;
};

// One bookmark shape per row: the body XML, the value given to bookmark
// "A", and the paragraphs and bookmark run formats read back.
struct Shape {
    const char *what;
    const char *body;
    const char *value;
    const char *text;      // the bookmark's text read back; nullptr: not checked
    QStringList paragraphs;
    QStringList formats;   // per run inside the bookmark, "" for none
};

TEST_F(DocxFill, BookmarkShapes)
{
    const Shape shapes[] = {
        {"content of two runs becomes one run with the first run's formatting",
         "<w:p><w:r><w:t xml:space=\"preserve\">Til: </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"A\"/>"
         "<w:r><w:rPr><w:b/><w:color w:val=\"FF0000\"/></w:rPr><w:t>gam</w:t></w:r><w:r><w:rPr><w:i/></w:rPr>"
         "<w:t>mel</w:t></w:r><w:bookmarkEnd w:id=\"1\"/><w:r><w:t xml:space=\"preserve\"> slutt</w:t></w:r></w:p>",
         "Ny verdi", "Ny verdi", {"Til: Ny verdi slutt"}, {"b color=FF0000"}},
        {"a collapsed bookmark gets the run at its mark, formatted as the run before it",
         "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">Sum: </w:t></w:r>"
         "<w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:bookmarkEnd w:id=\"1\"/><w:r><w:t> kr</w:t></w:r></w:p>",
         "12", "12", {"Sum: 12 kr"}, {"i"}},
        {"a collapsed bookmark first in its paragraph has no formatting to take",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:bookmarkEnd w:id=\"1\"/></w:p>", "x", "x", {"x"}, {""}},
        {"line breaks in every form become breaks of the one run",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>",
         "en\r\nto\rtre\nfire", "en\nto\ntre\nfire", {"en\nto\ntre\nfire"}, {""}},
        {"characters XML cannot carry are left out, others kept",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:bookmarkEnd w:id=\"1\"/></w:p>",
         "a\x01" "b\x0b<&>\"æøå\tc", "ab<&>\"æøå\tc", {"ab<&>\"æøå\tc"}, {""}},
        {"an empty value empties the bookmark",
         "<w:p><w:r><w:t>[</w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:r><w:t>gammel</w:t></w:r>"
         "<w:bookmarkEnd w:id=\"1\"/><w:r><w:t>]</w:t></w:r></w:p>",
         "", "", {"[]"}, {}},
        {"a bookmark over two paragraphs: both emptied, the value in the first",
         "<w:p><w:r><w:t xml:space=\"preserve\">A </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"A\"/>"
         "<w:r><w:t>en</w:t></w:r></w:p><w:p><w:r><w:t>to</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>"
         "<w:r><w:t xml:space=\"preserve\"> B</w:t></w:r></w:p>",
         "v", "v", {"A v", " B"}, {""}},
        {"a bookmark around whole paragraphs puts the value first in the first paragraph",
         "<w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
         "<w:r><w:t>gammel</w:t></w:r></w:p><w:bookmarkEnd w:id=\"1\"/><w:p><w:r><w:t>etter</w:t></w:r></w:p>",
         "v", "v", {"v", "etter"}, {""}},
        {"a bookmark without its end is taken as collapsed; the text after it stays",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:r><w:t>etter</w:t></w:r></w:p>", "v", nullptr, {"vetter"},
         {}},
        {"another bookmark inside is kept, and the bookmarks not given are left as they are",
         "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:r><w:t>a</w:t></w:r>"
         "<w:bookmarkStart w:id=\"2\" w:name=\"Z\"/><w:r><w:t>z</w:t></w:r><w:bookmarkEnd w:id=\"2\"/>"
         "<w:bookmarkEnd w:id=\"1\"/></w:p><w:p><w:bookmarkStart w:id=\"3\" w:name=\"B\"/><w:r><w:t>b</w:t></w:r>"
         "<w:bookmarkEnd w:id=\"3\"/></w:p>",
         "v", "v", {"v", "b"}, {""}},
        {"a template split into runs at blanks keeps its blank runs, inside the paragraph of the bookmark too",
         "<w:p><w:r><w:t>Utbetalt til</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
         "<w:r><w:rPr><w:b/></w:rPr><w:t>Ola</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>Sum:</w:t></w:r><w:r><w:t xml:space=\"preserve\">\t </w:t></w:r>"
         "<w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:bookmarkEnd w:id=\"1\"/>"
         "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>kr</w:t></w:r></w:p>",
         "12", "12", {"Utbetalt til Ola", "Sum:\t 12 kr"}, {""}},
        {"an indented template keeps its blank runs and its layout between elements",
         "\n  <w:p>\n    <w:r><w:t>Til</w:t></w:r>\n    <w:r><w:t xml:space=\"preserve\">  </w:t></w:r>\n"
         "    <w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>\n  </w:p>\n",
         "Kari", "Kari", {"Til  Kari"}, {""}},
    };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.what);
        const QJsonObject out =
            fill(docxParts(QString::fromUtf8(s.body)), {{QStringLiteral("A"), QString::fromUtf8(s.value)}});
        EXPECT_EQ(paragraphs(out, Main), s.paragraphs);
        if (!s.text)
            continue;   // no end: the reader cannot tell the bookmark's runs
        EXPECT_EQ(bookmarkText(out, Main, QStringLiteral("A")), QString::fromUtf8(s.text));
        EXPECT_EQ(bookmarkFormats(out, Main, QStringLiteral("A")), s.formats);
    }
}

TEST_F(DocxFill, HeadersFootersAnotherPrefixAndTheOtherEntriesKept)
{
    DocxParts parts = docxParts(
        QStringLiteral("<x:p><x:bookmarkStart x:id=\"1\" x:name=\"A\"/><x:r><x:t>a</x:t></x:r>"
                       "<x:bookmarkEnd x:id=\"1\"/></x:p>"),
        QStringLiteral("<x:p><x:bookmarkStart x:id=\"5\" x:name=\"H\"/><x:bookmarkEnd x:id=\"5\"/></x:p>"),
        QStringLiteral("<x:p><x:bookmarkStart x:id=\"6\" x:name=\"F\"/><x:r><x:t>f</x:t></x:r>"
                       "<x:bookmarkEnd x:id=\"6\"/></x:p>"),
        QStringLiteral("x"));
    const QByteArray image("\x89PNG\r\n\x1a\n not really an image");
    parts[QStringLiteral("word/media/image1.png")] = image;
    const QJsonObject out = fill(parts, {{QStringLiteral("A"), QStringLiteral("body")},
                                         {QStringLiteral("H"), QStringLiteral("header")},
                                         {QStringLiteral("F"), QStringLiteral("footer")},
                                         {QStringLiteral("Missing"), QStringLiteral("nowhere")}});
    EXPECT_EQ(bookmarkText(out, Main, QStringLiteral("A")), QStringLiteral("body"));
    EXPECT_EQ(bookmarkText(out, QStringLiteral("word/header1.xml"), QStringLiteral("H")), QStringLiteral("header"));
    EXPECT_EQ(bookmarkText(out, QStringLiteral("word/footer1.xml"), QStringLiteral("F")), QStringLiteral("footer"));

    QStringList names;
    for (const QJsonValue &v : out[QStringLiteral("names")].toArray())
        names << v.toString();
    QStringList expected;
    for (const auto &[name, content] : parts)
        expected << name;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << "every entry carried over, none added";
    EXPECT_EQ(names.count(QStringLiteral("word/media/image1.png")), 1);
}

TEST_F(DocxFill, ArchivesThatAreNotDocumentsAreRefused)
{
    const QString zipOnly = dir.filePath(QStringLiteral("annet.zip"));
    ASSERT_TRUE(packDocx({{QStringLiteral("readme.txt"), "hei"}}, zipOnly));
    DocxParts broken = docxParts(QStringLiteral("<w:p><w:r><w:t>uavsluttet</w:p>"));
    const QString brokenXml = dir.filePath(QStringLiteral("brukket.docx"));
    ASSERT_TRUE(packDocx(broken, brokenXml));
    const QByteArray valid = bytesOf(brokenXml);

    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not a zip", QByteArray("PK\x03\x04 this is not a zip archive at all")},
        {"a zip without a main text", bytesOf(zipOnly)},
        {"a main text that is not XML", valid},
        {"cut short", valid.left(valid.size() / 2)},
    };
    for (const auto &[what, data] : cases) {
        SCOPED_TRACE(what);
        const Docx::Filled f = Docx::fillBookmarks(data, {{QStringLiteral("A"), QStringLiteral("v")}});
        EXPECT_FALSE(f.ok());
        EXPECT_TRUE(f.data.isEmpty());
    }
}

// A macro-enabled document named ".docx" (by its main part's content type,
// or by its macro project part) is refused with the reason, whatever its name.
TEST_F(DocxFill, DocumentsWithMacrosAreRefused)
{
    const DocxParts plain = docxParts(
        QStringLiteral("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"));
    DocxParts macroType = plain;
    QByteArray &types = macroType[QStringLiteral("[Content_Types].xml")];
    ASSERT_TRUE(types.contains("wordprocessingml.document.main+xml")) << types.toStdString();
    types.replace("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
                  "application/vnd.ms-word.document.macroEnabled.main+xml");
    DocxParts macroPart = plain;
    macroPart[QStringLiteral("word/vbaProject.bin")] = QByteArray("\xD0\xCF\x11\xE0 makroer", 12);
    DocxParts both = macroType;
    both[QStringLiteral("word/vbaProject.bin")] = macroPart[QStringLiteral("word/vbaProject.bin")];
    const std::pair<const char *, DocxParts> cases[] = {
        {"macro-enabled content type", macroType}, {"macro project part", macroPart}, {"both", both}};
    for (const auto &[what, parts] : cases) {
        SCOPED_TRACE(what);
        const QString in = dir.filePath(QStringLiteral("makro.docx"));
        ASSERT_TRUE(packDocx(parts, in));
        const Docx::Filled f = Docx::fillBookmarks(bytesOf(in), {{QStringLiteral("A"), QStringLiteral("v")}});
        EXPECT_EQ(f.error, Docx::MacroText());
        EXPECT_TRUE(f.data.isEmpty());
    }
    EXPECT_TRUE(Docx::MacroText().contains(QStringLiteral("makroer")));
}

// --- files ---------------------------------------------------------------------------------------

class DocumentFiles : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QString makeTemplate(const QString &name)
    {
        const QString p = path(name);
        EXPECT_TRUE(packDocx(docxParts(QStringLiteral("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"A\"/>"
                                                      "<w:bookmarkEnd w:id=\"1\"/></w:p>")),
                             p));
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(DocumentFiles, LockFilesTellAFileIsOpenElsewhere)
{
    const QString shortName = path(QStringLiteral("mal.docx"));
    const QString longName = path(QStringLiteral("Utgiftsbilag.docx"));
    EXPECT_EQ(DocumentFile::lockFileNames(shortName),
              (QStringList{path(QStringLiteral("~$mal.docx")), path(QStringLiteral(".~lock.mal.docx#"))}));
    EXPECT_EQ(DocumentFile::lockFileNames(longName),
              (QStringList{path(QStringLiteral("~$Utgiftsbilag.docx")), path(QStringLiteral("~$giftsbilag.docx")),
                           path(QStringLiteral(".~lock.Utgiftsbilag.docx#"))}));
    EXPECT_FALSE(DocumentFile::openElsewhere(longName));
    for (const QString &lock : DocumentFile::lockFileNames(longName)) {
        SCOPED_TRACE(lock.toStdString());
        ASSERT_TRUE(writeBytes(lock, "eier"));
        EXPECT_TRUE(DocumentFile::openElsewhere(longName));
        QFile::remove(lock);
    }
}

TEST_F(DocumentFiles, TemplateAndDocumentTests)
{
    using namespace DocumentFile::FileTest;
    const QString templ = makeTemplate(QStringLiteral("mal.docx"));
    const QString readOnly = makeTemplate(QStringLiteral("skrivebeskyttet.docx"));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_EQ(DocumentFile::testTemplate(templ), Usable);
    EXPECT_EQ(DocumentFile::testTemplate(readOnly), Usable) << "a shared read-only template is usable";
    EXPECT_EQ(DocumentFile::testTemplate(path(QStringLiteral("mangler.docx"))), NotFound);
    EXPECT_EQ(DocumentFile::testTemplate(dir.path()), InvalidName);
    ASSERT_TRUE(writeBytes(path(QStringLiteral(".~lock.mal.docx#")), "x"));
    EXPECT_EQ(DocumentFile::testTemplate(templ), AccessDenied) << "open in a word processor";

    EXPECT_EQ(DocumentFile::testDocument(path(QStringLiteral("ny.docx"))), NotFound);
    EXPECT_EQ(DocumentFile::testDocument(templ), AccessDenied);
    EXPECT_EQ(DocumentFile::testDocument(makeTemplate(QStringLiteral("finnes.docx"))), Usable);
    if (::geteuid() != 0) {   // root may write anything
        EXPECT_EQ(DocumentFile::testDocument(readOnly), AccessDenied);
    }
}

TEST_F(DocumentFiles, TheDocumentReplacesAnEarlierOneWholeOrNotAtAll)
{
    const QString templ = makeTemplate(QStringLiteral("mal.docx"));
    const QString document = path(QStringLiteral("2024- 3-7.docx"));
    ASSERT_TRUE(writeBytes(document, "eldre dokument"));
    const DocumentFile::Converter none;
    DocumentFile::Result r =
        DocumentFile::makeFromTemplate(templ, document, {{QStringLiteral("A"), QStringLiteral("ny")}}, none);
    ASSERT_TRUE(r.made()) << r.detail.toStdString();
    EXPECT_EQ(bookmarkText(readDocx(document), Main, QStringLiteral("A")), QStringLiteral("ny"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";

    // A template that is not a document leaves the earlier document as it was.
    const QString bad = path(QStringLiteral("ikke.docx"));
    ASSERT_TRUE(writeBytes(bad, "ikke et dokument"));
    const QByteArray before = bytesOf(document);
    r = DocumentFile::makeFromTemplate(bad, document, {}, none);
    EXPECT_EQ(r.outcome, DocumentFile::Outcome::TemplateInvalid);
    EXPECT_EQ(bytesOf(document), before);
    r = DocumentFile::makeFromTemplate(path(QStringLiteral("mangler.docx")), document, {}, none);
    EXPECT_EQ(r.outcome, DocumentFile::Outcome::TemplateUnreadable);
    r = DocumentFile::makeFromTemplate(templ, path(QStringLiteral("ingen/katalog/x.docx")), {}, none);
    EXPECT_EQ(r.outcome, DocumentFile::Outcome::WriteFailed);
}

// Templates that are refused before a document is made: a macro-enabled
// one under the name ".docx", and one larger than any template should be
// (refused before it is read: a sparse file of 300 MB costs nothing here).
TEST_F(DocumentFiles, MacroAndOversizedTemplatesAreRefusedWithTheReason)
{
    DocxParts macro = docxParts(QStringLiteral("<w:p/>"));
    macro[QStringLiteral("word/vbaProject.bin")] = "makroer";
    const QString macroTemplate = path(QStringLiteral("Utgift.docx"));
    ASSERT_TRUE(packDocx(macro, macroTemplate));
    const QString huge = path(QStringLiteral("Stor.docx"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(300LL * 1024 * 1024));
    }
    const std::pair<QString, QString> cases[] = {
        {macroTemplate, Docx::MacroText()},
        {huge, QStringLiteral("Malen er på 300 MB; en mal kan være høyst 32 MB.")},
    };
    for (const auto &[templ, why] : cases) {
        SCOPED_TRACE(templ.toStdString());
        const QString document = path(QStringLiteral("2024- 3-1.docx"));
        const DocumentFile::Result r = DocumentFile::makeFromTemplate(templ, document, {}, {});
        EXPECT_EQ(r.outcome, DocumentFile::Outcome::TemplateInvalid);
        EXPECT_EQ(r.detail, why);
        EXPECT_FALSE(QFile::exists(document));
    }
}

TEST_F(DocumentFiles, DocTemplatesGoThroughTheConverter)
{
    // The converter stands in for the office suite: it "converts" by
    // copying, so the .doc files here hold .docx content.
    const QString docx = makeTemplate(QStringLiteral("kilde.docx"));
    const QString templ = path(QStringLiteral("Utgift.DOC"));
    ASSERT_TRUE(QFile::copy(docx, templ));
    QStringList calls;
    DocumentFile::Converter converter{QStringLiteral("/usr/bin/soffice"),
                                      [&](const QString &program, const QStringList &args) {
                                          calls << program + QLatin1Char(' ') + args.mid(1).join(QLatin1Char(' '));
                                          const QString format = args.at(args.indexOf(QStringLiteral("--convert-to")) + 1);
                                          const QString outDir = args.at(args.indexOf(QStringLiteral("--outdir")) + 1);
                                          const QFileInfo in(args.last());
                                          const QString ext = format.section(QLatin1Char(':'), 0, 0);
                                          return QFile::copy(in.filePath(), outDir + QLatin1Char('/') + in.completeBaseName()
                                                                                + QLatin1Char('.') + ext)
                                              ? 0
                                              : 1;
                                      }};
    const QString document = path(QStringLiteral("2024-11-3.doc"));
    const DocumentFile::Result r =
        DocumentFile::makeFromTemplate(templ, document, {{QStringLiteral("A"), QStringLiteral("fra doc")}}, converter);
    ASSERT_TRUE(r.made()) << r.detail.toStdString();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains(QStringLiteral("--convert-to docx")) && calls[0].endsWith(templ)) << calls[0].toStdString();
    EXPECT_TRUE(calls[1].contains(QStringLiteral("--convert-to doc:MS Word 97")) && calls[1].endsWith(QStringLiteral("/2024-11-3.docx")))
        << calls[1].toStdString();
    EXPECT_EQ(bookmarkText(readDocx(document), Main, QStringLiteral("A")), QStringLiteral("fra doc"));

    // Without the converter, or when it fails: no document.
    const QString other = path(QStringLiteral("2024-11-4.doc"));
    EXPECT_EQ(DocumentFile::makeFromTemplate(templ, other, {}, DocumentFile::Converter{}).outcome,
              DocumentFile::Outcome::ConverterMissing);
    converter.run = [](const QString &, const QStringList &) { return -1; };
    EXPECT_EQ(DocumentFile::makeFromTemplate(templ, other, {}, converter).outcome,
              DocumentFile::Outcome::ConversionFailed);
    EXPECT_FALSE(QFileInfo::exists(other));
}

}
