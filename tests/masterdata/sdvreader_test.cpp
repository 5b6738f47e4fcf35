// The ".sdv" reader: fields, quotes, line ends, Ctrl-Z, encodings and
// widths, each case read whole and in blocks that split it everywhere.
#include "masterdata/sdvreader.h"
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using R = SdvReader::Refusal;

struct Case {
    const char *name;
    QByteArray bytes;
    QList<QStringList> records;
    R refusal = {};
};

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

const QVector<int> Widths = {8, 50};

std::vector<Case> cases()
{
    return {
        {"plain CR LF lines", "1000;Kasse\r\n1920;Bank\r\n", {{"1000", "Kasse"}, {"1920", "Bank"}}},
        {"LF alone ends a line, the last line needs no end", "1000;Kasse\n1920;Bank",
         {{"1000", "Kasse"}, {"1920", "Bank"}}},
        {"quoted fields keep ; and line ends", "\"10;0\";\"Bank\r\nmed linje\"\r\n2;x\r\n",
         {{"10;0", "Bank\r\nmed linje"}, {"2", "x"}}},
        {"doubled quotes stand for one", "1;\"Sier \"\"hei\"\"\"\n2;\"\"\"\"\n", {{"1", "Sier \"hei\""}, {"2", "\""}}},
        {"a quote inside an unquoted field is text", "1;ab\"c\"d\n", {{"1", "ab\"c\"d"}}},
        {"text after a closing quote is kept", "\"1\"2;\"a\" b\n", {{"12", "a b"}}},
        {"blank lines and lines of spaces give no record", "1;\n\n\r\n   \r\n;bare tekst\n3;\n",
         {{"1", ""}, {"", "bare tekst"}, {"3", ""}}},
        {"fields past the widths are dropped, their quotes still read", "1;a;\"x\ny\";z\n2;b\n",
         {{"1", "a"}, {"2", "b"}}},
        {"fields cut to their widths in characters", "123456789;" + QByteArray(60, 'x') + "\n",
         {{"12345678", QString(50, u'x')}}},
        {"a CR before the end of the file ends the line", "1;a\r\n2;c\r", {{"1", "a"}, {"2", "c"}}},
        {"Ctrl-Z ends the file, inside quotes too", "1;a\r\n2;\"b\x1a\r\n3;c\r\n", {{"1", "a"}, {"2", "b"}}},
        {"bytes after Ctrl-Z are not read", "1;a\x1a\x01\x02", {{"1", "a"}}},
        {"an unterminated quote runs to the end", "1;\"a;b\nc", {{"1", "a;b\nc"}}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "1;\xC3\xA6\xC3\xB8\xC3\xA5 \xE2\x82\xAC\n",
         {{"1", u("æøå €")}}},
        {"Windows-1252", "1;\xE6\xF8\xE5 \x80 \x96\n\xC6;\xD8\n", {{"1", u("æøå € –")}, {u("Æ"), u("Ø")}}},
        {"each line in its own character set", "1;Bl\xC3\xB8tkake\n2;Bl\xF8tkake\n",
         {{"1", u("Bløtkake")}, {"2", u("Bløtkake")}}},
        {"UTF-8 cut in the middle of a character is Windows-1252", "1;a\xC3", {{"1", u("aÃ")}}},
        {"a cut never splits a surrogate pair", "1234567\xF0\x9F\x98\x80;x\n", {{"1234567", "x"}}},
        {"empty file", "", {}},
        {"only a byte-order mark and Ctrl-Z", "\xEF\xBB\xBF\x1a" "1;a\n", {}},
        // Refused before any record, naming the first such line.
        {"a line without ;", "1;a\r\n4100,Komma som skilletegn\r\n3;c\r\n", {}, {R::NoSeparator, 2}},
        {"a quoted record without ; names the line it starts on", "1;a\n\"x\ny\"\n", {}, {R::NoSeparator, 2}},
        {"a tab", "1;a\r\n2\tTabulator\r\n", {}, {R::ControlCharacter, 2, 9}},
        {"a lone CR", "1;a\rb\r\n", {}, {R::ControlCharacter, 1, 13}},
        {"binary bytes", "\x7F" "ELF\x02\x01\x01\0\0;\n", {}, {R::ControlCharacter, 1, 0x7F}},
        {"a C1 control in UTF-8", "1;a\n2;\xC2\x85\n", {}, {R::ControlCharacter, 2, 0x85}},
        {"an unassigned Windows-1252 byte", "1;a\x81\n", {}, {R::ControlCharacter, 1, 0x81}},
        {"a noncharacter", "1;a\r\n\xEF\xBF\xBE;b\r\n", {}, {R::InvalidCharacter, 2, 0xFFFE}},
        {"a noncharacter past the first plane", "1;\xF0\x9F\xBF\xBF\n", {}, {R::InvalidCharacter, 1, 0x1FFFF}},
        {"a byte-order mark inside the file", "1;a\n\xEF\xBB\xBF" "2;b\n", {}, {R::InvalidCharacter, 2, 0xFEFF}},
        {"UTF-8 beside bytes that are not", "1;a\n2;Bl\xC3\xB8tkake \xF8\n", {}, {R::MixedEncoding, 2}},
        {"a line longer than the bound", "1;a\n" + QByteArray(SdvReader::MaxLineBytes + 1, 'x') + ";b\n", {},
         {R::LineTooLong, 2}},
        {"an endless line without a line end", QByteArray(SdvReader::MaxLineBytes + 10, 'x'), {}, {R::LineTooLong, 1}},
    };
}

