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
