// libFuzzer target for the ".sdv" reader: any bytes must read without a
// crash or an undefined operation, alike whatever block size splits them;
// the import's decisions hold: a file is refused or read whole, each line
// in the character set the rule gives it, and an accepted file hands the
// tables no text they would refuse. Inputs without quotes are checked
// against a plain reading of the rules, line by line.
#include "masterdata/sdvreader.h"
#include "platform/text.h"
#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

using R = SdvReader::Refusal;

// The file's lines as the rules see them: after a byte-order mark, up to
// the first Ctrl-Z, split after each LF.
QList<QByteArray> linesOf(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const qsizetype z = bytes.indexOf(char(26));
    if (z >= 0)
        bytes.truncate(z);
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        lines << bytes.mid(from, end - from);
        from = end;
    }
    return lines;
}

// The first refusal of a file without quotes, read line by line.
R plainReading(const QList<QByteArray> &lines)
{
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int line = int(n + 1);
        const QByteArray &b = lines[n];
        const bool last = n + 1 == lines.size();
        const qsizetype ending = b.endsWith("\r\n") ? 2 : (b.endsWith('\n') ? 1 : 0);
        if (b.size() - ending > SdvReader::MaxLineBytes)
            return {R::LineTooLong, line};
        const SdvReader::LineEncoding e = lineEncoding(b);
        if (e == SdvReader::LineEncoding::Mixed)
            return {R::MixedEncoding, line};
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        const QString text = e == SdvReader::LineEncoding::Windows1252 ? fromWindows1252(b) : QString(utf8.decode(b));
        // the line's own text, its line end taken off
        QString body = text;
        if (body.endsWith(u'\n'))
            body.chop(1);
        if (body.endsWith(u'\r') && (text.endsWith(u'\n') || last))
            body.chop(1);
        const QList<uint> points = body.toUcs4();
        for (uint cp : points) {
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
                return {R::ControlCharacter, line, char32_t(cp)};
            if (QChar::isNonCharacter(cp) || cp == 0xFEFF)
                return {R::InvalidCharacter, line, char32_t(cp)};
        }
        bool onlySpaces = true;
        for (QChar c : body)
            onlySpaces = onlySpaces && c == u' ';
        if (!onlySpaces && !body.contains(u';'))
            return {R::NoSeparator, line};
    }
    return {};
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVector<int> widths = {8, 50, 3};
    R wholeRefusal, smallRefusal;
    const QList<QStringList> whole = readSdv(bytes, widths, 64 * 1024, &wholeRefusal);
    // Small blocks split the input everywhere; tiny ones only on short
    // inputs, where they cost little.
    const qint64 block = size <= 256 ? qint64(1 + size % 7) : qint64(7 + size % 61);
    const QList<QStringList> small = readSdv(bytes, widths, block, &smallRefusal);
    check(whole == small);
    check(wholeRefusal == smallRefusal);

    const QList<QByteArray> lines = linesOf(bytes);
    if (wholeRefusal.reason != R::None) {
        // refused: nothing is delivered, and the line named is in the file
        check(whole.isEmpty());
        check(wholeRefusal.line >= 1 && wholeRefusal.line <= qMax<qsizetype>(lines.size(), 1));
    }

    // Each line's character set: valid UTF-8 is UTF-8 (as Qt reads it too),
    // anything else Windows-1252 unless it holds a UTF-8 character.
    for (const QByteArray &line : lines) {
        const SdvReader::LineEncoding e = lineEncoding(line);
        QStringDecoder qtUtf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = qtUtf8.decode(line);
        const bool qtValid = !qtUtf8.hasError() && decoded.toUtf8() == line;
        check(isValidUtf8(line) == qtValid);
        check((e == SdvReader::LineEncoding::Ascii || e == SdvReader::LineEncoding::Utf8) == qtValid);
        if (wholeRefusal.reason == R::None)
            check(e != SdvReader::LineEncoding::Mixed);
    }

    // What an accepted file hands the tables: fields within their widths,
    // and no text the table layer refuses.
    for (const QStringList &record : whole) {
        check(record.size() == widths.size());
        for (qsizetype i = 0; i < record.size(); ++i) {
            check(record[i].size() <= widths[i]);
            check(firstUnstorableCharacter(record[i]) < 0);
        }
    }

    // Without quotes a record is a line: the plain reading decides alike.
    if (!bytes.contains('"')) {
        const R plain = plainReading(lines);
        check(plain == wholeRefusal);
    }
    return 0;
}
