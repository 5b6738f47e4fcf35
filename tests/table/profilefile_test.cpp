#include "platform/profilefile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

struct Write {
    QString section, key, value;
    bool ok = true;
};
struct Read {
    QString section, key, defaultValue, expected;
};
struct NumberRead {
    QString key;   // in section "System"
    qint64 defaultValue, expected;
};

struct ProfileCase {
    const char *name;
    std::optional<QByteArray> initial;   // none: the file does not exist
    std::vector<Write> writes;
    std::vector<Read> reads;             // after the writes
    std::vector<NumberRead> numbers;
    std::optional<QByteArray> expectedFile;
    QString file = QStringLiteral("Pollendravikt.ini");
};

const std::vector<ProfileCase> &cases()
{
    static const std::vector<ProfileCase> all = {
        {"sections and keys match without regard to case",
         QByteArray("[System]\r\nRegion_nr=07\r\n[Søk]\r\nFilter=Æ\r\n"),
         {},
         {{"SYSTEM", "region_NR", "x", "07"}, {" system ", "Region_nr ", "x", "07"}, {"SØK", "FILTER", "x", "Æ"}},
         {},
         std::nullopt},
        {"a value is the text after the first =, trimmed, with = and inner spaces kept",
         QByteArray("[System]\nTilkobling =  Server=a; Db=b  c  \n"),
         {},
         {{"System", "Tilkobling", "", "Server=a; Db=b  c"}},
         {},
         std::nullopt},
        {"a value in double quotes is read without them",
         QByteArray("[System]\nWordFile = \"/opt/Mitt kontor/bin/skriv\"  \nHalv=\"abc\nTom=\"\"\nEtt=\"\n"),
         {},
         {{"System", "WordFile", "", "/opt/Mitt kontor/bin/skriv"},
          {"System", "Halv", "", "\"abc"},
          {"System", "Tom", "x", ""},
          {"System", "Ett", "", "\""}},
         {},
         std::nullopt},
        {"a missing file gives the defaults",
         std::nullopt,
         {},
         {{"System", "WordFile", "standard", "standard"}},
         {{"Periode", 7, 7}},
         std::nullopt},
        {"a missing section or key gives the default, a blank key gives blank",
         QByteArray("Kappost=utenfor\n[System]\nKappost=\n; Xlsx=1\n"),
         {},
         {{"RAPPORT", "Kappost", "d", "d"},
          {"System", "Xlsx", "d", "d"},
          {"System", "Kappost", "d", ""},
          {"System", "; Xlsx", "d", "d"}},
         {},
         std::nullopt},
        {"numbers: blank and missing give the default, text gives 0, leading digits count",
         QByteArray("[System]\nPeriode=12\nBlank=\nTekst= abc\nMinus=-3\nStk=12 stk\n"),
         {},
         {},
         {{"Periode", 7, 12}, {"Blank", 7, 7}, {"Mangler", 7, 7}, {"Tekst", 7, 0}, {"Minus", 7, -3}, {"Stk", 7, 12}},
         std::nullopt},
        {"shared and local settings in one file keep each other's keys",
         QByteArray("[System]\nTemp_katalog=/tmp/$\nWordFile=/usr/bin/lowriter\n[RAPPORT]\nRapport_Kvittering=KV\n"),
         {{"System", "Region_nr", "07"},
          {"System", "PrinterDevice", "HP LaserJet"},
          {"RAPPORT", "Forhandsvisning", "1"},
          {"System", "Temp_katalog", "/tmp/$"},
          {"RAPPORT", "Rapport_Kvittering", "KV2"}},
         {{"System", "WordFile", "", "/usr/bin/lowriter"}, {"system", "printerdevice", "", "HP LaserJet"}},
         {{"Region_nr", 0, 7}},
         QByteArray("[System]\nTemp_katalog=/tmp/$\nWordFile=/usr/bin/lowriter\nRegion_nr=07\n"
                    "PrinterDevice=HP LaserJet\n[RAPPORT]\nRapport_Kvittering=KV2\nForhandsvisning=1\n")},
        {"a value is replaced in place; comments, unknown keys, spacing and CRLF are kept; a new key ends its "
         "section",
         QByteArray("; innstillinger\r\n[System]\r\nUkjent = behold  \r\nperiode = 3\r\n\r\n[Annet]\r\nX=1\r\n"),
         {{"SYSTEM", "Periode", "11"}, {"System", "Xlsx", "1"}},
         {{"Annet", "X", "", "1"}, {"System", "Ukjent", "", "behold"}},
         {{"Periode", 0, 11}},
         QByteArray("; innstillinger\r\n[System]\r\nUkjent = behold  \r\nperiode = 11\r\nXlsx=1\r\n\r\n[Annet]\r\nX=1\r\n")},
        {"a new section goes at the end, also of a file without a final line break",
         QByteArray("[System]\nA=1"),
         {{"RAPPORT", "Forhandsvisning", "0"}},
         {{"System", "A", "", "1"}},
         {},
         QByteArray("[System]\nA=1\n[RAPPORT]\nForhandsvisning=0\n")},
        {"a missing file is created",
         std::nullopt,
         {{"System", "Kappost", "Bør å"}},
         {{"System", "Kappost", "", "Bør å"}},
         {},
         QByteArray("[System]\nKappost=Bør å\n")},
        {"a line in the Windows code page is read and kept byte for byte",
         QByteArray("[System]\nNavn=Kj\xf8p\n"),
         {{"System", "Periode", "2"}},
         {{"System", "Navn", "", "Kjøp"}},
         {},
         QByteArray("[System]\nNavn=Kj\xf8p\nPeriode=2\n")},
        {"a key spelt in the Windows code page gets its new value on a line written in UTF-8 alone",
         QByteArray("[System]\r\nK\xe5re = gammel\r\nNavn=Kj\xf8p\r\n"),
         {{"System", "Kåre", "blå"}},
         {{"System", "Kåre", "", "blå"}, {"System", "Navn", "", "Kjøp"}},
         {},
         QByteArray("[System]\r\nK\xc3\xa5re = bl\xc3\xa5\r\nNavn=Kj\xf8p\r\n")},
        {"text that could not be read back as written is refused and the file is untouched",
         QByteArray("[System]\nA=1\n"),
         {{"System", "A", "to\nlinjer", false},
          {"System", "B=C", "x", false},
          {"Sys]tem", "A", "x", false},
          {"System", " ", "x", false}},
         {{"System", "A", "", "1"}},
         {},
         QByteArray("[System]\nA=1\n")},
        {"a file in a missing directory cannot be written",
         std::nullopt,
         {{"System", "A", "1", false}},
         {{"System", "A", "d", "d"}},
         {},
         std::nullopt,
         QStringLiteral("mangler/Pollendravikt.ini")},
    };
    return all;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ProfileFile, Semantics)
{
    for (const ProfileCase &c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(c.file);
        if (c.initial) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.initial);
        }
        for (const Write &w : c.writes)
            EXPECT_EQ(ProfileFile::write(path, w.section, w.key, w.value), w.ok)
                << w.section.toStdString() << "/" << w.key.toStdString();
        for (const Read &r : c.reads)
            EXPECT_EQ(ProfileFile::read(path, r.section, r.key, r.defaultValue), r.expected)
                << r.section.toStdString() << "/" << r.key.toStdString();
        for (const NumberRead &n : c.numbers)
            EXPECT_EQ(ProfileFile::readNumber(path, QStringLiteral("System"), n.key, n.defaultValue), n.expected)
                << n.key.toStdString();
        if (c.expectedFile) {
            EXPECT_EQ(contents(path), *c.expectedFile);
        }
        // Written through by rename: no temporary file stays behind.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_LE(left.size(), 1) << left.join(u' ').toStdString();
    }
}

TEST(ProfileFile, SeveralKeysInOneWriteAndNumbers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vinduer.ini"));
    ASSERT_TRUE(ProfileFile::write(path, QStringLiteral("Main"),
                                   {{QStringLiteral("XPos"), QStringLiteral("10")},
                                    {QStringLiteral("xpos"), QStringLiteral("11")},
                                    {QStringLiteral("Width"), QStringLiteral("640")}}));
    ASSERT_TRUE(ProfileFile::writeNumber(path, QStringLiteral("Main"), QStringLiteral("Height"), -480));
    EXPECT_EQ(contents(path), QByteArray("[Main]\nXPos=11\nWidth=640\nHeight=-480\n"));
    // One refused key refuses them all.
    EXPECT_FALSE(ProfileFile::write(path, QStringLiteral("Main"),
                                    {{QStringLiteral("XPos"), QStringLiteral("1")},
                                     {QStringLiteral("Y=Pos"), QStringLiteral("2")}}));
    EXPECT_EQ(ProfileFile::readNumber(path, QStringLiteral("MAIN"), QStringLiteral("XPOS")), 11);
}
