#pragma once
#include <QList>
#include <QString>
#include <utility>

// Reads and writes settings files of the classic profile format:
// "[Section]" lines and "Key=Value" lines. Sections and keys match without
// regard to case; a write replaces the value in place (or adds the key at
// the end of its section, or the section at the end of the file), keeps
// every other line untouched, and is written through to disk at once, whole
// or not at all (KeptFile).
// Files are UTF-8. A value in double quotes is read without them (as the
// region's other tools write them); a value is written as given.
namespace ProfileFile {
// The value, or defaultValue when the file, section or key is missing.
QString read(const QString &path, const QString &section, const QString &key,
             const QString &defaultValue = QString());
// A number: the value read as decimal text; a blank or missing value gives
// defaultValue, text that is not a number gives 0.
qint64 readNumber(const QString &path, const QString &section, const QString &key, qint64 defaultValue = 0);
// False when the file could not be written; nothing is half-written.
bool write(const QString &path, const QString &section, const QString &key, const QString &value);
bool writeNumber(const QString &path, const QString &section, const QString &key, qint64 value);
// Several keys of one section in one write-through: all of them or none.
// A section name holding "]" or a line break, a blank key, a key holding "="
// or a line break, or a value holding a line break is refused (false, the
// file untouched): it could not be read back as written.
bool write(const QString &path, const QString &section, const QList<std::pair<QString, QString>> &values);
// Keys of several sections in one write-through, in order: all of them or
// none. The same refusals; error (when given) says why, the file's own
// failures in the system's words.
struct Entry {
    QString section;
    QString key;
    QString value;
};
bool write(const QString &path, const QList<Entry> &entries, QString *error = nullptr);
}
