#pragma once
// What the kept-file tests write and read back.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace KeptFiles {

// A file's bytes; "(mangler)" when it cannot be read.
inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(mangler)");
}

// Lines of an export of 11,494 bytes: under the 16 KiB a write buffer holds.
inline QByteArray smallFile()
{
    QByteArray out;
    for (int i = 0; out.size() < 11494; ++i)
        out += QByteArray::number(i).rightJustified(819, ' ') + "\r\n";
    return out.left(11494);
}

}
