#include "docx.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <zip.h>

namespace Docx {
namespace {

// --- the archive ----------------------------------------------------------------------------

struct ZipIn {
    zip_t *z = nullptr;
    ~ZipIn()
    {
        if (z)
            zip_discard(z);
    }
};

// Reads one entry whole, refusing what is larger than MaxPartSize. False
// when it cannot be read.
bool readEntry(zip_t *z, zip_uint64_t index, QByteArray *out)
{
    zip_file_t *f = zip_fopen_index(z, index, 0);
    if (!f)
        return false;
    QByteArray data;
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + n > MaxPartSize) {
            ok = false;
            break;
        }
        data.append(buffer, qsizetype(n));
    }
    if (zip_fclose(f) != 0)
        ok = false;
    if (ok)
        *out = std::move(data);
    return ok;
}

// The parts whose bookmarks are filled, by the archive's content types: the
// main text, the headers and the footers. Without a content-type list the
// usual name of the main text is taken.
struct Parts {
    QSet<QString> all;
    QString main;
};
// True when the archive is a document with macros: a content type of a
// macro-enabled document or of a macro project, or a macro project part,
// whatever the file's name says.
bool holdsMacros(zip_t *z, const QByteArray &contentTypes)
{
    const QByteArray types = contentTypes.toLower();
    if (types.contains("macroenabled") || types.contains("vbaproject"))
        return true;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(z, zip_uint64_t(i), 0);
        if (raw && QByteArray(raw).toLower().endsWith("vbaproject.bin"))
            return true;
    }
    return false;
}

Parts partsToFill(const QByteArray &contentTypes)
{
    Parts parts;
    pugi::xml_document doc;
    if (!contentTypes.isEmpty()
        && doc.load_buffer(contentTypes.constData(), size_t(contentTypes.size()), pugi::parse_default)) {
        for (pugi::xml_node n : doc.document_element().children()) {
            const QString local = QString::fromUtf8(n.name()).section(QLatin1Char(':'), -1);
            if (local != QLatin1String("Override"))
                continue;
            const QString type = QString::fromUtf8(n.attribute("ContentType").value());
            QString name = QString::fromUtf8(n.attribute("PartName").value());
            const bool wanted = type.contains(QLatin1String("wordprocessingml"))
                && (type.endsWith(QLatin1String(".main+xml")) || type.endsWith(QLatin1String(".header+xml"))
                    || type.endsWith(QLatin1String(".footer+xml")));
            if (!wanted || !name.startsWith(QLatin1Char('/')))
                continue;
            parts.all.insert(name.mid(1));
            if (type.endsWith(QLatin1String(".main+xml")) && parts.main.isEmpty())
                parts.main = name.mid(1);
        }
    }
    if (parts.main.isEmpty()) {
        parts.main = QStringLiteral("word/document.xml");
        parts.all.insert(parts.main);
    }
    return parts;
}

// --- the XML ----------------------------------------------------------------------------------

const char *const MainNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://purl.oclc.org/ooxml/wordprocessingml/main",
};

// Element names in the part's own prefix for the word-processing namespace.
class Names {
public:
    explicit Names(pugi::xml_node root)
    {
        for (pugi::xml_attribute a : root.attributes()) {
            const std::string name = a.name();
            for (const char *ns : MainNamespaces) {
                if (std::string(a.value()) != ns)
                    continue;
                if (name == "xmlns") {
                    m_prefix.clear();
                    return;
                }
                if (name.rfind("xmlns:", 0) == 0) {
                    m_prefix = name.substr(6) + ':';
                    return;
                }
            }
        }
    }
    std::string operator()(const char *local) const { return m_prefix + local; }
    bool is(pugi::xml_node n, const char *local) const
    {
        return n.type() == pugi::node_element && n.name() == m_prefix + local;
    }
    // The local name of an element in the namespace; blank for others.
    std::string local(pugi::xml_node n) const
    {
        const std::string name = n.name();
        if (n.type() != pugi::node_element || name.rfind(m_prefix, 0) != 0)
            return {};
        const std::string rest = name.substr(m_prefix.size());
        return rest.find(':') == std::string::npos ? rest : std::string();
    }

private:
    std::string m_prefix = "w:";
};

