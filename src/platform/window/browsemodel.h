#pragma once
#include "../table/record.h"
#include "../table/table.h"
#include "fieldtext.h"
#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// One line of a stacked column: a field (or a computed text) with its
// title, shown one above the other with the column's other lines.
struct BrowseLine {
    BrowseLine() = default;
    BrowseLine(const QString &title, int field, FieldFormat format = FieldFormat::Auto)
        : title(title)
        , field(field)
        , format(format)
    {
    }

    QString title;
    int field = -1;                                // -1 when text gives it
    FieldFormat format = FieldFormat::Auto;
    std::function<QString(const Record &)> text;   // a computed text
};

// One column of a list.
struct BrowseColumn {
    BrowseColumn() = default;
    BrowseColumn(const QString &title, int field, FieldFormat format = FieldFormat::Auto)
        : title(title)
        , field(field)
        , format(format)
    {
    }

    QString title;
    int field = -1;                      // the record field shown; -1 when text gives it
    FieldFormat format = FieldFormat::Auto;
    int width = 0;                       // pixels; 0: from the field's width
    Qt::Alignment alignment = {};        // none: by format
    std::function<QString(const Record &)> text;   // a computed text (joined tables, flags)
    std::function<QString(const Record &, qint64 id)> rowText;   // the same from the row and its identity
    std::function<QIcon(const Record &)> icon;     // an icon in front of the text
    bool iconOnly = false;               // the column shows its icon only
    bool editable = false;               // edited in place (lists that edit in their columns)
    // An editor of its own for edit in place (a drop list); none: a line
    // edit. A QComboBox editor stores its entry's data where it has some,
    // else its text.
    std::function<QWidget *(QWidget *parent)> editor;
    QString objectName;                  // for tests and the list formats; blank: "col<n>"
    // A stacked column: the lines shown one above the other in each row's
    // cell, their titles likewise in the heading (title and field are not
    // used then). Every row of the list is as high as its tallest column.
    std::vector<BrowseLine> lines;

    static BrowseColumn stacked(std::vector<BrowseLine> lines, int width = 0)
    {
        BrowseColumn c;
        QStringList titles;
        for (const BrowseLine &l : lines)
            titles << l.title;
        c.title = titles.join(QLatin1Char('\n'));
        c.lines = std::move(lines);
        c.width = width;
        return c;
    }
    // The lines a row's cell of this column shows.
    int lineCount() const { return lines.empty() ? 1 : int(lines.size()); }
};

// A range limit on a leading key component: rows whose field lies from low
// to high (high invalid: equal to low). Limits name the key's leading
// components in key order; all but the last are single values.
struct RangeLimit {
    int field = -1;
    QVariant low;
    QVariant high;
};

// The rows of a list, fetched from its table page by page in the key order
// of the chosen sort, within the range and through the filter. Only a
// window of pages is held (at most pageRows() * maxPages() rows): moving
// past either end fetches the next page from the row at that end with an
// ordered keyset read and drops the page farthest away, so a list over a
// million rows costs what a list over ten does. The model reads through a
// Table of its own (its own record buffer and scan position), so paging
// never disturbs the window's record buffer.
class BrowseModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        qint64 id = 0;          // row identity; 0 for a row added in place and not yet stored
        Record rec;
        QStringList cells;
        QVector<QIcon> icons;
        QVector<bool> unfit;    // the cell shows a value its field cannot hold
        QColor foreground;
        QColor background;
        bool dirty = false;     // edited in place and not yet written
        bool isNew = false;     // added in place and not yet stored
    };

    explicit BrowseModel(const TableDef &def, QObject *parent = nullptr);
    ~BrowseModel() override;

    const TableDef &def() const { return *m_def; }

    // The SQL table (or local file) read; the reader is opened again when the
    // name changes.
    void setTableName(const QString &name);
    QString tableName() const { return m_name; }
    void closeReader();

    int addColumn(const BrowseColumn &column);
    const std::vector<BrowseColumn> &columns() const { return m_columns; }
    const BrowseColumn &column(int i) const { return m_columns[size_t(i)]; }
    // The lines of the tallest column: each row shows that many.
    int lineCount() const;

    // The key order and range. A key must be given (>= 0).
    void setOrder(int key, std::vector<RangeLimit> range = {});
    int key() const { return m_key; }
    const std::vector<RangeLimit> &range() const { return m_range; }
    void setFilter(std::function<bool(const Record &)> filter) { m_filter = std::move(filter); }
    bool hasFilter() const { return bool(m_filter); }
    using RowStyle = std::function<void(const Record &, QColor &foreground, QColor &background)>;
    void setRowStyle(RowStyle style) { m_style = std::move(style); }

    void setPageRows(int rows) { m_pageRows = qMax(4, rows); }
    int pageRows() const { return m_pageRows; }
    void setMaxPages(int pages) { m_maxPages = qMax(3, pages); }
    int maxPages() const { return m_maxPages; }
    int maxRows() const { return m_pageRows * m_maxPages; }

    // Loading: each replaces the rows held. loadAround answers the index of
    // the row with identity id or else the first row at or after probe's
    // key values; -1 when the list is empty.
    bool loadFirst();
    bool loadLast();
    int loadAround(const Record &probe, qint64 id = 0);
    // Paging: fetches up to n rows past the last (before the first) row held,
    // then drops rows at the other end beyond maxRows(). Answers the rows
    // added; *dropped gets the rows dropped.
    int fetchAfter(int n, int *dropped = nullptr);
    int fetchBefore(int n, int *dropped = nullptr);
    // Nothing before the first (after the last) row held.
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }
    void clearRows();

    int rows() const { return int(m_rows.size()); }
    Row &row(int i) { return m_rows[size_t(i)]; }
    const Row &row(int i) const { return m_rows[size_t(i)]; }
    int indexOfId(qint64 id) const;

    // Rows added in place.
    void insertNewRow(int at, const Record &rec);
    void removeRowAt(int i);
    // Shows a row's record again (after an edit or a write).
    void refreshRow(int i);

    // The range's low values put into a record (an insert primed for the list).
    void primeRange(Record &rec) const;
    // -1 below the range, 1 above it, 0 inside.
    int rangePosition(const Record &rec) const;
    // Key order with identity as tie-break.
    int compareRows(const Record &a, qint64 idA, const Record &b, qint64 idB) const;

    // Rows read from the table since the model was made (tests, benchmark).
    qint64 rowsRead() const { return m_rowsRead; }

    // Qt model
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void setEditable(bool on) { m_editable = on; }

private:
    struct Read {
        std::vector<Row> rows;
        bool reachedEnd = false;
    };
    bool ensureReader();
    Read read(const Record &from, qint64 fromId, bool forward, int n, bool inclusive);
    Row makeRow(qint64 id, const Record &rec) const;
    void showUnfitValues();
    void fillCells(Row &row) const;
    int compareValue(const Record &rec, int field, const QVariant &value) const;
    void setRows(std::deque<Row> rows);

    const TableDef *m_def;
    std::unique_ptr<Table> m_reader;
    QString m_name;
    QString m_openName;
    std::vector<BrowseColumn> m_columns;
    int m_key = 0;
    std::vector<RangeLimit> m_range;
    std::function<bool(const Record &)> m_filter;
    RowStyle m_style;
    std::deque<Row> m_rows;
    int m_pageRows = 50;
    int m_maxPages = 6;
    bool m_atStart = true;
    bool m_atEnd = true;
    bool m_editable = false;
    qint64 m_rowsRead = 0;
};
