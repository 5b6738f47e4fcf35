#include "sdvimport.h"
#include "data/dictionary.h"
#include "platform/dialogs.h"
#include "platform/table/guards.h"
#include "platform/table/tableerror.h"
#include "platform/text.h"
#include "platform/threadcontext.h"
#include "sdvreader.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int FileCodeWidth = 8;   // IMP:KONTO
constexpr int FileTextWidth = 50;  // IMP:TEKST
// A chunk whose insert met a code another station had just added is tried
// again this often (the second try sees that row and skips it).
constexpr int ChunkAttempts = 3;

ThreadContext &ctx() { return ThreadContext::current(); }

// value cut to width characters, never between the halves of a surrogate
// pair, without the NUL characters no database text column keeps alike.
QString cut(QString value, int width)
{
    value.remove(QChar(0));
    if (value.size() > width) {
        value.truncate(width);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

struct Row {
    QString code;
    QString text;
};

// Outcome of writing one chunk.
struct ChunkResult {
    bool ok = true;
    bool duplicateRace = false;
    int added = 0;
    int skipped = 0;   // codes taken already
    QString error;
};

// Opens a regular file for reading, and nothing else: opening a named pipe
// or a device would wait for a writer (or read for ever). why: the reason.
bool openRegular(QFile &file, const QString &fileName, QString *why)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ENOENT || errno == ENOTDIR ? TableError::text(TableError::FileNotFound)
                                                   : TableError::text(TableError::AccessDenied);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? TableError::text(TableError::AccessDenied) : QStringLiteral("Ikke en vanlig fil");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

class Importer {
public:
    explicit Importer(const MasterListInfo &info)
        : m_info(info)
        , m_table(tbl(info.table))
        , m_textWidth(m_table.def().fields[info.textField].capacity())
    {
    }

    // Adds the chunk's new codes in one transaction; on a failure nothing
    // of the chunk stays.
    ChunkResult write(const std::vector<Row> &rows)
    {
        ChunkResult r;
        TransactionGuard tx(*m_table.session());
        if (!tx.begun()) {
            r.ok = false;
            r.error = ctx().errorText();
            return r;
        }
        for (const Row &row : rows) {
            Record &rec = m_table.rec();
            rec.clear();
            rec.setText(m_info.codeField, row.code);
            m_table.get(m_info.key);
            if (!err()) {
                ++r.skipped;   // the code is taken
                continue;
            }
            if (err() == TableError::RecordNotFound) {
                rec.clear();
                rec.setText(m_info.codeField, row.code);
                rec.setText(m_info.textField, row.text);
                m_table.add();
            }
            if (err()) {
                r.ok = false;
                r.duplicateRace = err() == TableError::DuplicateKey;
                r.error = ctx().errorText().isEmpty() ? TableError::text(err()) : ctx().errorText();
                r.added = 0;
                r.skipped = 0;
                return r;   // the guard rolls back
            }
            ++r.added;
        }
        if (!tx.commit()) {
            r.ok = false;
            r.error = ctx().errorText();
            r.added = 0;
            r.skipped = 0;
        }
        return r;
    }

    QString code(const QString &fileCode) const { return SdvImport::storedCode(m_info.list, fileCode); }
    QString text(const QString &fileText) const { return cut(fileText, m_textWidth); }

private:
    const MasterListInfo &m_info;
    Table &m_table;
    int m_textWidth;
};

void reportStop(int stored, const QString &error)
{
    Dialogs::instance().message(QStringLiteral("Innlesingen ble avbrutt!|Lagrede poster: %1|Feil: ").arg(stored)
                                + error.trimmed());
}

} // namespace

namespace SdvImport {

QString progressText(int count) { return QStringLiteral("Lagrer post %1").arg(count, 4); }

QString openErrorText(const QString &fileName)
{
    QFile f;
    QString why;
    return openRegular(f, fileName, &why) ? QString() : why;
}

QString summaryText(int stored, int skipped)
{
    return QStringLiteral("Innlesingen er ferdig.|Lagret: %1|Hoppet over: %2 (koden finnes fra før eller mangler)")
        .arg(stored)
        .arg(skipped);
}

QString refusalText(const QString &fileName, const SdvReader::Refusal &refusal)
{
    const QString line = QStringLiteral("Linje %1 ").arg(refusal.line);
    QString why;
    switch (refusal.reason) {
    case SdvReader::Refusal::NoSeparator:
        why = line + QStringLiteral("har ikke semikolon (;) mellom kode og tekst.");
        break;
    case SdvReader::Refusal::ControlCharacter:
        why = line + QStringLiteral("inneholder et kontrolltegn (kode %1).").arg(uint(refusal.character));
        break;
    case SdvReader::Refusal::InvalidCharacter:
        why = line + QStringLiteral("inneholder et ugyldig tegn (%1).").arg(codePointText(refusal.character));
        break;
    case SdvReader::Refusal::MixedEncoding:
        why = line + QStringLiteral("er verken UTF-8 eller Windows-1252.");
        break;
    case SdvReader::Refusal::LineTooLong:
        why = line + QStringLiteral("er for lang.");
        break;
    case SdvReader::Refusal::None:
        break;
    }
    return QStringLiteral("Kan ikke lese inn: ") + fileName.trimmed() + QLatin1Char('|') + why
        + QStringLiteral("|Ingen rader er lagret.");
}

QString storedCode(MasterList list, const QString &fileCode)
{
    const MasterListInfo &info = masterList(list);
    QString code = cut(fileCode, FileCodeWidth);
    if (info.starRule)
        code.replace(QLatin1Char('*'), QLatin1Char('5'));
    return cut(code, tableDef(info.table).fields[info.codeField].capacity());
}

Result importFile(MasterList list, const QString &fileName, int &count, const Progress &progress)
{
    const MasterListInfo &info = masterList(list);
    Result result;
    QFile file;
    QString why;
    if (!openRegular(file, fileName, &why)) {
        Dialogs::instance().message(QStringLiteral("Kan ikke åpne: ") + fileName.trimmed() + QStringLiteral("|Feil: ")
                                    + why.trimmed());
        result.status = Result::NotOpened;
        return result;
    }
    // The whole file is checked before anything is stored.
    SdvReader reader(file, {FileCodeWidth, FileTextWidth});
    if (!reader.start()) {
        if (reader.refused()) {
            Dialogs::instance().message(refusalText(fileName, reader.refusal()));
            result.status = Result::Refused;
        } else {
            Dialogs::instance().message(QStringLiteral("Kan ikke åpne: ") + fileName.trimmed() + QStringLiteral("|Feil: ")
                                        + reader.errorText().trimmed());
            result.status = Result::NotOpened;
        }
        return result;
    }
    if (!info.countContinues)
        count = 0;

    FileManager &manager = fm(info.table);
    if (manager.open(true) != Level::Benign) {
        // The manager has shown why.
        result.status = Result::Stopped;
        return result;
    }
    RecordBufferGuard buffer(tbl(info.table));
    Importer importer(info);
    std::vector<Row> rows;
    rows.reserve(ChunkRows);
    QStringList fields;
    QString failure;
    bool more = true;
    while (more) {
        rows.clear();
        while (int(rows.size()) < ChunkRows && (more = reader.next(fields))) {
            Row row{importer.code(fields[0]), importer.text(fields[1])};
            if (row.code.trimmed().isEmpty()) {
                ++result.skipped;
                continue;
            }
            rows.push_back(std::move(row));
        }
        if (rows.empty())
            break;
        ChunkResult written;
        for (int attempt = 0; attempt < ChunkAttempts; ++attempt) {
            written = importer.write(rows);
            if (written.ok || !written.duplicateRace)
                break;
        }
        if (!written.ok) {
            failure = written.error;
            break;
        }
        result.stored += written.added;
        result.skipped += written.skipped;
        count += written.added;
        if (progress && written.added > 0)
            progress(count);
    }
    if (failure.isEmpty() && reader.failed())
        failure = reader.errorText().isEmpty() ? TableError::text(TableError::DriverError) : reader.errorText();
    buffer.restore();
    manager.close();
    file.close();
    if (!failure.isEmpty()) {
        result.status = Result::Stopped;
        reportStop(result.stored, failure);
    }
    ctx().clearError();
    return result;
}
}

SdvImport::Result LesInnHovedbokkonto(const QString &fileName, int &count, const SdvImport::Progress &progress)
{
    return SdvImport::importFile(MasterList::Hovedbokkonto, fileName, count, progress);
}

SdvImport::Result LesInnKoststed(const QString &fileName, int &count, const SdvImport::Progress &progress)
{
    return SdvImport::importFile(MasterList::Koststed, fileName, count, progress);
}

SdvImport::Result LesInnProsjekt(const QString &fileName, int &count, const SdvImport::Progress &progress)
{
    return SdvImport::importFile(MasterList::Prosjekt, fileName, count, progress);
}

SdvImport::Result LesInnFormaal(const QString &fileName, int &count, const SdvImport::Progress &progress)
{
    return SdvImport::importFile(MasterList::Formaal, fileName, count, progress);
}

SdvImport::Result LesInnKappost(const QString &fileName, int &count, const SdvImport::Progress &progress)
{
    return SdvImport::importFile(MasterList::Kappost, fileName, count, progress);
}
