#include "attachments.h"
#include "platform/keptfile.h"
#include "platform/text.h"
#include "platform/threadcontext.h"
#include "platform/table/record.h"
#include "platform/table/table.h"
#include <QFile>
#include <QFileInfo>

namespace {
constexpr qint64 Chunk = 32768;

// The name without any directory: after the last "/" or "\".
QString baseName(const QString &name)
{
    const QString t = withoutTrailingWhitespace(name);
    const qsizetype cut = qMax(t.lastIndexOf(QLatin1Char('/')), t.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? t.mid(cut + 1) : t;
}
}

QString HentFiltype(const QString &name)
{
    const QString base = baseName(name);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return withoutTrailingWhitespace(base.mid(dot + 1).left(5)).toUpper();
}

QString LagVedleggsnavn(const QString &aar, const QString &name, int periode, int bilagsnr)
{
    const QString base = baseName(name);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : base.mid(dot).left(32);
    return QStringLiteral("Vedlegg %1-%2-%3%4").arg(withoutTrailingWhitespace(aar)).arg(periode).arg(bilagsnr).arg(extension);
}

int blobField(const Record &record, int blobNumber)
{
    int n = 0;
    for (int f = 0; f < record.fieldCount(); ++f)
        if (record.def().fields[f].type == FieldType::Blob && ++n == blobNumber)
            return f;
    return -1;
}

int LoadFileIntoBlob(Record &record, int blobNumber, const QString &fileName)
{
    const int field = blobField(record, blobNumber);
    if (field < 0)
        return BlobFile::ReadError;
    record.setBlob(field, QByteArray());
    const QString path = withoutTrailingWhitespace(fileName);
    if (path.isEmpty())
        return BlobFile::NoName;
    QFile file(path);
    if (!file.exists())
        return BlobFile::NotFound;
    if (QFileInfo(path).isDir())
        return BlobFile::AccessDenied;
    if (!file.open(QIODevice::ReadOnly))
        return file.error() == QFileDevice::PermissionsError ? BlobFile::AccessDenied : BlobFile::ReadError;
    const qint64 size = file.size();
    if (size == 0)
        return BlobFile::NoName;
    QByteArray data;
    data.reserve(size);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(Chunk);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return BlobFile::ReadError;   // the BLOB stays empty
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    record.setBlob(field, data);
    return BlobFile::Ok;
}

int SaveBlobToFile(Table &table, int blobNumber, const QString &fileName, QString *failure)
{
    const int field = blobField(table.rec(), blobNumber);
    if (field < 0)
        return BlobFile::ReadError;
    const QString path = withoutTrailingWhitespace(fileName);
    if (path.isEmpty())
        return BlobFile::NoName;
    if (!table.loadBlob(field)) {
        if (failure)
            *failure = KeptFile::failureText(path, ThreadContext::current().errorText());
        return BlobFile::ReadError;
    }
    const QByteArray data = table.rec().blob(field);
    if (data.isEmpty())
        return BlobFile::Ok;
    QString why;
    if (!KeptFile::write(path, data, &why)) {
        if (failure)
            *failure = KeptFile::failureText(path, why);
        const QFileInfo directory(QFileInfo(path).absolutePath());
        if (!directory.exists())
            return BlobFile::NotFound;
        return directory.isWritable() ? BlobFile::ReadError : BlobFile::AccessDenied;
    }
    return BlobFile::Ok;
}
