#pragma once
// The key collation "PVCI" in plain C++, with no Qt: the program
// (Collation::compare, the collation on every SQLite connection) and the
// loadable SQLite extension (src/platform/pvci/) compare with this code, so
// the standard sqlite3 shell orders and matches keys exactly as the program.
//
// Texts compare by UTF-16 unit, after dropping trailing spaces; each unit
// weighs its simple upper case (the case mapping of Unicode as Qt 6.4
// applies it to one UTF-16 unit), except that Æ/æ, Ø/ø and Å/å come right
// after Z, in that order. A text that is a prefix of the other comes first.
// UTF-8 is decoded as Qt decodes it: a byte that starts no valid sequence
// stands for one U+FFFD.
#include <cstddef>

namespace Pvci {
// The weight of one UTF-16 unit; equal weights compare equal.
unsigned weight(char16_t unit);
int compareUtf16(const char16_t *a, std::size_t na, const char16_t *b, std::size_t nb);
int compareUtf8(const void *a, std::size_t na, const void *b, std::size_t nb);
}
