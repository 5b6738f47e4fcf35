// .xlsx workbooks through libxlsxwriter.
#include "workbookfile.h"
#include <xlsxwriter.h>

bool writeXlsx(const Grid &grid, const QString &path, QString *error)
{
    if (!fitsFormat(grid, WorkbookFormat::Xlsx, error))
        return false;
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook *book = workbook_new(file.constData());
    if (!book) {
        *error = QStringLiteral("Arbeidsboka kunne ikke lages");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Ark1");
    lxw_format *decimal2 = workbook_add_format(book);
    format_set_num_format(decimal2, numberFormatCode(NumberFormat::Decimal2));
    lxw_format *grouped2 = workbook_add_format(book);
    format_set_num_format(grouped2, numberFormatCode(NumberFormat::Grouped2));

    lxw_error failed = LXW_NO_ERROR;
    for (const auto &[pos, c] : grid.cells()) {
        const lxw_row_t row = lxw_row_t(pos.first - 1);
        const lxw_col_t column = lxw_col_t(pos.second - 1);
        lxw_error e;
        if (c.kind == Cell::Kind::Text) {
            e = worksheet_write_string(sheet, row, column, c.text.toUtf8().constData(), nullptr);
        } else {
            lxw_format *format = c.format == NumberFormat::Decimal2   ? decimal2
                                 : c.format == NumberFormat::Grouped2 ? grouped2
                                                                      : nullptr;
            e = worksheet_write_number(sheet, row, column, c.number, format);
        }
        if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR)
            failed = e;
    }
    // Closing writes the file and frees the workbook in every case.
    const lxw_error closed = workbook_close(book);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR) {
        *error = QString::fromLocal8Bit(lxw_strerror(failed));
        return false;
    }
    return true;
}
