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
