#include "openattachment.h"
#include "app/globals.h"
#include "app/shellfiles.h"
#include "attachments.h"
#include "data/tabledefs.h"
#include "platform/dialogs.h"
#include "platform/table/table.h"
#include <QDir>
#include <QFileInfo>

namespace {

// Hands the file to the desktop; says so when the desktop has no program
// that opens it (clicking and getting nothing tells the user nothing).
void openOnDesktop(QWidget *window, const QString &path)
{
    if (!ApneFil(window, QStringLiteral("Open"), path))
        Dialogs::instance().message(QStringLiteral("Finner ikke noe program som kan åpne ")
                                    + QFileInfo(path).fileName() + QLatin1Char('!'));
}

} // namespace

QString attachmentCopyPath(const QString &filnavn)
{
    // A stored name is "Vedlegg ..." without a directory; a name from
    // elsewhere may hold one, and it is dropped either way.
    QString name = filnavn.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName();
    const QString dir = documentCopyDirectory();
    return dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')) ? dir + name
                                                                             : dir + QLatin1Char('/') + name;
}

bool openAttachment(QWidget *window, Table &kassebok, bool goOnWhenNotSaved)
{
    const QString filnavn = kassebok.rec().text(K_B::FILNAVN_DOKUMENT).trimmed();
    if (filnavn.isEmpty())
        return true;
    if (kassebok.blobSize(K_B::VEDLEGG) > 0) {
        const QString path = attachmentCopyPath(filnavn);
        // The private directory is made when it is missing; a directory the
        // user set is checked where it is set.
        prepareDocumentCopyDirectory();
        QString failure;
        const bool saved =
            !QFileInfo(path).fileName().isEmpty() && SaveBlobToFile(kassebok, 1, path, &failure) == BlobFile::Ok;
        if (saved)
            documentCopyWritten(path);
        if (!saved) {
            Dialogs::instance().message(failure.isEmpty() ? QStringLiteral("Lagringen slo feil!")
                                                          : QStringLiteral("Lagringen slo feil!|") + failure);
            if (!goOnWhenNotSaved)
                return false;
        }
        openOnDesktop(window, path);
        return saved;
    }
    openOnDesktop(window, filnavn);
    return true;
}
