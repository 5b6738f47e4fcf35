// .xls workbooks: the BIFF8 record stream of one worksheet inside a compound
// file. Only what a reader needs to show the cells is written: the globals
// (code page, window, four fonts, the style and cell formats, one style, the
// sheet entry, the shared strings and their index) and the sheet
// (dimensions, the cells, its window).
#include "workbookfile.h"
#include <QHash>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace {

enum RecordType : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    FONT = 0x0031,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    EXTSST = 0x00FF,
    CONTINUE = 0x003C,
    DIMENSIONS = 0x0200,
    LABELSST = 0x00FD,
    NUMBER = 0x0203,
    WINDOW2 = 0x023E,
};

// The largest data part of one record.
constexpr int MaxRecordData = 8224;

// Cell formats after the fifteen style formats: general, "0.00" and
// "#,##0.00" (built-in number formats 0, 2 and 4).
constexpr quint16 XfGeneral = 15;
constexpr quint16 XfDecimal2 = 16;
constexpr quint16 XfGrouped2 = 17;

class Bytes {
public:
    Bytes &u8(quint8 v) { m_d.append(char(v)); return *this; }
    Bytes &u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_d.append(b, 2);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_d.append(b, 4);
        return *this;
    }
    Bytes &f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        m_d.append(b, 8);
        return *this;
    }
    Bytes &raw(const QByteArray &b) { m_d.append(b); return *this; }
    const QByteArray &data() const { return m_d; }
    int size() const { return int(m_d.size()); }
    void clear() { m_d.clear(); }

private:
    QByteArray m_d;
};

void record(QByteArray &out, quint16 type, const QByteArray &data)
{
    Q_ASSERT(data.size() <= MaxRecordData);
    Bytes b;
    b.u16(type).u16(quint16(data.size())).raw(data);
    out.append(b.data());
}

bool fitsLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// True when the code unit at i is the first half of a character outside the
// Basic Multilingual Plane (a high surrogate followed by a low one).
bool startsPair(const QString &s, qsizetype i)
{
    return i + 1 < s.size() && s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate();
}

// The characters of a string: one byte each when every one fits, else two.
void appendChars(Bytes &b, const QString &s, qsizetype from, qsizetype count, bool wide)
{
    for (qsizetype i = from; i < from + count; ++i) {
        if (wide)
            b.u16(s.at(i).unicode());
        else
            b.u8(quint8(s.at(i).unicode()));
    }
}

// A short name (fonts, sheets): one-byte length, flags, characters.
QByteArray shortString(const QString &s)
{
    const bool wide = !fitsLatin1(s);
    Bytes b;
    b.u8(quint8(s.size())).u8(wide ? 1 : 0);
    appendChars(b, s, 0, s.size(), wide);
    return b.data();
}

QByteArray bof(quint16 kind)
{
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(6);
    return b.data();
}

QByteArray font()
{
    Bytes b;
    b.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).raw(shortString(QStringLiteral("Arial")));
    return b.data();
}

QByteArray xf(quint16 fontIndex, quint16 numberFormat, bool style, quint8 usedAttributes)
{
    Bytes b;
    b.u16(fontIndex).u16(numberFormat).u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20).u8(0).u8(0).u8(usedAttributes);   // bottom-aligned; attributes used
    b.u32(0).u32(0);                               // no borders
    b.u16(0x20C0);                                 // default pattern colours
    return b.data();
}

// The shared-string table: SST, then CONTINUE records as it grows past one
// record. A string's characters may run on into the next record, which then
// begins with the flags byte again; its length and flags never split, nor
// does a character outside the Basic Multilingual Plane (its two halves).
class SharedStrings {
public:
    int indexOf(const QString &s)
    {
        ++m_total;
        const auto it = m_index.constFind(s);
        if (it != m_index.constEnd())
            return *it;
        const int i = int(m_strings.size());
        m_index.insert(s, i);
        m_strings.push_back(s);
        return i;
    }

