#pragma once
#include "platform/workbook/grid.h"
#include <QString>
#include <map>
#include <optional>

// Reads a workbook back with the independent reader (read_workbook.py,
// Python's standard library only) and compares it with a grid.
namespace Readback {
struct ReadCell {
    bool number = false;
    QString text;          // a text cell's value
    double value = 0;      // a number cell's value
    QString format;        // a number cell's number format code
};
struct Workbook {
    QString sheet;
    std::map<QString, ReadCell> cells;   // by CelleRC address
};

// True when python3 can be run.
bool available();
// The workbook's first sheet; nullopt with the reader's complaint in error.
std::optional<Workbook> read(const QString &path, QString *error);
// Every difference between the grid and the cells read: missing, extra,
// other type, other text, other value or other format. Empty when they hold
// the same cells.
QStringList differences(const Grid &grid, const Workbook &book);
}

// For tests: reads the file and expects it to hold exactly the grid's cells.
#define PV_EXPECT_WORKBOOK_HOLDS(path, grid)                                                      \
    do {                                                                                          \
        QString readError_;                                                                       \
        const auto book_ = Readback::read(path, &readError_);                                     \
        ASSERT_TRUE(book_.has_value()) << readError_.toStdString();                               \
        EXPECT_EQ(book_->sheet, QStringLiteral("Ark1"));                                          \
        const QStringList diff_ = Readback::differences(grid, *book_);                            \
        EXPECT_TRUE(diff_.isEmpty()) << diff_.mid(0, 20).join(u'\n').toStdString();              \
    } while (0)
