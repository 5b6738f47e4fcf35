#include "record.h"
#include "../text.h"
#include "../threadcontext.h"
#include "collation.h"
#include "tableerror.h"
#include <limits>

namespace FieldRange {
qint64 minimum(FieldType t)
{
    switch (t) {
    case FieldType::Short: return std::numeric_limits<qint16>::min();
    case FieldType::Long: return std::numeric_limits<qint32>::min();
    case FieldType::Decimal: return -Money::MaxOre;
    default: return 0;
    }
}

qint64 maximum(FieldType t)
{
    switch (t) {
    case FieldType::Byte: return 255;
    case FieldType::Short: return std::numeric_limits<qint16>::max();
    case FieldType::Long:
    case FieldType::Date: return std::numeric_limits<qint32>::max();
    case FieldType::Time: return 8640000;
    case FieldType::Decimal: return Money::MaxOre;
    default: return 0;
    }
}
}

Record::Record(const TableDef *def)
    : m_def(def)
    , d(new Data)
{
    if (def)
        d->cells.resize(def->fields.size());
}

void Record::setText(int f, QString value)
{
    const int cap = m_def->fields[f].capacity();
    if (cap > 0 && value.size() > cap)
        value = cutToWidth(value, cap);
    if (!value.isEmpty() && value.back() == QLatin1Char(' '))
        value = rightTrimmed(value);
    Cell &c = d->cells[f];
    c.s = std::move(value);
    c.mark = Mark::None;
    c.stored = QVariant();
    c.unfit = false;
}

bool Record::setNum(int f, qint64 value)
{
    const FieldDef &fd = m_def->fields[f];
    if (value < FieldRange::minimum(fd.type) || value > FieldRange::maximum(fd.type)) {
        if (ThreadContext *ctx = ThreadContext::currentOrNull())
            ctx->setError(TableError::ValueOutOfRange,
                          TableError::text(TableError::ValueOutOfRange) + QStringLiteral(": ") + fd.label);
        return false;
    }
    Cell &c = d->cells[f];
    c.n = value;
    c.mark = Mark::None;
    c.stored = QVariant();
    c.unfit = false;
    return true;
}

void Record::setStored(int f, const QVariant &value, bool unfit)
{
    Cell &c = d->cells[f];
    c.stored = value;
    c.unfit = unfit && value.isValid();
}

bool Record::setMoney(int f, Money value) { return setNum(f, value.ore()); }

QVariant Record::value(int f) const
{
    const FieldDef &fd = m_def->fields[f];
    if (fd.isText())
        return d->cells[f].s;
    if (fd.type == FieldType::Blob)
        return d->cells[f].b;
    return QVariant::fromValue<qint64>(d->cells[f].n);
}

bool Record::setValue(int f, const QVariant &value)
{
    const FieldDef &fd = m_def->fields[f];
    if (fd.isText()) {
        setText(f, value.toString());
        return true;
    }
    if (fd.type == FieldType::Blob) {
        setBlob(f, value.toByteArray());
        return true;
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok && !value.isNull() && !value.toString().trimmed().isEmpty()) {
        if (ThreadContext *ctx = ThreadContext::currentOrNull())
            ctx->setError(TableError::ValueOutOfRange,
                          TableError::text(TableError::ValueOutOfRange) + QStringLiteral(": ") + fd.label);
        return false;
    }
    return setNum(f, ok ? n : 0);
}

void Record::setBlob(int f, const QByteArray &data)
{
    d->cells[f].b = data;
    d->cells[f].bs = BlobState::Assigned;
}

void Record::setBlobLoaded(int f, const QByteArray &data)
{
    d->cells[f].b = data;
    d->cells[f].bs = BlobState::Loaded;
}

void Record::forgetBlobs()
{
    for (int i = 0; i < fieldCount(); ++i)
        if (m_def->fields[i].type == FieldType::Blob) {
            d->cells[i].b.clear();
            d->cells[i].bs = BlobState::NotLoaded;
        }
}

void Record::setMark(int f, Mark m) { d->cells[f].mark = m; }

void Record::clear(Mark m)
{
    for (auto &c : d->cells) {
        c.s.clear();
        c.n = 0;
        c.b.clear();
        c.bs = BlobState::NotLoaded;
        c.mark = m;
        c.stored = QVariant();
        c.unfit = false;
    }
}

bool Record::sameField(const Record &other, int f) const
{
    const FieldDef &fd = m_def->fields[f];
    if (fd.type == FieldType::Blob)
        return true;
    const Cell &a = d->cells[f], &b = other.d->cells[f];
    if (a.stored.isValid() || b.stored.isValid())
        return a.stored.isValid() && b.stored.isValid() && a.stored == b.stored;
    if (fd.isText())
        return a.s == b.s;
    return a.n == b.n;
}

void Record::copyField(const Record &other, int f)
{
    d->cells[f] = other.d->cells[f];
}

QVector<int> applyChanges(Record &into, const Record &base, const Record &mine)
{
    QVector<int> differing;
    for (int f = 0; f < mine.fieldCount(); ++f) {
        if (mine.def().fields[f].type == FieldType::Blob) {
            if (mine.blobState(f) == Record::BlobState::Assigned)
                into.copyField(mine, f);
            continue;
        }
        if (mine.sameField(base, f))
            continue;
        if (into.sameField(base, f) || into.sameField(mine, f))
            into.copyField(mine, f);
        else
            differing << f;
    }
    return differing;
}

namespace {
// Orders a field's values as the database orders the column: numbers
// before texts before bytes (the order SQLite gives a column holding all
// three), numbers by value, texts by the key collation, bytes as bytes.
int compareCells(const FieldDef &fd, const QVariant &storedA, const QString &sA, qint64 nA,
                 const QVariant &storedB, const QString &sB, qint64 nB)
{
    const auto rank = [&](const QVariant &stored) {
        if (stored.isValid()) {
            if (stored.metaType().id() == QMetaType::QByteArray)
                return 2;
            return stored.metaType().id() == QMetaType::QString ? 1 : 0;
        }
        return fd.isText() ? 1 : 0;
    };
    const int rankA = rank(storedA), rankB = rank(storedB);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 2) {
        const QByteArray a = storedA.toByteArray(), b = storedB.toByteArray();
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    if (rankA == 1)
        return Collation::compare(storedA.isValid() ? storedA.toString() : sA, storedB.isValid() ? storedB.toString() : sB);
    const double a = storedA.isValid() ? storedA.toDouble() : double(nA);
    const double b = storedB.isValid() ? storedB.toDouble() : double(nB);
    if (!storedA.isValid() && !storedB.isValid())
        return nA < nB ? -1 : (nA > nB ? 1 : 0);
    return a < b ? -1 : (a > b ? 1 : 0);
}
}

bool Record::sameValues(const Record &other) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (!sameField(other, i))
            return false;
    return true;
}

int Record::compareKey(const Record &other, int key) const
{
    for (int f : m_def->keys[key].fields) {
        const FieldDef &fd = m_def->fields[f];
        const Cell &a = d->cells[f], &b = other.d->cells[f];
        int c = 0;
        if (a.stored.isValid() || b.stored.isValid())
            c = compareCells(fd, a.stored, a.s, a.n, b.stored, b.s, b.n);
        else if (fd.isText())
            c = Collation::compare(a.s, b.s);
        else
            c = a.n < b.n ? -1 : (a.n > b.n ? 1 : 0);
        if (c)
            return c;
    }
    return 0;
}
