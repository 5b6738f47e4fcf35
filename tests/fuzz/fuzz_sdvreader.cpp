// libFuzzer target for the ".sdv" reader: any bytes must read without a
// crash or an undefined operation, alike whatever block size splits them,
// with every field within its width and the encoding chosen by the rule.
#include "masterdata/sdvreader.h"
#include <QByteArray>
#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// The bytes whose validity decides the encoding: after a byte-order mark,
// up to the first Ctrl-Z.
QByteArray decidingBytes(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const qsizetype z = bytes.indexOf(char(26));
    if (z >= 0)
        bytes.truncate(z);
    return bytes;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVector<int> widths = {8, 50, 3};
    SdvReader::Encoding wholeEncoding, smallEncoding;
    const QList<QStringList> whole = readSdv(bytes, widths, 64 * 1024, &wholeEncoding);
    // Small blocks split the input everywhere; tiny ones only on short
    // inputs, where they cost little.
    const qint64 block = size <= 256 ? qint64(1 + size % 7) : qint64(7 + size % 61);
    const QList<QStringList> small = readSdv(bytes, widths, block, &smallEncoding);
    check(whole == small);
    check(wholeEncoding == smallEncoding);

    const QByteArray deciding = decidingBytes(bytes);
    const bool valid = isValidUtf8(deciding);
    check(valid == (wholeEncoding == SdvReader::Encoding::Utf8));
    // Our check agrees with Qt's decoder on what is UTF-8.
    QStringDecoder qtUtf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = qtUtf8.decode(deciding);
    check(valid == (!qtUtf8.hasError() && decoded.toUtf8() == deciding));

    for (const QStringList &record : whole) {
        check(record.size() == widths.size());
        for (qsizetype i = 0; i < record.size(); ++i)
            check(record[i].size() <= widths[i]);
    }
    return 0;
}
