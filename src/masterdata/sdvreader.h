#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVector>
#include <deque>

class QIODevice;

// Reader of the ".sdv" files the master-data lists import: one record per
// line, fields separated by ";".
//
// - A line ends with CR LF or with LF alone; a CR elsewhere is text.
// - A field may be enclosed in double quotes, which are not part of the
//   value; inside them ";" and line ends belong to the field and a doubled
//   quote stands for one quote. Text after the closing quote is kept as it
//   stands; a quote inside an unquoted field is an ordinary character.
// - A Ctrl-Z (character 26) ends the file, wherever it stands.
// - A UTF-8 byte-order mark at the start is dropped. The bytes up to the end
//   (or the Ctrl-Z) are read as UTF-8 when they are valid UTF-8 throughout,
//   else as Windows-1252.
// - Each record has one field per given width, cut to that many characters
//   (never between the two halves of a surrogate pair); missing fields are
//   blank, fields after the last width are read and dropped. A line without
//   any character gives no record.
//
// The device is read in blocks, twice (once to decide the encoding), so it
// must be seekable; memory stays bounded by the block and the widths, however
// long a line or a quoted field runs.
class SdvReader {
public:
    enum class Encoding { Utf8, Windows1252 };

    SdvReader(QIODevice &device, QVector<int> widths, qint64 blockSize = 64 * 1024);

    // Decides the encoding and positions on the first record. False when the
    // device could not be read (failed() tells).
    bool start();
    // The next record into fields; false at the end of the file or when a
    // read failed (then failed() is true and the records before it were
    // delivered).
    bool next(QStringList &fields);

    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }
    Encoding encoding() const { return m_encoding; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteSeen };

    bool readBlock(QByteArray &block);
    void fail();
    bool fill();   // decodes and parses blocks until a record is ready or the input ends
    void feed(const QString &text);
    void take(QChar c);
    void append(QChar c);
    void endField();
    void endRecord();
    void finish();

    QIODevice &m_device;
    QVector<int> m_widths;
    qint64 m_blockSize;
    qint64 m_dataStart = 0;
    Encoding m_encoding = Encoding::Utf8;
    bool m_started = false;
    bool m_failed = false;
    bool m_inputDone = false;
    QString m_errorText;
    QStringDecoder m_utf8;
    QByteArray m_block;

    State m_state = State::FieldStart;
    bool m_pendingCr = false;
    bool m_lineHasContent = false;
    int m_field = 0;
    QStringList m_current;
    QVector<bool> m_cut;
    std::deque<QStringList> m_ready;
};

// True when the bytes are valid UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isValidUtf8(const QByteArray &bytes);
// The bytes as Windows-1252 text (the five unassigned bytes become the
// control characters of the same number).
QString fromWindows1252(const QByteArray &bytes);

// Every record of a whole file held in memory (tests and the fuzz target).
QList<QStringList> readSdv(const QByteArray &bytes, const QVector<int> &widths, qint64 blockSize = 64 * 1024,
                           SdvReader::Encoding *encoding = nullptr);
