#pragma once
#include <QString>
#include <QVector>

// The definition of a table: its fields in record order and its keys.
// The data layer declares one per table of the program; the table layer
// reads and writes rows by it and the table-creation program creates the
// SQL table from it.

enum class FieldType {
    CString,   // text(n), NUL-terminated: at most n-1 characters
    PString,   // text(n), padded: n characters, trailing spaces not significant
    Byte,      // 0..255
    Short,     // -32768..32767
    Long,      // 32-bit signed
    Decimal,   // decimal(11,2): Money in øre
    Date,      // day number since 28 Dec 1800, 0 = none
    Time,      // hundredths since midnight plus one, 0 = none
    Memo,      // a text of up to width characters, read with the row
    Blob,      // binary, unbounded; loaded only on demand
};

struct FieldDef {
    QString label;    // "K_B:BILAGSNR"
    QString column;   // "BILAGSNR"
    FieldType type = FieldType::PString;
    int width = 0;    // declared width in characters for texts and memos

    bool isText() const
    {
        return type == FieldType::CString || type == FieldType::PString || type == FieldType::Memo;
    }
    bool isNumber() const { return !isText() && type != FieldType::Blob && type != FieldType::Decimal; }
    // Characters a text field can hold.
    int capacity() const { return type == FieldType::CString ? width - 1 : width; }
};

struct KeyDef {
    QString label{};       // "K_B:KASSEBOK_KEY1"
    QString sqlName{};     // "Kassebok_Key1"; blank where the key has none
    QString description{}; // shown in the table layer's messages
    QVector<int> fields{}; // components, as field indexes
    bool unique = true;
    bool primary = false;
    int autoComponent = 0; // 1-based component numbered automatically; 0 none
};

struct TableDef {
    enum class Storage { Sql, LocalFile };

    QString name;          // plain name: "Kassebok"
    QString prefix;        // "K_B"
    Storage storage = Storage::Sql;
    QString fileName;      // local files: "Innstillinger.zrb"
    // A local file that holds a secret (the region's database password):
    // created readable and writable by its owner only (0600).
    bool ownerOnly = false;
    QVector<FieldDef> fields;
    QVector<KeyDef> keys;
    // Fields the program writes itself on other rows' account (a running
    // balance, a number moved by a renumbering). Another station's change
    // of one of them alone does not refuse a checked write that leaves the
    // field alone: the write takes the row's value as it is now.
    QVector<int> maintained;

    int fieldIndex(const QString &label) const;   // -1 when unknown
};
