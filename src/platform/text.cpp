#include "text.h"

QString rightTrimmed(const QString &value)
{
    qsizetype n = value.size();
    while (n > 0 && value.at(n - 1) == QLatin1Char(' '))
        --n;
    return n == value.size() ? value : value.left(n);
}

QString withoutTrailingWhitespace(const QString &value)
{
    qsizetype n = value.size();
    while (n > 0 && value.at(n - 1).isSpace())
        --n;
    return value.left(n);
}

qsizetype firstControlCharacter(const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7f)
            return i;
    }
    return -1;
}

qsizetype firstUnstorableCharacter(const QString &value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, value.at(i + 1));
            if (QChar::isNonCharacter(cp))
                return i;
            ++i;
            continue;
        }
        if (cp == 0 || c.isSurrogate() || QChar::isNonCharacter(cp) || cp == 0xFEFF)
            return i;
    }
    return -1;
}

QString codePointText(char32_t codePoint)
{
    return QStringLiteral("U+") + QString::number(uint(codePoint), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString cutToWidth(const QString &value, qsizetype width)
{
    if (width < 0 || value.size() <= width)
        return value;
    qsizetype n = width;
    // a high surrogate whose low half would be cut off goes too
    if (n > 0 && value.at(n - 1).isHighSurrogate())
        --n;
    return value.left(n);
}
