// The ".sdv" reader: fields, quotes, line ends, Ctrl-Z, encodings and
// widths, each case read whole and in blocks that split it everywhere.
#include "masterdata/sdvreader.h"
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    QByteArray bytes;
    QList<QStringList> records;
    SdvReader::Encoding encoding = SdvReader::Encoding::Utf8;
};

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

const QVector<int> Widths = {8, 50};

std::vector<Case> cases()
{
    using E = SdvReader::Encoding;
    return {
        {"plain CR LF lines", "1000;Kasse\r\n1920;Bank\r\n", {{"1000", "Kasse"}, {"1920", "Bank"}}},
        {"LF alone ends a line, the last line needs no end", "1000;Kasse\n1920;Bank",
         {{"1000", "Kasse"}, {"1920", "Bank"}}},
        {"quoted fields keep ; and line ends", "\"10;0\";\"Bank\r\nmed linje\"\r\n2;x\r\n",
         {{"10;0", "Bank\r\nmed linje"}, {"2", "x"}}},
        {"doubled quotes stand for one", "1;\"Sier \"\"hei\"\"\"\n2;\"\"\"\"\n", {{"1", "Sier \"hei\""}, {"2", "\""}}},
        {"a quote inside an unquoted field is text", "1;ab\"c\"d\n", {{"1", "ab\"c\"d"}}},
        {"text after a closing quote is kept", "\"1\"2;\"a\" b\n", {{"12", "a b"}}},
        {"short lines and blank lines", "1\n\n\r\n;bare tekst\n3;\n", {{"1", ""}, {"", "bare tekst"}, {"3", ""}}},
        {"fields past the widths are dropped, their quotes still read", "1;a;\"x\ny\";z\n2;b\n",
         {{"1", "a"}, {"2", "b"}}},
        {"fields cut to their widths in characters", "123456789;" + QByteArray(60, 'x') + "\n",
         {{"12345678", QString(50, u'x')}}},
        {"a lone CR is text; one before the end of the file is not", "1;a\rb\r\n2;c\r",
         {{"1", "a\rb"}, {"2", "c"}}},
        {"Ctrl-Z ends the file, inside quotes too", "1;a\r\n2;\"b\x1a\r\n3;c\r\n", {{"1", "a"}, {"2", "b"}}},
        {"an unterminated quote runs to the end", "1;\"a;b\nc", {{"1", "a;b\nc"}}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "1;\xC3\xA6\xC3\xB8\xC3\xA5 \xE2\x82\xAC\n",
         {{"1", u("æøå €")}}},
        {"Windows-1252", "1;\xE6\xF8\xE5 \x80 \x96\n\xC6;\xD8\n", {{"1", u("æøå € –")}, {u("Æ"), u("Ø")}}, E::Windows1252},
        {"one invalid byte makes the whole file Windows-1252", "1;\xC3\xA6\n2;\xE6\n",
         {{"1", u("Ã¦")}, {"2", u("æ")}}, E::Windows1252},
        {"bytes after Ctrl-Z do not decide the encoding", "1;\xC3\xA6\x1a\xE6", {{"1", u("æ")}}},
        {"UTF-8 cut in the middle of a character is not UTF-8", "1;a\xC3", {{"1", u("aÃ")}}, E::Windows1252},
        {"a cut never splits a surrogate pair", "1234567\xF0\x9F\x98\x80;x\n", {{"1234567", "x"}}},
        {"empty file", "", {}},
        {"only a byte-order mark and Ctrl-Z", "\xEF\xBB\xBF\x1a" "1;a\n", {}},
    };
}

TEST(SdvReader, ReadsEachCaseAlikeInAnyBlockSize)
{
    for (const Case &c : cases()) {
        for (qint64 block : {qint64(1), qint64(2), qint64(3), qint64(5), qint64(64 * 1024)}) {
            SdvReader::Encoding encoding = SdvReader::Encoding::Utf8;
            const QList<QStringList> got = readSdv(c.bytes, Widths, block, &encoding);
            EXPECT_EQ(got, c.records) << c.name << ", block size " << block;
            EXPECT_EQ(encoding, c.encoding) << c.name << ", block size " << block;
        }
    }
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
