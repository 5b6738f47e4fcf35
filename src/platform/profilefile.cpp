#include "profilefile.h"
#include "keptfile.h"
#include <QFile>
#include <QStringDecoder>
#include <limits>

namespace {

// One physical line of the file as it was read (without its "\n"; a "\r"
// before it stays part of the bytes so an untouched line is written back
// exactly), with what it means.
struct Line {
    enum Kind { Other, Section, Key };
    QByteArray bytes;
    Kind kind = Other;
    QString name;   // section name or key, trimmed
    QString value;  // for a key: the text after the first "=", trimmed
};

struct Document {
    QList<Line> lines;
    bool endsWithNewline = true;
    QByteArray eol = "\n";
};

// Lines are UTF-8. A line that is not valid UTF-8 (a file last written by
// an older program in the Windows code page) is read as Windows-1252, so
// its letters still come through.
bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);   // the decoder runs when its result is taken
    return !utf8.hasError();
}

QString decodeLine(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(bytes);
    return QString::fromLatin1(bytes);
}

Line parseLine(const QByteArray &raw, bool first)
{
    Line line;
    line.bytes = raw;
    QByteArray bytes = raw;
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (first && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = decodeLine(bytes).trimmed();
    if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#'))
        return line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        line.kind = Line::Section;
        line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0)
        return line;
    line.name = text.left(eq).trimmed();
    if (line.name.isEmpty())
        return line;
    line.kind = Line::Key;
    line.value = text.mid(eq + 1).trimmed();
    // A value in double quotes is the text between them, so blanks at its
    // ends can be kept.
    if (line.value.size() >= 2 && line.value.startsWith(u'"') && line.value.endsWith(u'"'))
        line.value = line.value.mid(1, line.value.size() - 2);
    return line;
}


Document parse(const QByteArray &content)
{
    Document doc;
    if (content.isEmpty())
        return doc;
    const QList<QByteArray> parts = content.split('\n');
    doc.endsWithNewline = content.endsWith('\n');
    const qsizetype count = doc.endsWithNewline ? parts.size() - 1 : parts.size();
    for (qsizetype i = 0; i < count; ++i)
        doc.lines.append(parseLine(parts.at(i), i == 0));
    if (!parts.isEmpty() && parts.first().endsWith('\r'))
        doc.eol = "\r\n";
    return doc;
}

QByteArray serialise(const Document &doc)
{
    QByteArray out;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        out += doc.lines.at(i).bytes;
        if (i + 1 < doc.lines.size() || doc.endsWithNewline)
            out += '\n';
    }
    return out;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Reads the whole file. A missing file is an empty document; a file that
// exists but cannot be read is a failure, so a write never replaces a file
// it could not see.
bool load(const QString &path, QByteArray &content)
{
    content.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// Index of the first key line named key inside a section named section,
// or -1.
qsizetype findKey(const Document &doc, const QString &section, const QString &key)
{
    bool inSection = false;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines.at(i);
        if (line.kind == Line::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.kind == Line::Key && sameName(line.name, key))
            return i;
    }
    return -1;
}

// Where a new key of the section goes: after the last non-blank line of the
// first section of that name (blank lines that separate it from the next
// section stay after it), or -1 when there is no such section.
qsizetype insertionPoint(const Document &doc, const QString &section)
{
    qsizetype header = -1;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines.at(i);
        if (line.kind == Line::Section && sameName(line.name, section)) {
            header = i;
            break;
        }
    }
    if (header < 0)
        return -1;
    qsizetype last = header;
    for (qsizetype i = header + 1; i < doc.lines.size(); ++i) {
        const Line &line = doc.lines.at(i);
        if (line.kind == Line::Section)
            break;
        if (!line.bytes.trimmed().isEmpty())
            last = i;
    }
    return last + 1;
}

Line makeLine(const QByteArray &bytes, bool first)
{
    return parseLine(bytes, first);
}

// Replaces the value of an existing key line, keeping the key as it was
// spelt and the spacing around "=". The line is written in one encoding,
// UTF-8: a key written in the Windows code page by an older program is
// written again in UTF-8 with its new value.
QByteArray replacedValue(const QByteArray &old, const QString &value)
{
    const qsizetype eq = old.indexOf('=');
    qsizetype start = eq + 1;
    while (start < old.size() && (old.at(start) == ' ' || old.at(start) == '\t'))
        ++start;
    QByteArray keyPart = old.left(start);
    if (!isUtf8(keyPart)) {
        const QByteArray bom = keyPart.startsWith("\xEF\xBB\xBF") ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        keyPart = bom + decodeLine(keyPart.mid(bom.size())).toUtf8();
    }
    QByteArray out = keyPart + value.toUtf8();
    if (old.endsWith('\r'))
        out += '\r';
    return out;
}

