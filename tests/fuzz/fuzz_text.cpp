// libFuzzer target for the check that refuses texts no database keeps as
// typed (text.h): any UTF-16 text, the answer agrees with a plain reading
// of the rule (NUL, half a surrogate pair, a noncharacter, U+FEFF), and the
// text before the position named is one the check lets through.
#include "platform/text.h"
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

bool storable(const QString &text)
{
    // half a surrogate pair does not survive UTF-8
    if (QString::fromUtf8(text.toUtf8()) != text)
        return false;
    for (uint cp : text.toUcs4())
        if (cp == 0 || cp == 0xFEFF || QChar::isNonCharacter(cp))
            return false;
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    if (size / 2)
        memcpy(text.data(), data, (size / 2) * 2);
    const qsizetype at = firstUnstorableCharacter(text);
    check(at >= -1 && at < text.size());
    check((at < 0) == storable(text));
    if (at >= 0) {
        check(storable(text.left(at)));
        check(firstUnstorableCharacter(text.left(at)) < 0);
        // the position names the character itself, never the low half of a pair
        check(!(text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate()));
    }
    // a cut to any width keeps a storable text storable
    if (at < 0 && !text.isEmpty())
        check(firstUnstorableCharacter(cutToWidth(text, qsizetype(data[0]) % (text.size() + 1))) < 0);
    return 0;
}
