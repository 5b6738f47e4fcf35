#include "browsemodel.h"
#include "../errormanager.h"
#include "../table/collation.h"
#include "../table/tableerror.h"
#include "../threadcontext.h"
#include "../dialogs.h"
#include "../table/unfitvalues.h"
#include <QTimer>
#include <algorithm>

BrowseModel::BrowseModel(const TableDef &def, QObject *parent)
    : QAbstractTableModel(parent)
    , m_def(&def)
    , m_name(def.name)
{
}

BrowseModel::~BrowseModel() = default;

void BrowseModel::setTableName(const QString &name)
{
    m_name = name;
}

void BrowseModel::closeReader()
{
    if (m_reader && m_reader->isOpen()) {
        // keep the caller's error state: closing is no operation of theirs
        ThreadContext &ctx = ThreadContext::current();
        const int code = ctx.errorCode();
        const QString text = ctx.errorText();
        m_reader->close();
        ctx.setError(code, text);
    }
    m_openName.clear();
}

bool BrowseModel::ensureReader()
{
    if (!m_reader) {
        m_reader = std::make_unique<Table>(*m_def);
        m_reader->setNameSource(&m_name);
    }
    if (m_reader->isOpen() && m_openName == m_name)
        return true;
    if (m_reader->isOpen())
        m_reader->close();
    m_reader->open(AccessMode::ReadOnly);
    if (err()) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(m_def->name);
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordRetrievalError);
        return false;
    }
    m_openName = m_name;
    return true;
}

int BrowseModel::addColumn(const BrowseColumn &column)
{
    beginResetModel();
    m_columns.push_back(column);
    for (Row &r : m_rows)
        fillCells(r);
    endResetModel();
    return int(m_columns.size()) - 1;
}

int BrowseModel::lineCount() const
{
    int n = 1;
    for (const BrowseColumn &c : m_columns)
        n = qMax(n, c.lineCount());
    return n;
}

void BrowseModel::setOrder(int key, std::vector<RangeLimit> range)
{
    Q_ASSERT_X(key >= 0 && key < m_def->keys.size(), "BrowseModel::setOrder", "a list needs a key order");
    m_key = key;
    m_range = std::move(range);
}

// --- range and order ----------------------------------------------------------------

int BrowseModel::compareValue(const Record &rec, int field, const QVariant &value) const
{
    const FieldDef &fd = m_def->fields[field];
    if (fd.isText())
        return Collation::compare(rec.text(field), value.toString());
    const qint64 v = value.toLongLong();
    const qint64 n = rec.num(field);
    return n < v ? -1 : (n > v ? 1 : 0);
}

int BrowseModel::rangePosition(const Record &rec) const
{
    for (const RangeLimit &limit : m_range) {
        const int lo = compareValue(rec, limit.field, limit.low);
        if (lo < 0)
            return -1;
        const int hi = limit.high.isValid() ? compareValue(rec, limit.field, limit.high) : lo;
        if (hi > 0)
            return 1;
        if (lo > 0 || hi < 0)
            return 0;   // strictly inside a range of values: later limits do not apply
    }
    return 0;
}

void BrowseModel::primeRange(Record &rec) const
{
    for (const RangeLimit &limit : m_range)
        rec.setValue(limit.field, limit.low);
}

