#include "sdvreader.h"
#include <QBuffer>
#include <QIODevice>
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

SdvReader::SdvReader(QIODevice &device, QVector<int> widths, qint64 blockSize)
    : m_device(device)
    , m_widths(std::move(widths))
    , m_blockSize(qMax<qint64>(blockSize, 1))
    , m_utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
{
    m_current = QStringList(m_widths.size(), QString());
    m_cut = QVector<bool>(m_widths.size(), false);
}

void SdvReader::fail()
{
    m_failed = true;
    m_inputDone = true;
    m_errorText = m_device.errorString();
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

bool SdvReader::start()
{
    m_started = true;
    m_dataStart = m_device.pos();
    // The byte-order mark, when there is one.
    QByteArray head;
    while (head.size() < 3) {
        QByteArray more;
        if (!readBlock(more))
            return false;
        if (more.isEmpty())
            break;
        head += more;
    }
    if (head.startsWith("\xEF\xBB\xBF"))
        m_dataStart += 3;

    // First pass: is everything up to the end or the Ctrl-Z valid UTF-8?
    Utf8Check check;
    QByteArray block = head.mid(head.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    bool valid = true, ended = false;
    while (true) {
        const qsizetype z = block.indexOf(CtrlZ);
        if (z >= 0) {
            block.truncate(z);
            ended = true;
        }
        if (!check.feed(block.constData(), block.size())) {
            valid = false;
            break;
        }
        if (ended)
            break;
        if (!readBlock(block))
            return false;
        if (block.isEmpty())
            break;
    }
    m_encoding = valid && check.complete() ? Encoding::Utf8 : Encoding::Windows1252;
    if (!m_device.seek(m_dataStart)) {
        fail();
        return false;
    }
    return true;
}

bool SdvReader::next(QStringList &fields)
{
    if (!m_started && !start())
        return false;
    if (m_ready.empty() && !fill())
        return false;
    fields = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

bool SdvReader::fill()
{
    QByteArray &block = m_block;
    while (m_ready.empty() && !m_inputDone) {
        if (!readBlock(block))
            break;
        bool last = block.isEmpty();
        const qsizetype z = block.indexOf(CtrlZ);
        if (z >= 0) {
            block.truncate(z);
            last = true;
        }
        if (m_encoding == Encoding::Windows1252) {
            feed(fromWindows1252(block));
        } else {
            // The decoder keeps a character whose bytes run into the next
            // block, and keeps a U+FEFF that happens to start a block.
            feed(m_utf8.decode(block));
        }
        if (last) {
            m_inputDone = true;
            finish();
        }
    }
    return !m_ready.empty();
}

void SdvReader::feed(const QString &text)
{
    for (QChar c : text)
        take(c);
}

void SdvReader::append(QChar c)
{
    m_lineHasContent = true;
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
        if (c == u'\n') {
            endRecord();
            return;
        }
        // A CR that does not end the line is text.
        append(u'\r');
        if (m_state == State::FieldStart || m_state == State::QuoteSeen)
            m_state = State::Unquoted;
    }
    switch (m_state) {
    case State::Quoted:
        if (c == u'"')
            m_state = State::QuoteSeen;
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
            m_lineHasContent = true;
            m_state = State::Quoted;
            return;
        }
        break;
    case State::Unquoted:
        break;
    }
    if (c == u';') {
        m_lineHasContent = true;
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
    if (m_lineHasContent) {
        endField();
        m_ready.push_back(std::exchange(m_current, QStringList(m_widths.size(), QString())));
    }
    m_cut.fill(false);
    m_field = 0;
    m_state = State::FieldStart;
    m_lineHasContent = false;
}

void SdvReader::finish()
{
    // A CR at the very end belongs to the missing line end.
    m_pendingCr = false;
    endRecord();
}

QList<QStringList> readSdv(const QByteArray &bytes, const QVector<int> &widths, qint64 blockSize,
                           SdvReader::Encoding *encoding)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    SdvReader reader(buffer, widths, blockSize);
    QList<QStringList> out;
    QStringList fields;
    while (reader.next(fields))
        out.append(fields);
    if (encoding)
        *encoding = reader.encoding();
    return out;
}
