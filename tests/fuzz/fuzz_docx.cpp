// Fuzz target of the .docx template reader: the bookmark filling of
// Docx::fillBookmarks on malformed archives and malformed XML.
//
// An input that begins with "PK" is taken as the archive itself (broken
// zip structures). Any other input is taken as the XML of the main text
// and packed into an otherwise sound archive, so the mutations reach the
// XML and the bookmark walk instead of stopping at the zip reader.
//
// Whatever the input, the reader must not crash, leak or read out of
// bounds; what it writes must be a document it can read again; and when
// the main text was well-formed XML (by Qt's strict reader, not the
// reader under test), the filled main text must be well-formed too.
#include "platform/document/docx.h"
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <zip.h>

namespace {

const char ContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
    "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
    "officedocument.wordprocessingml.document.main+xml\"/><Override PartName=\"/word/header1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/></Types>";

// A zip archive in memory holding the content types, the XML as the main
// text and the same XML as a header.
QByteArray packed(const QByteArray &xml)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_error_fini(&err);
    if (!buffer)
        return {};
    zip_source_keep(buffer);
    zip_t *z = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!z) {
        zip_source_free(buffer);
        return {};
    }
    const std::pair<const char *, QByteArray> entries[] = {
        {"[Content_Types].xml", QByteArray(ContentTypes)},
        {"word/document.xml", xml},
        {"word/header1.xml", xml},
    };
    for (const auto &[name, data] : entries) {
        zip_source_t *s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (s && zip_file_add(z, name, s, 0) < 0)
            zip_source_free(s);
    }
    QByteArray out;
    if (zip_close(z) == 0 && zip_source_open(buffer) == 0) {
        char chunk[8192];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            out.append(chunk, qsizetype(n));
        zip_source_close(buffer);
    } else {
        zip_discard(z);
    }
    zip_source_free(buffer);
    return out;
}

// One entry of an archive in memory; empty when it cannot be read.
QByteArray entry(const QByteArray &archive, const char *name)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &err);
    zip_error_fini(&err);
    if (!src)
        return {};
    zip_t *z = zip_open_from_source(src, ZIP_RDONLY, nullptr);
    if (!z) {
        zip_source_free(src);
        return {};
    }
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
        char chunk[8192];
        zip_int64_t n;
        while ((n = zip_fread(f, chunk, sizeof chunk)) > 0)
            out.append(chunk, qsizetype(n));
        zip_fclose(f);
    }
    zip_discard(z);
    return out;
}

// Bytes that are not UTF-8 are carried over as they are, whatever the
// declaration says; only UTF-8 input is held to the well-formedness check.
bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // A declaration naming another encoding (UTF-7, say) makes the checking
    // reader decode the same bytes differently from the document reader.
    const qsizetype end = bytes.indexOf("?>");
    const QByteArray declaration = end > 0 && bytes.startsWith("<?xml") ? bytes.left(end).toLower() : QByteArray();
    const qsizetype at = declaration.indexOf("encoding=");
    if (at < 0)
        return true;
    const QByteArray named = declaration.mid(at + 10, 5);
    return named == "utf-8" || named.startsWith("utf8");
}

bool wellFormed(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    while (!r.atEnd())
        r.readNext();
    return !r.hasError();
}

const Docx::Bookmarks Values = {
    {QStringLiteral("A"), QStringLiteral("en\r\nto\rtre\nfire")},
    {QStringLiteral("B"), QString()},
    {QStringLiteral("Beskrivelse"), QStringLiteral("æøå <&> \"'\t\x01")},
    {QStringLiteral("Z"), QStringLiteral("z")},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool archive = input.startsWith("PK");
    const QByteArray docx = archive ? input : packed(input);
    const Docx::Filled once = Docx::fillBookmarks(docx, Values);
    if (once.ok()) {
        const Docx::Filled twice = Docx::fillBookmarks(once.data, Values);
        if (!twice.ok())
            abort();   // the reader wrote a document it cannot read back
        if (!archive && validUtf8(input) && wellFormed(input) && !wellFormed(entry(once.data, "word/document.xml")))
            abort();   // well-formed XML in, broken XML out
    }
    return 0;
}