int BrowseModel::compareRows(const Record &a, qint64 idA, const Record &b, qint64 idB) const
{
    const int c = a.compareKey(b, m_key);
    if (c != 0 || m_def->keys[m_key].unique)
        return c;
    return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

// --- reading -----------------------------------------------------------------------------

// Reads up to n rows from the position of `from` in the given direction.
// With fromId (a row held) the rows up to and including that row are
// skipped; a probe (fromId 0) starts at its key values.
BrowseModel::Read BrowseModel::read(const Record &from, qint64 fromId, bool forward, int n, bool inclusive)
{
    Read out;
    if (!ensureReader()) {
        out.reachedEnd = true;
        return out;
    }
    m_reader->rec() = from;
    m_reader->set(m_key, true);
    if (err()) {
        out.reachedEnd = true;
        return out;
    }
    while (int(out.rows.size()) < n) {
        if (forward)
            m_reader->next();
        else
            m_reader->previous();
        if (err() == TableError::RecordNotAvailable) {
            ThreadContext::current().clearError();
            out.reachedEnd = true;
            break;
        }
        if (err()) {
            ErrorManager &em = ErrorManager::global();
            em.setFile(m_def->name);
            em.setErrorFromContext();
            em.throwMessage(ErrorManager::RecordRetrievalError);
            out.reachedEnd = true;
            break;
        }
        ++m_rowsRead;
        const Record &r = m_reader->rec();
        const qint64 id = m_reader->rowId();
        if (fromId) {
            const int c = compareRows(r, id, from, fromId);
            if (forward ? (c < 0 || (c == 0 && !inclusive)) : (c > 0 || (c == 0 && !inclusive)))
                continue;
        }
        const int pos = rangePosition(r);
        if ((forward && pos > 0) || (!forward && pos < 0)) {
            out.reachedEnd = true;
            break;
        }
        if (pos != 0)
            continue;
        if (m_filter && !m_filter(r))
            continue;
        out.rows.push_back(makeRow(id, r));
    }
    showUnfitValues();
    return out;
}

// Values read that their fields cannot hold are told once, after the
// reading (a message box opened in the middle of a view's paging would
// run the view's events inside it).
void BrowseModel::showUnfitValues()
{
    QStringList found = UnfitValues::takeNew();
    if (found.isEmpty())
        return;
    constexpr int Shown = 5;
    const int more = int(found.size()) - Shown;
    if (more > 0) {
        found = found.mid(0, Shown);
        found << QStringLiteral("(og %1 til)").arg(more);
    }
    QTimer::singleShot(0, this, [found] { Dialogs::instance().message(found.join(QLatin1Char('|'))); });
}

BrowseModel::Row BrowseModel::makeRow(qint64 id, const Record &rec) const
{
    Row row;
    row.id = id;
    row.rec = rec;
    fillCells(row);
    return row;
}

void BrowseModel::fillCells(Row &row) const
{
    row.cells.clear();
    row.icons.clear();
    row.unfit.clear();
    for (const BrowseColumn &c : m_columns) {
        if (!c.lines.empty()) {
            // one line per field, each as a column of its own would show it
            QStringList lines;
            bool unfit = false;
            for (const BrowseLine &l : c.lines) {
                const bool bad = l.field >= 0 && row.rec.isUnfit(l.field);
                unfit = unfit || bad;
                if (bad)
                    lines << row.rec.stored(l.field).toString();
                else if (l.text)
                    lines << l.text(row.rec);
                else if (l.field >= 0)
                    lines << FieldText::display(row.rec, l.field, l.format);
                else
                    lines << QString();
            }
            row.unfit << unfit;
            row.cells << lines.join(QLatin1Char('\n'));
            row.icons << (c.icon ? c.icon(row.rec) : QIcon());
            continue;
        }
        QString text;
        const bool unfit = c.field >= 0 && row.rec.isUnfit(c.field);
        if (!c.iconOnly) {
            if (unfit)
                text = row.rec.stored(c.field).toString();   // as the database holds it, marked
            else if (c.text)
                text = c.text(row.rec);
            else if (c.rowText)
                text = c.rowText(row.rec, row.id);
            else if (c.field >= 0)
                text = FieldText::display(row.rec, c.field, c.format);
        }
        row.unfit << unfit;
        row.cells << text;
        row.icons << (c.icon ? c.icon(row.rec) : QIcon());
    }
    row.foreground = QColor();
    row.background = QColor();
    if (m_style)
        m_style(row.rec, row.foreground, row.background);
}

void BrowseModel::setRows(std::deque<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void BrowseModel::clearRows()
{
    setRows({});
    m_atStart = m_atEnd = true;
}

bool BrowseModel::loadFirst()
{
    Record probe(m_def);
    probe.clear(Mark::Low);
    for (const RangeLimit &limit : m_range) {
        probe.setMark(limit.field, Mark::None);
        probe.setValue(limit.field, limit.low);
    }
    Read r = read(probe, 0, true, m_pageRows, true);
    setRows(std::deque<Row>(std::make_move_iterator(r.rows.begin()), std::make_move_iterator(r.rows.end())));
    m_atStart = true;
    m_atEnd = r.reachedEnd;
    return !m_rows.empty();
}

bool BrowseModel::loadLast()
{
    Record probe(m_def);
    probe.clear(Mark::High);
    for (const RangeLimit &limit : m_range) {
        probe.setMark(limit.field, Mark::None);
        probe.setValue(limit.field, limit.high.isValid() ? limit.high : limit.low);
    }
    Read r = read(probe, 0, false, m_pageRows, true);
    std::deque<Row> rows;
    for (auto it = r.rows.rbegin(); it != r.rows.rend(); ++it)
        rows.push_back(std::move(*it));
    setRows(std::move(rows));
    m_atEnd = true;
    m_atStart = r.reachedEnd;
    return !m_rows.empty();
}

int BrowseModel::loadAround(const Record &probeIn, qint64 id)
{
    const int pos = rangePosition(probeIn);
    if (pos < 0) {
        loadFirst();
        return m_rows.empty() ? -1 : 0;
    }
    if (pos > 0) {
        loadLast();
        return m_rows.empty() ? -1 : rows() - 1;
    }
    // Only the key's components position; the rest of the record is not ours.
    Record probe(m_def);
    probe.clear(Mark::Low);
    for (int f : m_def->keys[m_key].fields) {
        probe.setMark(f, probeIn.mark(f));
        if (probeIn.mark(f) == Mark::None)
            probe.setValue(f, probeIn.value(f));
    }
    Read after = read(probe, 0, true, m_pageRows, true);
    if (after.rows.empty()) {
        loadLast();
        return m_rows.empty() ? -1 : rows() - 1;
    }
    int target = 0;
    if (id) {
        for (size_t i = 0; i < after.rows.size(); ++i)
            if (after.rows[i].id == id) {
                target = int(i);
                break;
            }
    }
    const Row &first = after.rows.front();
    Read before = read(first.rec, first.id, false, m_pageRows / 2, false);
    std::deque<Row> rows;
    for (auto it = before.rows.rbegin(); it != before.rows.rend(); ++it)
        rows.push_back(std::move(*it));
    const int offset = int(rows.size());
    for (Row &r : after.rows)
        rows.push_back(std::move(r));
    setRows(std::move(rows));
    m_atStart = before.reachedEnd;
    m_atEnd = after.reachedEnd;
    return offset + target;
}

int BrowseModel::fetchAfter(int n, int *dropped)
{
    if (dropped)
        *dropped = 0;
    if (m_atEnd || m_rows.empty())
        return 0;
    // a row added in place has no position yet: read from the last stored one
    int from = rows() - 1;
    while (from >= 0 && m_rows[size_t(from)].isNew)
        --from;
    if (from < 0)
        return 0;
    const Row &last = m_rows[size_t(from)];
    Read r = read(last.rec, last.id, true, n, false);
    m_atEnd = r.reachedEnd;
    if (!r.rows.empty()) {
        beginInsertRows(QModelIndex(), rows(), rows() + int(r.rows.size()) - 1);
        for (Row &row : r.rows)
            m_rows.push_back(std::move(row));
        endInsertRows();
    }
    const int excess = rows() - maxRows();
    if (excess > 0) {
        beginRemoveRows(QModelIndex(), 0, excess - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        endRemoveRows();
        m_atStart = false;
        if (dropped)
            *dropped = excess;
    }
    return int(r.rows.size());
}

int BrowseModel::fetchBefore(int n, int *dropped)
{
    if (dropped)
        *dropped = 0;
    if (m_atStart || m_rows.empty())
        return 0;
    int from = 0;
    while (from < rows() && m_rows[size_t(from)].isNew)
        ++from;
    if (from >= rows())
        return 0;
    const Row &first = m_rows[size_t(from)];
    Read r = read(first.rec, first.id, false, n, false);
    m_atStart = r.reachedEnd;
    if (!r.rows.empty()) {
        beginInsertRows(QModelIndex(), 0, int(r.rows.size()) - 1);
        for (Row &row : r.rows)
            m_rows.push_front(std::move(row));
        endInsertRows();
    }
    const int excess = rows() - maxRows();
    if (excess > 0) {
        beginRemoveRows(QModelIndex(), rows() - excess, rows() - 1);
        m_rows.erase(m_rows.end() - excess, m_rows.end());
        endRemoveRows();
        m_atEnd = false;
        if (dropped)
            *dropped = excess;
    }
    return int(r.rows.size());
}

int BrowseModel::indexOfId(qint64 id) const
{
    if (!id)
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

void BrowseModel::insertNewRow(int at, const Record &rec)
{
    at = std::clamp(at, 0, rows());
    Row row = makeRow(0, rec);
    row.isNew = true;
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    endInsertRows();
}

void BrowseModel::removeRowAt(int i)
{
    if (i < 0 || i >= rows())
        return;
    beginRemoveRows(QModelIndex(), i, i);
    m_rows.erase(m_rows.begin() + i);
    endRemoveRows();
}

void BrowseModel::refreshRow(int i)
{
    if (i < 0 || i >= rows())
        return;
    fillCells(m_rows[size_t(i)]);
    emit dataChanged(index(i, 0), index(i, columnCount() - 1));
}

// --- Qt model ------------------------------------------------------------------------------

int BrowseModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows(); }
int BrowseModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant BrowseModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows() || index.column() >= int(m_columns.size()))
        return {};
    const Row &r = m_rows[size_t(index.row())];
    const BrowseColumn &c = m_columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return r.cells.value(index.column());
    case Qt::EditRole:
        return c.field >= 0 ? FieldText::edit(r.rec, c.field, c.format) : r.cells.value(index.column());
    case Qt::DecorationRole: {
        const QIcon icon = r.icons.value(index.column());
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = c.alignment;
        if (!a) {
            const int field = c.lines.empty() ? c.field : c.lines.front().field;
            const FieldFormat format = c.lines.empty() ? c.format : c.lines.front().format;
            a = FieldText::alignment(field >= 0 ? FieldText::resolve(m_def->fields[field], format) : format);
        }
        // Rows of several lines: every cell starts on the first line, so
        // the lines of the columns beside each other stand level.
        if (lineCount() > 1)
            a = (a & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
        return QVariant::fromValue(a);
    }
    case Qt::ForegroundRole:
        if (r.unfit.value(index.column()))
            return QColor(Qt::darkRed);
        return r.foreground.isValid() ? QVariant(r.foreground) : QVariant();
    case Qt::BackgroundRole:
        if (r.unfit.value(index.column()))
            return QColor(255, 210, 210);
        return r.background.isValid() ? QVariant(r.background) : QVariant();
    case Qt::ToolTipRole:
        return r.unfit.value(index.column()) ? QVariant(QStringLiteral("Ugyldig verdi")) : QVariant();
    default:
        return {};
    }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(m_columns.size()))
        return m_columns[size_t(section)].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid() && index.column() < int(m_columns.size())
        && m_columns[size_t(index.column())].editable && m_columns[size_t(index.column())].field >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool BrowseModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows())
        return false;
    const BrowseColumn &c = m_columns[size_t(index.column())];
    if (c.field < 0)
        return false;
    Row &r = m_rows[size_t(index.row())];
    Record edited = r.rec;
    if (!FieldText::parse(edited, c.field, c.format, value.toString()))
        return false;
    if (!edited.sameField(r.rec, c.field))
        r.dirty = true;
    r.rec = edited;
    refreshRow(index.row());
    return true;
}
