#pragma once
#include <QByteArray>
#include <QStringView>

// Text for files that other systems read in the Windows code page 1252: one
// byte per character, so a field of n characters is n bytes.
namespace Windows1252 {
// The byte for one code point, or 0 when Windows-1252 has no such character
// (NUL itself is not encodable either).
char byteFor(char32_t codePoint);

// Encodes at most maxChars characters (code points) of text, each to one
// byte; a character the code page lacks becomes "?" and is counted in
// replaced (when given). Use maxChars < 0 for the whole text.
QByteArray encode(QStringView text, qsizetype maxChars = -1, int *replaced = nullptr);
}
