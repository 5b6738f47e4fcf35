// The key collation in plain C++ (pvci.h), which the SQLite connections and
// the sqlite3 shell's extension use, against the comparison the program
// made before it, through QString and QChar::toUpper: both must give the
// same order and the same equality, or existing indexes would be out of
// order for the one or the other.
#include "platform/table/collation.h"
#include "platform/table/pvci.h"
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {
// The comparison as it was: both sides decoded into QString, each unit
// folded by QChar::toUpper, Æ, Ø and Å moved after Z.
unsigned qtWeight(QChar c)
{
    char16_t u = c.unicode();
    if (u < 0x80) {
        if (u >= 'a' && u <= 'z')
            u = char16_t(u - 'a' + 'A');
        return unsigned(u) * 4;
    }
    switch (u) {
    case 0x00E6: case 0x00C6: return unsigned('Z') * 4 + 1;
    case 0x00F8: case 0x00D8: return unsigned('Z') * 4 + 2;
    case 0x00E5: case 0x00C5: return unsigned('Z') * 4 + 3;
    default: break;
    }
    return unsigned(c.toUpper().unicode()) * 4;
}

int qtCompare(QStringView a, QStringView b)
{
    while (a.endsWith(u' '))
        a.chop(1);
    while (b.endsWith(u' '))
        b.chop(1);
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const unsigned wa = qtWeight(a[i]), wb = qtWeight(b[i]);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int sign(int v) { return (v > 0) - (v < 0); }

int utf8Compare(const QByteArray &a, const QByteArray &b)
{
    return sign(Pvci::compareUtf8(a.constData(), std::size_t(a.size()), b.constData(), std::size_t(b.size())));
}

int qtUtf8Compare(const QByteArray &a, const QByteArray &b)
{
    return sign(qtCompare(QString::fromUtf8(a), QString::fromUtf8(b)));
}
}

TEST(KeyCollation, EveryUtf16UnitWeighsAsQtFoldsIt)
{
    QStringList differ;
    for (unsigned u = 0; u <= 0xFFFF; ++u)
        if (Pvci::weight(char16_t(u)) != qtWeight(QChar(char16_t(u))))
            differ << QString::number(u, 16);
    EXPECT_TRUE(differ.isEmpty()) << "units weighed otherwise than Qt folds them: "
                                  << differ.mid(0, 20).join(u' ').toStdString();
}

// Named cases with the order they must have; every one also compared by the
// earlier QString road and by the UTF-8 road of the database.
TEST(KeyCollation, OrderAndEqualityOfKeyTexts)
{
    struct Case {
        const char *a, *b;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},
        {"", " ", 0},
        {"", "a", -1},
        {"abc", "ABC", 0},
        {"abc", "abc   ", 0},
        {"abc ", "ABC", 0},
        {" abc", "abc", -1},              // only trailing spaces drop
        {"ab", "abc", -1},
        {"Ab", "aC", -1},
        {"a b", "ab", -1},                // a space inside counts
        {"z", "æ", -1},
        {"Z", "Æ", -1},
        {"æ", "ø", -1},
        {"ø", "å", -1},
        {"Å", "å", 0},
        {"Ærlig", "ærlig", 0},
        {"Økonomi", "øKONOMI  ", 0},
        {"Åsgård", "ÅSGÅRD", 0},
        {"blåbær", "BLÅBÆR", 0},
        {"blåbær", "blabær", 1},
        {"Zebra", "Ærlig", -1},
        {"ä", "Ä", 0},                    // other Latin letters fold by Unicode
        {"é", "É", 0},
        {"é", "e", 1},                    // ... and keep their own place
        {"é", "f", 1},
        {"ü", "Ü", 0},
        {"ÿ", "Ÿ", 0},
        {"ß", "SS", 1},                   // no multi-letter folding
        {"ı", "I", 0},                    // dotless i folds to I
        {"ſ", "s", 0},                    // long s folds to S
        {"µ", "Μ", 0},                    // micro sign folds to capital mu
        {"_", "a", 1},                    // '_' (5F) after the letters folded to capitals
        {"[", "a", 1},
        {"1", "A", -1},
        {"HK_Kassebok", "hk_kassebok", 0},
        {"10", "9", -1},
        {"ж", "Ж", 0},                    // Cyrillic
        {"€", "e", 1},
        {"😀", "€", 1},                   // beyond U+FFFF: weighs as its surrogate units,
        {"😀", "\xED\x9F\xBF", 1},          // after U+D7FF
        {"😀", "\xEE\x80\x80", -1},         // and before U+E000
    };
    for (const Case &c : cases) {
        const QByteArray a(c.a), b(c.b);
        const int qt = qtUtf8Compare(a, b);
        SCOPED_TRACE(std::string("\"") + c.a + "\" vs \"" + c.b + "\"");
        EXPECT_EQ(utf8Compare(a, b), qt);
        EXPECT_EQ(utf8Compare(b, a), -qt);
        EXPECT_EQ(sign(Collation::compare(QString::fromUtf8(a), QString::fromUtf8(b))), qt);
        EXPECT_EQ(qt, c.expected);
    }
}

// Random texts from an alphabet of ASCII, Norwegian and other letters,
// spaces, a character beyond U+FFFF and bytes that are not UTF-8 at all
// (the shell can store those): the UTF-8 road decides as the QString road.
TEST(KeyCollation, RandomTextsCompareAsThroughQString)
{
    const QByteArray pieces[] = {"a", "A", "z", "Z", " ", "  ", "æ", "Æ", "ø", "Ø", "å", "Å", "é", "É", "ß",
                                 "ı", "ж", "Ж", "€", "😀", "\xFF", "\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98",
                                 "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "0", "_", "\x7F"};
    const int n = int(sizeof pieces / sizeof pieces[0]);
    QRandomGenerator random(20261213);
    auto text = [&] {
        QByteArray s;
        const int parts = int(random.bounded(6));
        for (int i = 0; i < parts; ++i)
            s += pieces[random.bounded(n)];
        return s;
    };
    int differing = 0;
    QByteArray first;
    for (int i = 0; i < 200000; ++i) {
        const QByteArray a = text();
        // often the same text with a change at its end, so that equal
        // prefixes are reached
        const QByteArray b = random.bounded(2) ? a.left(int(random.bounded(a.size() + 1))) + text() : text();
        if (utf8Compare(a, b) != qtUtf8Compare(a, b)) {
            if (!differing++)
                first = a.toHex(' ') + " | " + b.toHex(' ');
        }
    }
    EXPECT_EQ(differing, 0) << "first: " << first.toStdString();
}
