#pragma once
#include "../money.h"
#include "tabledef.h"
#include <QByteArray>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>
#include <vector>

// Clearing a buffer to low or high values leaves these markers on the
// fields; positioning on a key treats a marked component as lower (or
// higher) than every stored value.
enum class Mark : quint8 { None, Low, High };

// A record buffer: one value per field of a table definition. Texts are
// held cut to their field's capacity and without trailing spaces; numbers
// and amounts are range-checked when set, never wrapped.
class Record {
public:
    enum class BlobState : quint8 { NotLoaded, Loaded, Assigned };

    explicit Record(const TableDef *def = nullptr);
    const TableDef &def() const { return *m_def; }
    bool isNull() const { return m_def == nullptr; }
    int fieldCount() const { return int(d->cells.size()); }

    QString text(int f) const { return d->cells[f].s; }
    // Cut to the field's capacity, trailing spaces removed.
    void setText(int f, QString value);

    qint64 num(int f) const { return d->cells[f].n; }
    // False (value unchanged, error set on the current context) when the
    // value does not fit the field.
    bool setNum(int f, qint64 value);

    Money money(int f) const { return Money::fromOre(d->cells[f].n); }
    bool setMoney(int f, Money value);

    // Untyped access: texts as QString, numbers as qint64, amounts as
    // qint64 øre, BLOBs as QByteArray.
    QVariant value(int f) const;
    bool setValue(int f, const QVariant &value);

    QByteArray blob(int f) const { return d->cells[f].b; }
    void setBlob(int f, const QByteArray &data);
    BlobState blobState(int f) const { return d->cells[f].bs; }
    // Used by the table layer when it reads a row or loads a BLOB.
    void setBlobLoaded(int f, const QByteArray &data);
    void forgetBlobs();

    // The database's own value of a field read from a row, where the field
    // does not hold it exactly: a number beyond the field's range or no
    // number at all (the field holds 0), a text longer than the field (the
    // field holds it cut), or a value the database keeps in another form
    // (a number kept as text). Scans and positioning continue from this
    // value, never from the converted one, and a write leaves the column
    // alone until the field is set. Setting or clearing the field forgets it.
    bool hasStored(int f) const { return d->cells[f].stored.isValid(); }
    QVariant stored(int f) const { return d->cells[f].stored; }
    // True when the field cannot hold the stored value (reported and shown
    // marked); false for a value only kept in another form.
    bool isUnfit(int f) const { return d->cells[f].unfit; }
    // Used by the table layer when it reads a row.
    void setStored(int f, const QVariant &value, bool unfit);

    Mark mark(int f) const { return d->cells[f].mark; }
    void setMark(int f, Mark m);

    // Blank texts, zero numbers and empty BLOBs (not loaded), or every
    // field marked low or high.
    void clear(Mark m = Mark::None);

    // True when every field other than the BLOBs holds the same value
    // (texts compared exactly, trailing spaces aside).
    bool sameValues(const Record &other) const;
    bool sameField(const Record &other, int f) const;
    // The field takes the other buffer's value as it is (a BLOB with its
    // state, a stored value with it).
    void copyField(const Record &other, int f);
    // Compares the key components of two buffers as the key orders them.
    int compareKey(const Record &other, int key) const;

    // "K_B:BILAGSNR" style lookup; -1 when unknown.
    int field(const QString &label) const { return m_def ? m_def->fieldIndex(label) : -1; }

private:
    struct Cell {
        QString s;
        qint64 n = 0;
        QByteArray b;
        Mark mark = Mark::None;
        BlobState bs = BlobState::NotLoaded;
        bool unfit = false;
        QVariant stored;
    };
    // Rows are shared between the buffer, the row as read and the scan
    // position until one of them is changed.
    struct Data : QSharedData {
        std::vector<Cell> cells;
    };
    const TableDef *m_def = nullptr;
    QSharedDataPointer<Data> d;
};

// Applies the fields changed in mine (against base, the row as mine was
// read) onto into, the row as it is now; an assigned BLOB of mine counts
// as changed. A field the row has meanwhile changed as well, to another
// value than mine, keeps the row's value: those fields are answered.
QVector<int> applyChanges(Record &into, const Record &base, const Record &mine);

namespace FieldRange {
// The range of a number field, for its type.
qint64 minimum(FieldType t);
qint64 maximum(FieldType t);
}
