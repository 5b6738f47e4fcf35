#pragma once
#include <QString>

// Two ways of cutting a text's end, named apart from Qt's trimmed() (which
// cuts white space at both ends):

// Trailing spaces removed: a fixed-width field's value as the program
// compares, shows and stores it.
QString rightTrimmed(const QString &value);

// Trailing white space of any kind removed (tabs, line ends too): names
// typed or read from settings, such as connection values and file names.
QString withoutTrailingWhitespace(const QString &value);

// The position of the first control character of a text other than tab,
// line feed and carriage return (NUL included), or -1. Such characters are
// refused where a text is typed: one database stores them, another cuts
// the text there.
qsizetype firstControlCharacter(const QString &value);

// The position of the first character of a text that no database keeps as
// typed, or -1: NUL (a server ends the text there), half of a surrogate
// pair without its other half (UTF-8 has no form for it, and a driver joins
// it with the next character), a noncharacter (U+FFFE, U+FFFF, U+FDD0 to
// U+FDEF, the last two of every plane) and U+FEFF (a driver reads either
// at the start of a text as a byte-order mark: cut, or the text
// byte-swapped). Such texts are refused wherever they are written.
qsizetype firstUnstorableCharacter(const QString &value);
// A character named by its code point for messages: "U+FFFE", "U+1FFFF".
QString codePointText(char32_t codePoint);

// The text cut to at most width UTF-16 units without splitting a
// character: a surrogate pair is kept whole or left out whole.
QString cutToWidth(const QString &value, qsizetype width);