// The next node in document order; with skipChildren the node's own
// content is passed over. Iterative, so deep nesting costs no stack.
pugi::xml_node nextInOrder(pugi::xml_node n, bool skipChildren = false)
{
    if (!skipChildren && n.first_child())
        return n.first_child();
    while (n) {
        if (n.next_sibling())
            return n.next_sibling();
        n = n.parent();
    }
    return {};
}

bool contains(pugi::xml_node ancestor, pugi::xml_node n)
{
    for (pugi::xml_node p = n; p; p = p.parent())
        if (p == ancestor)
            return true;
    return false;
}

// True when the element holds a bookmark start or end of any bookmark: such
// a run is never removed, so the bookmarks found before any change stay
// valid.
bool holdsBookmarkMark(pugi::xml_node run, const Names &w)
{
    const pugi::xml_node end = nextInOrder(run, true);
    for (pugi::xml_node n = nextInOrder(run); n && n != end; n = nextInOrder(n))
        if (w.is(n, "bookmarkStart") || w.is(n, "bookmarkEnd"))
            return true;
    return false;
}

// Elements whose children are paragraphs and tables, not runs.
bool isBlockContainer(pugi::xml_node n, const Names &w)
{
    static const char *const blocks[] = {"body", "hdr", "ftr", "tbl", "tr", "tc", "txbxContent",
                                         "footnote", "endnote", "comment", "document"};
    const std::string local = w.local(n);
    for (const char *b : blocks)
        if (local == b)
            return true;
    if (local == "sdtContent" || local == "customXml") {
        for (pugi::xml_node c : n.children())
            if (w.is(c, "p") || w.is(c, "tbl"))
                return true;
    }
    return false;
}

// The characters XML 1.0 can carry, as UTF-8; line breaks split lines.
QStringList valueLines(const QString &value)
{
    QString clean;
    clean.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(value.at(++i));
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF)
            || (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            clean.append(c);
    }
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return clean.split(QLatin1Char('\n'));
}

// The run of a value: the formatting given, the lines as texts with line
// breaks between them.
void buildRun(pugi::xml_node run, pugi::xml_node format, const QStringList &lines, const Names &w)
{
    if (format)
        run.append_copy(format);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            run.append_child(w("br").c_str());
        if (lines[i].isEmpty())
            continue;
        pugi::xml_node t = run.append_child(w("t").c_str());
        t.append_attribute("xml:space") = "preserve";
        t.append_child(pugi::node_pcdata).set_value(lines[i].toUtf8().constData());
    }
}

