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
        value.truncate(cap);
    if (!value.isEmpty() && value.back() == QLatin1Char(' '))
        value = rightTrimmed(value);
    Cell &c = d->cells[f];
    c.s = std::move(value);
    c.mark = Mark::None;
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
    d->cells[f].n = value;
    d->cells[f].mark = Mark::None;
    return true;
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
    }
}

bool Record::sameField(const Record &other, int f) const
{
    const FieldDef &fd = m_def->fields[f];
    if (fd.type == FieldType::Blob)
        return true;
    if (fd.isText())
        return d->cells[f].s == other.d->cells[f].s;
    return d->cells[f].n == other.d->cells[f].n;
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
        int c = 0;
        if (fd.isText())
            c = Collation::compare(d->cells[f].s, other.d->cells[f].s);
        else
            c = d->cells[f].n < other.d->cells[f].n ? -1 : (d->cells[f].n > other.d->cells[f].n ? 1 : 0);
        if (c)
            return c;
    }
    return 0;
}
