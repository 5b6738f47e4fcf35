#pragma once
#include "grid.h"
#include <QByteArray>
#include <QString>
#include <optional>

// Workbook files of one worksheet ("Ark1") made from a Grid: ".xlsx" through
// libxlsxwriter, ".xls" (BIFF8 records in a compound file) through our own
// writer. Text cells become shared strings, number cells numbers with their
// number format.
enum class WorkbookFormat { Xlsx, Xls };

// ".xlsx" and ".xls" by the file name's suffix (any case); otherwise the
// fallback.
WorkbookFormat workbookFormatFor(const QString &path, WorkbookFormat fallback);

// The limits of a worksheet in each format.
int maxRows(WorkbookFormat format);
int maxColumns(WorkbookFormat format);
inline constexpr int MaxCellTextLength = 32767;

// Writes the grid as a workbook under path through KeptFile (a temporary
// name in the same directory, flushed and checked, renamed over path), so an
// existing file is replaced only by a complete new one and a failed write
// leaves it as it was.
// A new file gets the permissions the process's umask gives; a replaced one
// keeps its own. False with the reason in error (in Norwegian where it is
// ours) when the grid does not fit the format or the file could not be
// written.
bool saveWorkbook(const Grid &grid, const QString &path, WorkbookFormat format, QString *error);

// The bytes of a .xls workbook; nullopt with the reason when the grid does
// not fit the format.
std::optional<QByteArray> xlsWorkbookBytes(const Grid &grid, QString *error);

// A compound file holding one stream under the given name. Streams shorter
// than the mini-stream cut-off (4096 bytes) are padded with zeros to it, so
// the file needs no mini stream.
QByteArray compoundFile(const QString &streamName, QByteArray stream);

// Writes a .xlsx workbook straight to path (no temporary name); saveWorkbook
// has it write into a directory of its own.
bool writeXlsx(const Grid &grid, const QString &path, QString *error);

// Checks the grid against the format's limits.
bool fitsFormat(const Grid &grid, WorkbookFormat format, QString *error);