// Fills one bookmark whose start is given.
void fillOne(pugi::xml_node start, const QString &value, const Names &w)
{
    // Its end: the first end of the same identity after the start. Without
    // one the bookmark is taken as collapsed.
    const pugi::xml_attribute idAttr = start.attribute(w("id").c_str());
    pugi::xml_node end;
    if (idAttr) {
        const std::string id = idAttr.value();
        for (pugi::xml_node n = nextInOrder(start); n; n = nextInOrder(n))
            if (w.is(n, "bookmarkEnd") && id == n.attribute(w("id").c_str()).value()) {
                end = n;
                break;
            }
    }

    // The runs between start and end.
    std::vector<pugi::xml_node> runs;
    if (end) {
        for (pugi::xml_node n = nextInOrder(start); n && n != end;) {
            if (w.is(n, "r") && !contains(n, end)) {
                runs.push_back(n);
                n = nextInOrder(n, true);
            } else {
                n = nextInOrder(n);
            }
        }
    }

    // The formatting: the first run's, or at a collapsed mark the run's
    // before it.
    pugi::xml_document formatHolder;
    pugi::xml_node format;
    pugi::xml_node formatRun;
    if (!runs.empty()) {
        formatRun = runs.front();
    } else {
        for (pugi::xml_node p = start.previous_sibling(); p; p = p.previous_sibling())
            if (w.is(p, "r")) {
                formatRun = p;
                break;
            }
    }
    if (formatRun) {
        const pugi::xml_node rPr = formatRun.child(w("rPr").c_str());
        if (rPr)
            format = formatHolder.append_copy(rPr);
    }

    for (pugi::xml_node r : runs)
        if (!holdsBookmarkMark(r, w))
            r.parent().remove_child(r);

    const QStringList lines = valueLines(value);
    if (lines.size() == 1 && lines.front().isEmpty())
        return;

    pugi::xml_node parent = start.parent();
    if (parent.type() != pugi::node_element)
        return;   // a bookmark as the root element: nowhere to put a run
    pugi::xml_node run;
    if (!isBlockContainer(parent, w)) {
        run = parent.insert_child_after(w("r").c_str(), start);
    } else {
        // A bookmark between paragraphs: the run goes first into the next
        // paragraph (within the bookmark when it has content).
        pugi::xml_node p;
        for (pugi::xml_node n = nextInOrder(start); n && n != end; n = nextInOrder(n))
            if (w.is(n, "p")) {
                p = n;
                break;
            }
        if (!p)
            return;
        const pugi::xml_node pPr = p.child(w("pPr").c_str());
        run = pPr ? p.insert_child_after(w("r").c_str(), pPr) : p.prepend_child(w("r").c_str());
    }
    if (run)
        buildRun(run, format, lines, w);
}

struct ByteWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), qsizetype(size)); }
};

// Fills the bookmarks of one XML part. False when it is not well-formed.
bool fillPart(const QByteArray &xml, const QHash<QString, QString> &values, QByteArray *out, QString *error)
{
    pugi::xml_document doc;
    // Text that is only blanks (a run holding " " between two words) is
    // text of the document: it is kept like any other.
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_full | pugi::parse_ws_pcdata);
    if (!parsed) {
        *error = QString::fromUtf8(parsed.description());
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        *error = QStringLiteral("no root element");
        return false;
    }
    const Names w(root);

    // The bookmarks to fill, found before anything changes.
    std::vector<std::pair<pugi::xml_node, QString>> found;
    for (pugi::xml_node n = root; n; n = nextInOrder(n)) {
        if (!w.is(n, "bookmarkStart"))
            continue;
        const auto it = values.constFind(QString::fromUtf8(n.attribute(w("name").c_str()).value()));
        if (it != values.constEnd())
            found.emplace_back(n, it.value());
    }
    if (found.empty()) {
        *out = xml;
        return true;
    }
    for (const auto &[start, value] : found)
        fillOne(start, value, w);

    // The text is written as UTF-8, whatever it was read in.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration && n.attribute("encoding"))
            n.attribute("encoding").set_value("UTF-8");
    ByteWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    *out = std::move(writer.out);
    return true;
}

QString zipErrorText(zip_error_t *e) { return QString::fromUtf8(zip_error_strerror(e)); }

} // namespace

QString MacroText()
{
    return QStringLiteral("Malen er et dokument med makroer. Makroer skal ikke følge med i bilagene, så den "
                          "brukes ikke som mal.");
}

QString TooLargeText(qint64 size)
{
    return QStringLiteral("Malen er på %1 MB; en mal kan være høyst %2 MB.")
        .arg((size + 1024 * 1024 - 1) / (1024 * 1024))
        .arg(MaxTemplateSize / (1024 * 1024));
}

