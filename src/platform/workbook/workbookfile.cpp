#include "workbookfile.h"
#include "platform/keptfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

WorkbookFormat workbookFormatFor(const QString &path, WorkbookFormat fallback)
{
    const QString suffix = QFileInfo(path.trimmed()).suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return WorkbookFormat::Xlsx;
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return WorkbookFormat::Xls;
    return fallback;
}

int maxRows(WorkbookFormat format) { return format == WorkbookFormat::Xlsx ? 1048576 : 65536; }
int maxColumns(WorkbookFormat format) { return format == WorkbookFormat::Xlsx ? 16384 : 256; }

bool fitsFormat(const Grid &grid, WorkbookFormat format, QString *error)
{
    const QString kind = format == WorkbookFormat::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    if (grid.lastRow() > maxRows(format)) {
        *error = QStringLiteral("Regnearket har %1 rader; %2 har plass til %3.")
                     .arg(grid.lastRow()).arg(kind).arg(maxRows(format));
        return false;
    }
    if (grid.lastColumn() > maxColumns(format)) {
        *error = QStringLiteral("Regnearket har %1 kolonner; %2 har plass til %3.")
                     .arg(grid.lastColumn()).arg(kind).arg(maxColumns(format));
        return false;
    }
    for (const auto &[pos, c] : grid.cells()) {
        if (c.kind == Cell::Kind::Text && c.text.size() > MaxCellTextLength) {
            *error = QStringLiteral("Teksten i celle %1 er lenger enn %2 tegn.")
                         .arg(CelleRC(pos.first, pos.second)).arg(MaxCellTextLength);
            return false;
        }
    }
    return true;
}

bool saveWorkbook(const Grid &grid, const QString &path, WorkbookFormat format, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QByteArray bytes;
    if (format == WorkbookFormat::Xls) {
        const auto xls = xlsWorkbookBytes(grid, error);
        if (!xls)
            return false;
        bytes = *xls;
    } else {
        // libxlsxwriter writes by file name: into a directory of our own,
        // then read back, so the workbook reaches its place through the
        // one path every kept file takes.
        QTemporaryDir work;
        if (!work.isValid()) {
            *error = work.errorString();
            return false;
        }
        const QString built = work.filePath(QStringLiteral("arbeidsbok.xlsx"));
        if (!writeXlsx(grid, built, error))
            return false;
        QFile f(built);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.errorString();
            return false;
        }
        bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            *error = f.errorString();
            return false;
        }
    }
    return KeptFile::write(path, bytes, error);
}