TEST(SdvReader, ReadsOrRefusesEachCaseAlikeInAnyBlockSize)
{
    for (const Case &c : cases()) {
        for (qint64 block : {qint64(1), qint64(2), qint64(3), qint64(5), qint64(64 * 1024)}) {
            R refusal;
            const QList<QStringList> got = readSdv(c.bytes, Widths, block, &refusal);
            EXPECT_EQ(got, c.records) << c.name << ", block size " << block;
            EXPECT_EQ(refusal.reason, c.refusal.reason) << c.name << ", block size " << block;
            EXPECT_EQ(refusal.line, c.refusal.line) << c.name << ", block size " << block;
            EXPECT_EQ(uint(refusal.character), uint(c.refusal.character)) << c.name << ", block size " << block;
        }
    }
}

TEST(SdvReader, EachLineIsReadInTheCharacterSetItIsIn)
{
    using E = SdvReader::LineEncoding;
    EXPECT_EQ(lineEncoding("1;Kasse\r\n"), E::Ascii);
    EXPECT_EQ(lineEncoding("1;Bl\xC3\xB8tkake\r\n"), E::Utf8);
    EXPECT_EQ(lineEncoding("1;Bl\xF8tkake\r\n"), E::Windows1252);
    EXPECT_EQ(lineEncoding("1;\xC3\xB8 \xF8"), E::Mixed);
    EXPECT_EQ(lineEncoding("1;\xC3"), E::Windows1252);   // no whole UTF-8 character
}

// A device whose reads fail from a given position on once it has been
// rewound: the reader's second pass meets the failure mid-file.
class FailingDevice : public QIODevice {
public:
    FailingDevice(QByteArray data, qint64 failAt)
        : m_data(std::move(data))
        , m_failAt(failAt)
    {
    }
    bool seek(qint64 pos) override
    {
        m_rewound = true;
        return QIODevice::seek(pos);
    }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 p = pos();
        if (m_rewound && p >= m_failAt) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        const qint64 end = m_rewound ? m_failAt : m_data.size();
        const qint64 n = qMax<qint64>(0, qMin(max, end - p));
        memcpy(out, m_data.constData() + p, size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_failAt;
    bool m_rewound = false;
};

TEST(SdvReader, RecordsBeforeAReadFailureComeThroughThenTheFailure)
{
    FailingDevice device("1;a\n2;b\n3;c\n4;d\n", 8);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    SdvReader reader(device, Widths, 4);
    QStringList fields;
    QList<QStringList> got;
    while (reader.next(fields))
        got << fields;
    EXPECT_EQ(got, (QList<QStringList>{{"1", "a"}, {"2", "b"}}));
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.errorText(), QStringLiteral("disk gone"));
}

TEST(SdvReader, Utf8CheckFollowsTheStandard)
{
    EXPECT_TRUE(isValidUtf8("a\xC3\xA6\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));           // overlong
    EXPECT_FALSE(isValidUtf8("\xE0\x80\xAF"));       // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));       // surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));   // past U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));           // cut short
    EXPECT_FALSE(isValidUtf8("\x80"));               // stray continuation
}

} // namespace