Filled fillBookmarks(const QByteArray &docx, const Bookmarks &bookmarks)
{
    Filled result;
    if (docx.size() > MaxTemplateSize) {
        result.error = TooLargeText(docx.size());
        return result;
    }
    QHash<QString, QString> values;
    for (const Bookmark &b : bookmarks)
        if (!values.contains(b.name))
            values.insert(b.name, b.value);

    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t *inSource = zip_source_buffer_create(docx.constData(), zip_uint64_t(docx.size()), 0, &zerr);
    if (!inSource) {
        result.error = QStringLiteral("Fila kan ikke leses: ") + zipErrorText(&zerr);
        zip_error_fini(&zerr);
        return result;
    }
    ZipIn in;
    in.z = zip_open_from_source(inSource, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!in.z) {
        zip_source_free(inSource);
        zip_error_fini(&zerr);
        result.error = QStringLiteral("Fila er ikke et .docx-dokument.");
        return result;
    }
    zip_error_fini(&zerr);

    const zip_int64_t count = zip_get_num_entries(in.z, 0);
    QByteArray contentTypes;
    const zip_int64_t typesIndex = zip_name_locate(in.z, "[Content_Types].xml", 0);
    if (typesIndex >= 0)
        readEntry(in.z, zip_uint64_t(typesIndex), &contentTypes);
    if (holdsMacros(in.z, contentTypes)) {
        result.error = MacroText();
        return result;
    }
    const Parts parts = partsToFill(contentTypes);

    // The filled parts, by index; kept alive until the new archive is closed.
    std::map<zip_int64_t, QByteArray> filled;
    bool mainFound = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(in.z, zip_uint64_t(i), 0);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (!parts.all.contains(name))
            continue;
        QByteArray xml;
        if (!readEntry(in.z, zip_uint64_t(i), &xml)) {
            result.error = QStringLiteral("Delen %1 kan ikke leses.").arg(name);
            return result;
        }
        QByteArray out;
        QString why;
        if (!fillPart(xml, values, &out, &why)) {
            result.error = QStringLiteral("Ugyldig XML i %1: %2").arg(name, why);
            return result;
        }
        filled[i] = std::move(out);
        if (name == parts.main)
            mainFound = true;
    }
    if (!mainFound) {
        result.error = QStringLiteral("Fila er ikke et .docx-dokument.");
        return result;
    }

    // The new archive, in memory: the same entries in the same order.
    zip_error_init(&zerr);
    zip_source_t *outSource = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    if (!outSource) {
        result.error = QStringLiteral("Dokumentet kan ikke lages: ") + zipErrorText(&zerr);
        zip_error_fini(&zerr);
        return result;
    }
    zip_source_keep(outSource);
    zip_t *out = zip_open_from_source(outSource, ZIP_TRUNCATE, &zerr);
    if (!out) {
        result.error = QStringLiteral("Dokumentet kan ikke lages: ") + zipErrorText(&zerr);
        zip_error_fini(&zerr);
        zip_source_free(outSource);
        return result;
    }
    zip_error_fini(&zerr);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(in.z, zip_uint64_t(i), 0);
        if (!name)
            continue;
        zip_source_t *s = nullptr;
        const auto f = filled.find(i);
        if (f != filled.end())
            s = zip_source_buffer(out, f->second.constData(), zip_uint64_t(f->second.size()), 0);
        else
            s = zip_source_zip(out, in.z, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
        if (!s)
            continue;
        // A name held twice keeps its first entry.
        if (zip_file_add(out, name, s, ZIP_FL_ENC_UTF_8) < 0)
            zip_source_free(s);
    }
    if (zip_close(out) != 0) {
        result.error = QStringLiteral("Dokumentet kan ikke lages: ") + QString::fromUtf8(zip_strerror(out));
        zip_discard(out);
        zip_source_free(outSource);
        return result;
    }

    // Read the new archive back out of its buffer.
    zip_stat_t st;
    zip_stat_init(&st);
    QByteArray data;
    bool readOk = zip_source_open(outSource) == 0;
    if (readOk) {
        if (zip_source_stat(outSource, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            data.reserve(qsizetype(st.size));
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_source_read(outSource, buffer, sizeof buffer);
            if (n < 0) {
                readOk = false;
                break;
            }
            if (n == 0)
                break;
            data.append(buffer, qsizetype(n));
        }
        zip_source_close(outSource);
    }
    zip_source_free(outSource);
    if (!readOk) {
        result.error = QStringLiteral("Dokumentet kan ikke lages.");
        return result;
    }
    result.data = std::move(data);
    return result;
}

}