    // The SST and CONTINUE records, then the EXTSST index: for every
    // bucket of stringsPerBucket strings the stream position of its first
    // string and that string's offset in the record it begins in. at is the
    // stream position the records will be written at.
    QByteArray records(qint64 at) const
    {
        const int unique = int(m_strings.size());
        const int perBucket = std::max(8, (unique + 127) / 128);
        Bytes index;
        index.u16(quint16(perBucket));

        QByteArray out;
        Bytes cur;
        bool first = true;
        auto flush = [&] {
            record(out, first ? SST : CONTINUE, cur.data());
            first = false;
            cur.clear();
        };
        cur.u32(quint32(m_total)).u32(quint32(unique));
        for (int i = 0; i < unique; ++i) {
            const QString &s = m_strings[size_t(i)];
            const bool wide = !fitsLatin1(s);
            const int charSize = wide ? 2 : 1;
            // The length, the flags and the first character (both halves
            // of a character outside the Basic Multilingual Plane) in one
            // record.
            const int firstChar = wide && startsPair(s, 0) ? 2 * charSize : charSize;
            if (cur.size() + 3 + firstChar > MaxRecordData)
                flush();
            if (i % perBucket == 0) {
                const int inRecord = 4 + cur.size();   // after the record's type and length
                index.u32(quint32(at + out.size() + inRecord)).u16(quint16(inRecord)).u16(0);
            }
            cur.u16(quint16(s.size())).u8(wide ? 1 : 0);
            qsizetype done = 0;
            while (done < s.size()) {
                const qsizetype room = (MaxRecordData - cur.size()) / charSize;
                qsizetype n = std::min(room, s.size() - done);
                // A record never ends between the two halves of a character.
                if (n > 0 && done + n < s.size() && startsPair(s, done + n - 1))
                    --n;
                if (n == 0) {
                    flush();
                    cur.u8(wide ? 1 : 0);
                    continue;
                }
                appendChars(cur, s, done, n, wide);
                done += n;
            }
        }
        flush();
        record(out, EXTSST, index.data());
        return out;
    }

private:
    QHash<QString, int> m_index;
    std::vector<QString> m_strings;
    qint64 m_total = 0;
};

quint16 xfFor(const Cell &c)
{
    switch (c.format) {
    case NumberFormat::Decimal2:
        return XfDecimal2;
    case NumberFormat::Grouped2:
        return XfGrouped2;
    case NumberFormat::General:
        break;
    }
    return XfGeneral;
}

} // namespace

std::optional<QByteArray> xlsWorkbookBytes(const Grid &grid, QString *error)
{
    if (!fitsFormat(grid, WorkbookFormat::Xls, error))
        return std::nullopt;

    // The sheet first: its cells fill the shared-string table.
    SharedStrings strings;
    QByteArray sheet;
    record(sheet, BOF, bof(0x0010));
    {
        Bytes b;
        b.u32(grid.isEmpty() ? 0 : quint32(grid.cells().begin()->first.first - 1))
            .u32(quint32(grid.lastRow()));
        int firstColumn = grid.isEmpty() ? 1 : grid.lastColumn();
        for (const auto &[pos, c] : grid.cells())
            firstColumn = std::min(firstColumn, pos.second);
        b.u16(quint16(firstColumn - 1)).u16(quint16(grid.lastColumn())).u16(0);
        record(sheet, DIMENSIONS, b.data());
    }
    for (const auto &[pos, c] : grid.cells()) {
        Bytes b;
        b.u16(quint16(pos.first - 1)).u16(quint16(pos.second - 1));
        if (c.kind == Cell::Kind::Text) {
            b.u16(XfGeneral).u32(quint32(strings.indexOf(c.text)));
            record(sheet, LABELSST, b.data());
        } else {
            b.u16(xfFor(c)).f64(c.number);
            record(sheet, NUMBER, b.data());
        }
    }
    {
        Bytes b;
        b.u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0);
        record(sheet, WINDOW2, b.data());
    }
    record(sheet, EOF_, {});

    QByteArray globals;
    record(globals, BOF, bof(0x0005));
    record(globals, CODEPAGE, Bytes().u16(1200).data());
    {
        Bytes b;
        b.u16(0).u16(0).u16(0x3A5C).u16(0x2328).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258);
        record(globals, WINDOW1, b.data());
    }
    for (int i = 0; i < 4; ++i)
        record(globals, FONT, font());
    // Fifteen style formats as a reader expects them, then the cell formats.
    static const quint16 styleFonts[15] = {0, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i)
        record(globals, XF, xf(styleFonts[i], 0, true, i == 0 ? 0x00 : 0xF4));
    record(globals, XF, xf(0, 0, false, 0x00));
    record(globals, XF, xf(0, 2, false, 0x04));
    record(globals, XF, xf(0, 4, false, 0x04));
    record(globals, STYLE, Bytes().u16(0x8000).u8(0).u8(0xFF).data());
    const qsizetype sheetOffsetAt = globals.size() + 4;
    record(globals, BOUNDSHEET, Bytes().u32(0).u8(0).u8(0).raw(shortString(QStringLiteral("Ark1"))).data());
    globals.append(strings.records(globals.size()));
    record(globals, EOF_, {});
    qToLittleEndian(quint32(globals.size()), globals.data() + sheetOffsetAt);

    return compoundFile(QStringLiteral("Workbook"), globals + sheet);
}

