#include "windows1252.h"

namespace Windows1252 {
namespace {
// The characters at 0x80..0x9F; 0 where the code page leaves a hole.
constexpr char16_t High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
}

char byteFor(char32_t cp)
{
    if ((cp >= 0x01 && cp <= 0x7F) || (cp >= 0xA0 && cp <= 0xFF))
        return char(cp);
    if (cp < 0x100)   // NUL and the C1 controls
        return 0;
    for (int i = 0; i < 32; ++i)
        if (High[i] == cp)
            return char(0x80 + i);
    return 0;
}

QByteArray encode(QStringView text, qsizetype maxChars, int *replaced)
{
    QByteArray out;
    out.reserve(maxChars >= 0 ? qMin(maxChars, text.size()) : text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (maxChars >= 0 && out.size() >= maxChars)
            break;
        const QChar c = text[i];
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(c, text[++i]);
        // Plain ASCII first: the common case of every field.
        if (cp >= 0x20 && cp < 0x7F) {
            out.append(char(cp));
            continue;
        }
        const char b = byteFor(cp);
        if (b) {
            out.append(b);
        } else {
            out.append('?');
            if (replaced)
                ++*replaced;
        }
    }
    return out;
}
}
