#include "sdvreader.h"
#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <utility>

namespace {

constexpr char CtrlZ = 26;

// Checks UTF-8 byte by byte, across block boundaries.
class Utf8Check {
public:
    // False once the bytes cannot be UTF-8.
    bool feed(const char *data, qint64 size)
    {
        for (qint64 i = 0; i < size && m_valid; ++i)
            take(quint8(data[i]));
        return m_valid;
    }
    // Valid and not in the middle of a character.
    bool complete() const { return m_valid && m_remaining == 0; }

private:
    void take(quint8 b)
    {
        if (m_remaining > 0) {
            if (b < m_low || b > m_high) {
                m_valid = false;
                return;
            }
            --m_remaining;
            m_low = 0x80;
            m_high = 0xBF;
            return;
        }
        if (b < 0x80)
            return;
        m_low = 0x80;
        m_high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            m_remaining = 1;
        } else if (b == 0xE0) {
            m_remaining = 2;
            m_low = 0xA0;
        } else if (b == 0xED) {
            m_remaining = 2;
            m_high = 0x9F;   // no surrogates
        } else if (b >= 0xE1 && b <= 0xEF) {
            m_remaining = 2;
        } else if (b == 0xF0) {
            m_remaining = 3;
            m_low = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            m_remaining = 3;
        } else if (b == 0xF4) {
            m_remaining = 3;
            m_high = 0x8F;   // nothing past U+10FFFF
        } else {
            m_valid = false;
        }
    }

    bool m_valid = true;
    int m_remaining = 0;
    quint8 m_low = 0x80;
    quint8 m_high = 0xBF;
};

// Windows-1252 bytes 0x80..0x9F; the rest is Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool isValidUtf8(const QByteArray &bytes)
{
    Utf8Check check;
    return check.feed(bytes.constData(), bytes.size()) && check.complete();
}

QString fromWindows1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

SdvReader::LineEncoding lineEncoding(const QByteArray &bytes)
{
    bool ascii = true;
    for (char b : bytes)
        if (quint8(b) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return SdvReader::LineEncoding::Ascii;
    if (isValidUtf8(bytes))
        return SdvReader::LineEncoding::Utf8;
    // A well-formed UTF-8 character among bytes that are not UTF-8: read
    // either way, part of the line comes out wrong.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        const int length = b >= 0xC2 && b <= 0xDF ? 2 : (b >= 0xE0 && b <= 0xEF ? 3 : (b >= 0xF0 && b <= 0xF4 ? 4 : 0));
        if (length && i + length <= bytes.size() && isValidUtf8(bytes.mid(i, length)))
            return SdvReader::LineEncoding::Mixed;
    }
    return SdvReader::LineEncoding::Windows1252;
}

SdvReader::SdvReader(QIODevice &device, QVector<int> widths, qint64 blockSize)
    : m_device(device)
    , m_widths(std::move(widths))
    , m_blockSize(qMax<qint64>(blockSize, 1))
{
    resetParse();
}

void SdvReader::fail(const QString &text)
{
    m_failed = true;
    m_inputDone = true;
    m_errorText = text.isEmpty() ? m_device.errorString() : text;
}

void SdvReader::refuse(Refusal::Reason reason, int line, char32_t character)
{
    m_refusal = {reason, line, character};
    m_inputDone = true;
}

bool SdvReader::readBlock(QByteArray &block)
{
    // No larger than what is left of a file (small files, small buffers).
    const qint64 want = m_device.isSequential()
        ? m_blockSize
        : qBound<qint64>(1, m_device.size() - m_device.pos(), m_blockSize);
    block.resize(want);
    const qint64 n = m_device.read(block.data(), want);
    if (n < 0) {
        block.clear();
        fail();
        return false;
    }
    block.resize(n);
    return true;
}

void SdvReader::resetParse()
{
    m_inputDone = false;
    m_line.clear();
    m_atFileStart = true;
    m_lineNumber = 0;
    m_recordLine = 0;
    m_state = State::FieldStart;
    m_pendingCr = false;
    m_lineHasContent = false;
    m_lineHasText = false;
    m_field = 0;
    m_current = QStringList(m_widths.size(), QString());
    m_cut = QVector<bool>(m_widths.size(), false);
    m_ready.clear();
}

bool SdvReader::start()
{
    m_started = true;
    m_dataStart = m_device.pos();
    // First pass: every line is checked; nothing is delivered.
    m_utf8Lines = m_windows1252Lines = 0;
    resetParse();
    pump(true);
    if (m_failed || refused())
        return false;
    if (!m_device.seek(m_dataStart)) {
        fail();
        return false;
    }
    resetParse();
    return true;
}