// --- compound file ---------------------------------------------------------------------------

namespace {
constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int MiniStreamCutoff = 4096;
constexpr int HeaderDifat = 109;
constexpr int PerSector = SectorSize / 4;

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    Bytes b;
    if (type == 0) {
        QByteArray e(128, '\0');
        qToLittleEndian(NoStream, e.data() + 68);
        qToLittleEndian(NoStream, e.data() + 72);
        qToLittleEndian(NoStream, e.data() + 76);
        return e;
    }
    QByteArray n(64, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i)
        qToLittleEndian(name.at(i).unicode(), n.data() + 2 * i);
    b.raw(n).u16(quint16((std::min<qsizetype>(name.size(), 31) + 1) * 2)).u8(type).u8(1);
    b.u32(NoStream).u32(NoStream).u32(child);
    b.raw(QByteArray(16, '\0')).u32(0).raw(QByteArray(16, '\0'));
    b.u32(start).u32(size).u32(0);
    return b.data();
}
}

QByteArray compoundFile(const QString &streamName, QByteArray stream)
{
    if (stream.size() < MiniStreamCutoff)
        stream.append(QByteArray(MiniStreamCutoff - stream.size(), '\0'));
    const quint32 streamSize = quint32(stream.size());
    if (stream.size() % SectorSize)
        stream.append(QByteArray(SectorSize - stream.size() % SectorSize, '\0'));

    const quint32 w = quint32(stream.size() / SectorSize);   // stream sectors
    const quint32 d = 1;                                     // one directory sector
    quint32 f = 1, x = 0;                                    // FAT and DIFAT sectors
    for (;;) {
        const quint32 total = w + d + f + x;
        const quint32 nf = (total + PerSector - 1) / PerSector;
        const quint32 nx = nf > HeaderDifat ? (nf - HeaderDifat + PerSector - 2) / (PerSector - 1) : 0;
        if (nf == f && nx == x)
            break;
        f = nf;
        x = nx;
    }
    const quint32 dirSector = w;
    const quint32 firstFat = w + d;
    const quint32 firstDifat = firstFat + f;

    std::vector<quint32> fat(size_t(f) * PerSector, FreeSect);
    for (quint32 i = 0; i < w; ++i)
        fat[i] = i + 1 < w ? i + 1 : EndOfChain;
    fat[dirSector] = EndOfChain;
    for (quint32 i = 0; i < f; ++i)
        fat[firstFat + i] = FatSect;
    for (quint32 i = 0; i < x; ++i)
        fat[firstDifat + i] = DifSect;

    Bytes header;
    header.raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).raw(QByteArray(16, '\0'));
    header.u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6).raw(QByteArray(6, '\0'));
    header.u32(0).u32(f).u32(dirSector).u32(0).u32(MiniStreamCutoff).u32(EndOfChain).u32(0);
    header.u32(x ? firstDifat : EndOfChain).u32(x);
    for (quint32 i = 0; i < HeaderDifat; ++i)
        header.u32(i < f ? firstFat + i : FreeSect);

    QByteArray out;
    out.reserve(SectorSize * qsizetype(1 + w + d + f + x));
    out.append(header.data());
    out.append(stream);
    out.append(directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0));
    out.append(directoryEntry(streamName, 2, NoStream, 0, streamSize));
    out.append(directoryEntry(QString(), 0, 0, 0, 0));
    out.append(directoryEntry(QString(), 0, 0, 0, 0));
    for (quint32 v : fat) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    // DIFAT sectors: the FAT sectors past the header's 109, 127 to a sector,
    // each sector ending with the next one's number.
    quint32 next = HeaderDifat;
    for (quint32 i = 0; i < x; ++i) {
        Bytes s;
        for (int k = 0; k < PerSector - 1; ++k, ++next)
            s.u32(next < f ? firstFat + next : FreeSect);
        s.u32(i + 1 < x ? firstDifat + i + 1 : EndOfChain);
        out.append(s.data());
    }
    return out;
}