bool validSection(const QString &s)
{
    const QString t = s.trimmed();
    return !t.isEmpty() && !t.contains(u']') && !t.contains(u'\n') && !t.contains(u'\r');
}

bool validKey(const QString &k)
{
    const QString t = k.trimmed();
    return !t.isEmpty() && !t.contains(u'=') && !t.contains(u'\n') && !t.contains(u'\r')
        && !t.startsWith(u'[') && !t.startsWith(u';') && !t.startsWith(u'#');
}

bool validValue(const QString &v) { return !v.contains(u'\n') && !v.contains(u'\r'); }

QByteArray withEol(const Document &doc, const QByteArray &bytes)
{
    return doc.eol == "\r\n" ? bytes + '\r' : bytes;
}

// Parses a leading optional sign and decimal digits, as the classic reader
// does: "12" and "12 stk" give 12, "abc" gives 0.
qint64 leadingNumber(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 n = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        if (n > (std::numeric_limits<qint64>::max() - digit) / 10)
            return 0;   // too large to be a setting: not a number
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

} // namespace

namespace ProfileFile {

QString read(const QString &path, const QString &section, const QString &key, const QString &defaultValue)
{
    if (path.isEmpty())
        return defaultValue;
    QByteArray content;
    if (!load(path, content))
        return defaultValue;
    const Document doc = parse(content);
    const qsizetype at = findKey(doc, section.trimmed(), key.trimmed());
    if (at < 0)
        return defaultValue;
    // A key that is present but blank gives a blank text, not the default.
    const QString value = doc.lines.at(at).value;
    return value.isNull() ? QStringLiteral("") : value;
}

qint64 readNumber(const QString &path, const QString &section, const QString &key, qint64 defaultValue)
{
    const QString text = read(path, section, key);
    if (text.trimmed().isEmpty())
        return defaultValue;
    return leadingNumber(text.trimmed());
}

bool write(const QString &path, const QList<Entry> &entries, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (path.isEmpty()) {
        *error = QStringLiteral("Intet filnavn");
        return false;
    }
    for (const Entry &e : entries) {
        if (!validSection(e.section) || !validKey(e.key) || !validValue(e.value)) {
            *error = QStringLiteral("Ugyldig nøkkel eller verdi: [%1] %2").arg(e.section.trimmed(), e.key.trimmed());
            return false;
        }
    }
    QByteArray content;
    if (!load(path, content)) {
        *error = QStringLiteral("Fila kan ikke leses");
        return false;
    }
    const bool existed = QFile::exists(path);
    Document doc = parse(content);
    for (const Entry &e : entries) {
        const QString sectionName = e.section.trimmed();
        const QString key = e.key.trimmed();
        const qsizetype at = findKey(doc, sectionName, key);
        if (at >= 0) {
            Line &line = doc.lines[at];
            line = makeLine(replacedValue(line.bytes, e.value), at == 0);
            continue;
        }
        const QByteArray keyLine = withEol(doc, (key + u'=' + e.value).toUtf8());
        qsizetype insertAt = insertionPoint(doc, sectionName);
        if (insertAt < 0) {
            doc.lines.append(makeLine(withEol(doc, (u'[' + sectionName + u']').toUtf8()), doc.lines.isEmpty()));
            doc.lines.append(makeLine(keyLine, false));
            doc.endsWithNewline = true;
            continue;
        }
        if (insertAt == doc.lines.size())
            doc.endsWithNewline = true;
        doc.lines.insert(insertAt, makeLine(keyLine, false));
    }

    const QByteArray out = serialise(doc);
    if (existed && out == content)
        return true;
    // A reader sees the old file or the new one, never half.
    return KeptFile::write(path, out, error);
}

bool write(const QString &path, const QString &section, const QList<std::pair<QString, QString>> &values)
{
    if (!validSection(section))
        return false;
    QList<Entry> entries;
    entries.reserve(values.size());
    for (const auto &[key, value] : values)
        entries.append({section, key, value});
    return write(path, entries);
}

bool write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    return write(path, section, {{key, value}});
}

bool writeNumber(const QString &path, const QString &section, const QString &key, qint64 value)
{
    return write(path, section, key, QString::number(value));
}

} // namespace ProfileFile
