#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <deque>

class QIODevice;

// Reader of the ".sdv" files the master-data lists import: one record per
// line, fields separated by ";".
//
// - A line ends with CR LF or with LF alone.
// - A field may be enclosed in double quotes, which are not part of the
//   value; inside them ";" and line ends belong to the field and a doubled
//   quote stands for one quote. Text after the closing quote is kept as it
//   stands; a quote inside an unquoted field is an ordinary character.
// - A Ctrl-Z (character 26) ends the file, wherever it stands.
// - A UTF-8 byte-order mark at the start is dropped. Each line is read by
//   itself: as UTF-8 when its bytes are valid UTF-8, else as Windows-1252.
// - Each record has one field per given width, cut to that many characters
//   (never between the two halves of a surrogate pair); fields after the
//   last width are read and dropped. A line that is empty (or holds only
//   spaces) gives no record.
//
// Before any record is delivered the whole file is checked, and a file that
// is plainly no such file is refused, naming its first line that
//   - holds a record without a ";" outside quotes,
//   - holds a control character (a tab included; a CR only before the LF
//     that ends the line),
//   - holds a character no database keeps as typed (a noncharacter, U+FEFF),
//   - is not valid UTF-8 but holds UTF-8 characters (neither character set
//     reads it right), or
//   - runs past MaxLineBytes bytes.
//
// The device is read in blocks, twice (once to check), so it must be
// seekable; memory stays bounded by the block, the longest line allowed and
// the widths.
class SdvReader {
public:
    // How one line's bytes are read.
    enum class LineEncoding { Ascii, Utf8, Windows1252, Mixed };

    struct Refusal {
        enum Reason { None, NoSeparator, ControlCharacter, InvalidCharacter, MixedEncoding, LineTooLong };
        Reason reason = None;
        int line = 0;            // the first such line, from 1
        char32_t character = 0;  // the character refused
        bool operator==(const Refusal &) const = default;
    };

    static constexpr qint64 MaxLineBytes = 64 * 1024;

    SdvReader(QIODevice &device, QVector<int> widths, qint64 blockSize = 64 * 1024);

    // Checks the whole file and positions on the first record. False when
    // the device could not be read (failed() tells) or the file is refused
    // (refusal() tells why).
    bool start();
    // The next record into fields; false at the end of the file or when a
    // read failed (then failed() is true and the records before it were
    // delivered).
    bool next(QStringList &fields);

    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }
    bool refused() const { return m_refusal.reason != Refusal::None; }
    const Refusal &refusal() const { return m_refusal; }
    // Lines read as UTF-8 and as Windows-1252 (lines of ASCII count in neither).
    int utf8Lines() const { return m_utf8Lines; }
    int windows1252Lines() const { return m_windows1252Lines; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteSeen };

    bool readBlock(QByteArray &block);
    void fail(const QString &text = QString());
    void resetParse();
    // Reads blocks and parses whole lines until a record is ready (or, when
    // checking, until the file is checked); false at the end or on failure.
    bool pump(bool checking);
    // One line's bytes (its LF included; final: the file ends after it).
    void takeLine(const QByteArray &bytes, bool final);
    void refuse(Refusal::Reason reason, int line, char32_t character = 0);
    void take(QChar c);
    void append(QChar c);
    void endField();
    void endRecord();

    QIODevice &m_device;
    QVector<int> m_widths;
    qint64 m_blockSize;
    qint64 m_dataStart = 0;
    bool m_started = false;
    bool m_failed = false;
    bool m_inputDone = false;
    QString m_errorText;
    Refusal m_refusal;
    int m_utf8Lines = 0;
    int m_windows1252Lines = 0;
    QByteArray m_block;
    QByteArray m_line;   // bytes of the line read so far
    bool m_atFileStart = true;

    int m_lineNumber = 0;      // the line being parsed, from 1
    int m_recordLine = 0;      // the line the record in hand started on
    State m_state = State::FieldStart;
    bool m_pendingCr = false;
    bool m_lineHasContent = false;
    bool m_lineHasText = false;   // a character other than a space
    bool m_checking = false;
    int m_field = 0;
    QStringList m_current;
    QVector<bool> m_cut;
    std::deque<QStringList> m_ready;
};

// True when the bytes are valid UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isValidUtf8(const QByteArray &bytes);
// How a line's bytes are read: ASCII, valid UTF-8, Windows-1252 (no
// well-formed UTF-8 character in it), or neither (Mixed: UTF-8 characters
// beside bytes that are not UTF-8).
SdvReader::LineEncoding lineEncoding(const QByteArray &bytes);
// The bytes as Windows-1252 text (the five unassigned bytes become the
// control characters of the same number).
QString fromWindows1252(const QByteArray &bytes);

// Every record of a whole file held in memory (tests and the fuzz target);
// none when the file is refused (refusal tells why).
QList<QStringList> readSdv(const QByteArray &bytes, const QVector<int> &widths, qint64 blockSize = 64 * 1024,
                           SdvReader::Refusal *refusal = nullptr);