bool SdvReader::next(QStringList &fields)
{
    if (!m_started && !start())
        return false;
    if (m_failed || refused())
        return false;
    if (m_ready.empty() && !pump(false))
        return false;
    fields = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

bool SdvReader::pump(bool checking)
{
    m_checking = checking;
    QByteArray &block = m_block;
    while ((checking || m_ready.empty()) && !m_inputDone) {
        if (!readBlock(block))
            break;
        bool last = block.isEmpty();
        const qsizetype z = block.indexOf(CtrlZ);
        if (z >= 0) {
            block.truncate(z);
            last = true;
        }
        qsizetype from = 0;
        while (!m_inputDone) {
            const qsizetype lf = block.indexOf('\n', from);
            if (lf < 0) {
                m_line.append(block.constData() + from, block.size() - from);
                break;
            }
            m_line.append(block.constData() + from, lf + 1 - from);
            from = lf + 1;
            takeLine(m_line, false);
            m_line.clear();
        }
        if (m_inputDone)
            break;
        // (one byte more: a CR whose LF is still to come)
        if (m_line.size() > MaxLineBytes + 1) {
            checking ? refuse(Refusal::LineTooLong, m_lineNumber + 1)
                     : fail(QStringLiteral("Fila ble endret under innlesingen"));
            break;
        }
        if (last) {
            if (!m_line.isEmpty())
                takeLine(m_line, true);
            m_line.clear();
            if (m_inputDone)
                break;
            // A CR at the very end belongs to the missing line end.
            m_pendingCr = false;
            endRecord();
            m_inputDone = true;
        }
    }
    return !m_ready.empty();
}

void SdvReader::takeLine(const QByteArray &bytes, bool final)
{
    ++m_lineNumber;
    QByteArray b = bytes;
    if (m_atFileStart) {
        m_atFileStart = false;
        if (b.startsWith("\xEF\xBB\xBF"))
            b.remove(0, 3);
    }
    const qsizetype ending = b.endsWith("\r\n") ? 2 : (b.endsWith('\n') ? 1 : 0);
    if (b.size() - ending > MaxLineBytes) {
        m_checking ? refuse(Refusal::LineTooLong, m_lineNumber) : fail(QStringLiteral("Fila ble endret under innlesingen"));
        return;
    }
    const SdvReader::LineEncoding encoding = lineEncoding(b);
    if (encoding == LineEncoding::Mixed) {
        m_checking ? refuse(Refusal::MixedEncoding, m_lineNumber) : fail(QStringLiteral("Fila ble endret under innlesingen"));
        return;
    }
    if (m_checking) {
        m_utf8Lines += encoding == LineEncoding::Utf8;
        m_windows1252Lines += encoding == LineEncoding::Windows1252;
    }
    // A U+FEFF at the start of a line is kept (and refused as a character),
    // not taken for a byte-order mark.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = encoding == LineEncoding::Windows1252 ? fromWindows1252(b) : QString(utf8.decode(b));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (m_checking && !(c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            const char16_t u = c.unicode();
            char32_t cp = u;
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            const bool lineEnd = u == u'\n' || (u == u'\r' && (i + 1 == text.size() ? final : text.at(i + 1) == u'\n'));
            if (!lineEnd && (u < 0x20 || (u >= 0x7F && u <= 0x9F))) {
                refuse(Refusal::ControlCharacter, m_lineNumber, cp);
                return;
            }
            if (QChar::isNonCharacter(cp) || cp == 0xFEFF) {
                refuse(Refusal::InvalidCharacter, m_lineNumber, cp);
                return;
            }
        }
        take(c);
        if (m_inputDone)
            return;
    }
}

void SdvReader::append(QChar c)
{
    if (!m_lineHasContent)
        m_recordLine = m_lineNumber;
    m_lineHasContent = true;
    if (c != u' ')
        m_lineHasText = true;
    if (m_field >= m_widths.size())
        return;
    QString &f = m_current[m_field];
    if (f.size() < m_widths[m_field])
        f.append(c);
    else
        m_cut[m_field] = true;
}

void SdvReader::take(QChar c)
{
    if (m_pendingCr) {
        m_pendingCr = false;
        if (c == u'\n' && m_state != State::Quoted) {
            endRecord();
            return;
        }
        // A CR inside quotes, or one that does not end the line, is text.
        append(u'\r');
        if (m_state == State::FieldStart || m_state == State::QuoteSeen)
            m_state = State::Unquoted;
    }
    switch (m_state) {
    case State::Quoted:
        if (c == u'"')
            m_state = State::QuoteSeen;
        else if (c == u'\r')
            m_pendingCr = true;
        else
            append(c);
        return;
    case State::QuoteSeen:
        if (c == u'"') {
            append(c);
            m_state = State::Quoted;
            return;
        }
        break;
    case State::FieldStart:
        if (c == u'"') {
            if (!m_lineHasContent)
                m_recordLine = m_lineNumber;
            m_lineHasContent = m_lineHasText = true;
            m_state = State::Quoted;
            return;
        }
        break;
    case State::Unquoted:
        break;
    }
    if (c == u';') {
        if (!m_lineHasContent)
            m_recordLine = m_lineNumber;
        m_lineHasContent = m_lineHasText = true;
        endField();
    } else if (c == u'\n') {
        endRecord();
    } else if (c == u'\r') {
        m_pendingCr = true;
    } else {
        append(c);
        m_state = State::Unquoted;
    }
}

void SdvReader::endField()
{
    if (m_field < m_widths.size()) {
        QString &f = m_current[m_field];
        // A cut never leaves half a surrogate pair.
        if (m_cut[m_field] && !f.isEmpty() && f.back().isHighSurrogate())
            f.chop(1);
    }
    ++m_field;
    m_state = State::FieldStart;
}

void SdvReader::endRecord()
{
    const bool separated = m_field > 0;
    if (m_lineHasContent && (separated || m_lineHasText)) {
        if (!separated && m_checking) {
            refuse(Refusal::NoSeparator, m_recordLine);
            return;
        }
        endField();
        if (!m_checking)
            m_ready.push_back(std::exchange(m_current, QStringList(m_widths.size(), QString())));
    }
    m_current = QStringList(m_widths.size(), QString());
    m_cut.fill(false);
    m_field = 0;
    m_state = State::FieldStart;
    m_lineHasContent = false;
    m_lineHasText = false;
}

QList<QStringList> readSdv(const QByteArray &bytes, const QVector<int> &widths, qint64 blockSize,
                           SdvReader::Refusal *refusal)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    SdvReader reader(buffer, widths, blockSize);
    QList<QStringList> out;
    QStringList fields;
    while (reader.next(fields))
        out.append(fields);
    if (refusal)
        *refusal = reader.refusal();
    return out;
}
