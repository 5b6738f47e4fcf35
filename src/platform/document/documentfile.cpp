#include "documentfile.h"
#include "platform/keptfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace DocumentFile {
namespace {

QString cleaned(const QString &path) { return path.trimmed(); }

bool readAll(const QString &path, QByteArray *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return f.error() == QFile::NoError;
}

// Converts a file with the converter into outDir; the converted file's
// name, or blank on failure.
QString convert(const Converter &converter, const QString &profileDir, const QString &file, const QString &format,
                const QString &extension, const QString &outDir)
{
    if (!QDir().mkpath(outDir))
        return {};
    // A profile of its own, so an office program the user has open is
    // neither used nor disturbed.
    const QStringList arguments = {
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"), format,
        QStringLiteral("--outdir"), outDir, file};
    if (converter.run(converter.program, arguments) != 0)
        return {};
    const QString result = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + extension);
    return QFileInfo(result).isFile() ? result : QString();
}

Result failed(Outcome outcome, const QString &detail) { return {outcome, detail}; }

} // namespace

QStringList lockFileNames(const QString &path)
{
    const QFileInfo info(cleaned(path));
    const QString name = info.fileName();
    if (name.isEmpty())
        return {};
    const QDir dir = info.dir();
    QStringList names;
    names << dir.filePath(QStringLiteral("~$") + name);
    const qsizetype base = info.completeBaseName().size();
    if (base >= 8)
        names << dir.filePath(QStringLiteral("~$") + name.mid(2));
    else if (base == 7)
        names << dir.filePath(QStringLiteral("~$") + name.mid(1));
    names << dir.filePath(QStringLiteral(".~lock.") + name + QLatin1Char('#'));
    return names;
}

bool openElsewhere(const QString &path)
{
    for (const QString &lock : lockFileNames(path))
        if (QFileInfo::exists(lock))
            return true;
    return false;
}

int testTemplate(const QString &path)
{
    const QString name = cleaned(path);
    if (name.isEmpty())
        return FileTest::InvalidName;
    const QFileInfo info(name);
    if (!info.exists())
        return FileTest::NotFound;
    if (info.isDir())
        return FileTest::InvalidName;
    if (openElsewhere(name))
        return FileTest::AccessDenied;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return FileTest::AccessDenied;
    return FileTest::Usable;
}

int testDocument(const QString &path)
{
    const QString name = cleaned(path);
    if (name.isEmpty())
        return FileTest::InvalidName;
    const QFileInfo info(name);
    if (!info.exists())
        return openElsewhere(name) ? FileTest::AccessDenied : FileTest::NotFound;
    if (info.isDir())
        return FileTest::InvalidName;
    if (openElsewhere(name))
        return FileTest::AccessDenied;
    QFile f(name);
    if (!f.open(QIODevice::ReadWrite))
        return FileTest::AccessDenied;
    return FileTest::Usable;
}

bool needsConverter(const QString &templatePath)
{
    return cleaned(templatePath).endsWith(QLatin1String(".doc"), Qt::CaseInsensitive);
}

Result makeFromTemplate(const QString &templatePath, const QString &documentPath, const Docx::Bookmarks &bookmarks,
                        const Converter &converter)
{
    const QString templ = cleaned(templatePath);
    const QString document = cleaned(documentPath);
    const bool doc = needsConverter(templ);
    if (doc && (converter.program.isEmpty() || !converter.run))
        return failed(Outcome::ConverterMissing, QString());

    // A template far larger than any voucher template is refused before it
    // is read (and before a converter works on it).
    if (const qint64 size = QFileInfo(templ).size(); size > Docx::MaxTemplateSize)
        return failed(Outcome::TemplateInvalid, Docx::TooLargeText(size));

    QTemporaryDir work;
    if (doc && !work.isValid())
        return failed(Outcome::ConversionFailed, work.errorString());
    QString source = templ;
    if (doc) {
        source = convert(converter, work.filePath(QStringLiteral("profil")), templ, QStringLiteral("docx"),
                         QStringLiteral(".docx"), work.filePath(QStringLiteral("mal")));
        if (source.isEmpty())
            return failed(Outcome::ConversionFailed, templ);
    }

    QByteArray content;
    if (!readAll(source, &content))
        return failed(Outcome::TemplateUnreadable, templ);
    Docx::Filled filled = Docx::fillBookmarks(content, bookmarks);
    if (!filled.ok())
        return failed(Outcome::TemplateInvalid, filled.error);

    if (doc) {
        // Back to the template's format under the document's own base name.
        const QString filledDocx =
            work.filePath(QStringLiteral("utfylt/") + QFileInfo(document).completeBaseName() + QStringLiteral(".docx"));
        QDir().mkpath(QFileInfo(filledDocx).path());
        QFile f(filledDocx);
        if (!f.open(QIODevice::WriteOnly) || f.write(filled.data) != filled.data.size() || !f.flush())
            return failed(Outcome::ConversionFailed, f.errorString());
        f.close();
        const QString back = convert(converter, work.filePath(QStringLiteral("profil")), filledDocx,
                                     QStringLiteral("doc:MS Word 97"), QStringLiteral(".doc"),
                                     work.filePath(QStringLiteral("dokument")));
        if (back.isEmpty() || !readAll(back, &filled.data))
            return failed(Outcome::ConversionFailed, templ);
    }

    QString why;
    if (!KeptFile::write(document, filled.data, &why))
        return failed(Outcome::WriteFailed, why);
    return {};
}

}
