#pragma once
// The region of the ERP export tests: two datasett with postings, the
// expected lines laid out from the record's column table.
#include "exportregion.h"
#include "exports/agresso.h"
#include "platform/daydate.h"
#include "support/regiondb.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace AgressoTest {

// --- the expected file, laid out from the column table ------------------------

// One field of an expected line: its first and last column, its value as
// Windows-1252 bytes, and whether it is an amount (right-aligned).
struct Cell {
    int from;
    int to;
    QByteArray value;
    bool right = false;
};

inline QByteArray layOut(const std::vector<Cell> &cells)
{
    QByteArray line(819, ' ');
    for (const Cell &c : cells) {
        const int width = c.to - c.from + 1;
        const QByteArray v = c.value.left(width);
        const int at = c.right ? c.to - int(v.size()) : c.from - 1;
        line.replace(at, v.size(), v);
    }
    return line + "\r\n";
}

// The fields every line of region "7", voucher type "KB", period 3 and the
// run of 12 December 2026 holds.
inline std::vector<Cell> common()
{
    return {{1, 12, "7 REG03"}, {13, 14, "TR"},  {15, 16, "KB"},         {17, 18, "GL"},
            {19, 20, "7"},      {81, 82, "0"},   {85, 87, "NOK"},        {251, 258, "20261212"},
            {259, 266, "20261212"}};
}

inline QByteArray expectedLine(const QByteArray &konto, const QByteArray &koststed, const QByteArray &prosjekt,
                        const QByteArray &formaal, const QByteArray &kappost, const QByteArray &klient,
                        const QByteArray &amount, const QByteArray &tekst)
{
    std::vector<Cell> cells = common();
    cells.insert(cells.end(), {{21, 28, konto},
                               {29, 36, koststed},
                               {37, 44, prosjekt},
                               {45, 52, formaal},
                               {53, 60, kappost},
                               {61, 72, klient},
                               {90, 109, amount, true},
                               {110, 129, amount, true},
                               {201, 250, tekst}});
    return layOut(cells);
}

inline QByteArray expectedHeading()
{
    return layOut({{1, 12, "Buntnummer"},    {13, 14, "FS"},         {15, 16, "BA"},
                   {17, 18, "TT"},           {19, 20, "FK"},         {21, 28, "Konto"},
                   {29, 36, "K_sted"},       {37, 44, "Prosjekt"},   {45, 52, "Form\xE5l"},
                   {53, 60, "Kappost"},      {61, 72, "Klientnummer"}, {73, 76, "Dim6"},
                   {77, 80, "Dim7"},         {81, 82, "AK"},         {83, 84, "AS"},
                   {85, 87, "VK"},           {88, 89, "DK"},         {90, 109, "Valutabelop"},
                   {110, 129, "Belop"},      {130, 140, "Antall"},   {141, 160, "Belop2"},
                   {161, 180, "Belop3"},     {181, 200, "Belop4"},   {201, 250, "Tekst"},
                   {251, 258, "Val_dato"},   {259, 266, "Bil_dato"}, {267, 275, "Bil_nr"},
                   {276, 281, "Period"},     {282, 282, "E"},        {283, 297, "Fakturanr"},
                   {298, 305, "Forfall"},    {306, 313, "Rab_forf"}, {314, 333, "Rabatt"},
                   {334, 341, "Avt_kont"},   {342, 350, "Ordr_nr"},  {351, 377, "Kid"},
                   {378, 379, "BM"},         {380, 380, "S"},        {381, 381, "R"},
                   {382, 390, "Resk_nr"},    {391, 391, "F"},        {392, 400, "Fakt_f1"},
                   {401, 409, "Fakt_f2"},    {410, 415, "Ink_k"},    {416, 423, "Bet_mott"},
                   {424, 429, "Att_a"},      {430, 479, "Reskontro_navn"}, {480, 639, "Postadresse"},
                   {640, 689, "Stat_Provins"}, {690, 739, "Poststed"}, {740, 774, "Bankkonto"},
                   {775, 776, "Betalingsmaate"}, {777, 801, "Mva_reg_nr"}, {802, 816, "Postnummer"},
                   {817, 819, "Val"}});
}

// The file the fixture below must give, with the heading line.
inline QByteArray expectedFile()
{
    QByteArray f = expectedHeading();
    // Grünerløkka bydel (prefix GL), in ledger-account order; its withdrawal account is 1920.
    f += expectedLine("1920", "4100", "", "", "9", "", "50000", "Kontantuttak til veksel");
    f += expectedLine("1900", "4100", "77", "5", "9", "", "-50000", "Kontantuttak til veksel");
    f += expectedLine("3000", "4100", "77", "5", "", "", "-4000", "Salg av kaffe \x96 kantine \x80");
    f += expectedLine("6550", "4100", "77", "5", "110", "K-77", "12550", "Kontorrekvisita \xE6\xF8\xE5 \xC6\xD8\xC5");
    f += expectedLine("6800", "4100", "77", "5", "", "", "123456789",
                      "Lang tekst  med linjeskift og ? hake, som er lengre enn feltet p\xE5 femti tegn");
    f += expectedLine("7790", "4100", "", "", "", "", "-1235", "Kassedifferanse");
    f += expectedLine("1900", "4100", "77", "5", "", "", "-123464104", "Ut kasse Gr\xFCnerl\xF8kka bydel periode:  3");
    // Åsane (blank prefix: the plain tables); its withdrawal account is 1921, so 1920 is ordinary here.
    f += expectedLine("1920", "4200", "", "", "", "", "8000", "Veksel fra Gr\xFCnerl\xF8kka");
    f += expectedLine("1921", "4200", "", "", "", "", "-25000", "Innskudd p\xE5 konto");
    f += expectedLine("19001", "4200", "", "", "", "", "25000", "Innskudd p\xE5 konto");
    f += expectedLine("4000", "4200", "", "", "", "", "5", "\xD8re ?");
    f += expectedLine("19001", "4200", "", "", "", "", "-8005", "Ut kasse \xC5sane periode:  3");
    return f;
}

// The run of the tests: region 7, period 3 of 2026 on 12 December 2026,
// every datasett in operation marked but Arendal.
inline AgressoInput exportInput(const QString &file, bool heading = true)
{
    AgressoInput in;
    in.regionNr = QStringLiteral("7");
    in.bilagsart = QStringLiteral("KB");
    in.aar = QStringLiteral("2026");
    in.periode = 3;
    in.fil = file;
    in.heading = heading;
    in.datasett = AgressoDatasettliste();
    in.exportDate = QDate(2026, 12, 12);
    for (AgressoDatasett &d : in.datasett)
        d.mark = d.datasett != QStringLiteral("Arendal");
    return in;
}

// --- the fixture ---------------------------------------------------------------------------

class AgressoExport : public TestSupport::RegionTest {
protected:
    void SetUp() override
    {
        RegionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        // The region's second datasett has a blank prefix: the plain table names.
        ASSERT_TRUE(TestSupport::createRegionTables(QString(), &error)) << error.toStdString();
        ASSERT_TRUE(TestSupport::createRegionTables(QStringLiteral("GL"), &error)) << error.toStdString();
        ASSERT_TRUE(dir.isValid());

        addDatasett("Grünerløkka bydel", "GL", {"1900", "4100", "77", "5"}, "1920");
        addDatasett("Åsane", "", {"19001", "4200", "", ""}, "1921");
        addDatasett("Arendal", "AR", {"1900", "", "", ""}, "1920");
        addDatasett("Bergen sentrum", "BS", {"1900", "", "", ""}, "1920", true);

        addPeriod("GL", 3, true);
        addPeriod("GL", 4, false);
        addPeriod("", 3, true);

        // Added out of key order.
        post("GL", 3, 5, "6800", "4100", "77", "5", 123456789, 0,
             QStringLiteral("Lang tekst\r\nmed linjeskift og ✓ hake, som er lengre enn feltet på femti tegn Ω"));
        post("GL", 3, 1, "6550", "4100", "77", "5", 12550, 0, QStringLiteral("Kontorrekvisita æøå ÆØÅ"), "110",
             "K-77");
        post("GL", 3, 3, "3000", "4100", "77", "5", 0, 4000, QStringLiteral("Salg av kaffe – kantine €"));
        post("GL", 3, 4, "7790", "4100", "", "", 0, 1235, QStringLiteral("Kassedifferanse"));
        post("GL", 3, 2, "1920", "4100", "", "", 50000, 0, QStringLiteral("Kontantuttak til veksel"), "9");
        post("GL", 4, 1, "6550", "4100", "", "", 999, 0, QStringLiteral("neste periode"));
        post("GL", 2, 1, "6550", "4100", "", "", 888, 0, QStringLiteral("forrige periode"));
        post("", 3, 3, "4000", "4200", "", "", 5, 0, QStringLiteral("Øre 中"));
        post("", 3, 2, "1921", "4200", "", "", 0, 25000, QStringLiteral("Innskudd pa\u030A konto"));
        post("", 3, 1, "1920", "4200", "", "", 8000, 0, QStringLiteral("Veksel fra Grünerløkka"));
    }

    struct Cash {
        const char *konto, *koststed, *prosjekt, *formaal;
    };

    void addDatasett(const char *name, const char *prefix, Cash cash, const char *uttak, bool inactive = false)
    {
        Table t(tableDef(TableId::Datasett));
        t.open();
        t.rec().clear();
        t.rec().setText(DAT::DATASETT, QString::fromUtf8(name));
        t.rec().setText(DAT::DATAFILE, QString::fromUtf8(prefix));
        t.rec().setText(DAT::KASSE_HOVEDBOKKONTO, QString::fromUtf8(cash.konto));
        t.rec().setText(DAT::KASSE_KOSTSTED, QString::fromUtf8(cash.koststed));
        t.rec().setText(DAT::KASSE_PROSJEKT, QString::fromUtf8(cash.prosjekt));
        t.rec().setText(DAT::KASSE_FORMAAL, QString::fromUtf8(cash.formaal));
        t.rec().setText(DAT::KONTANTUTTAK_HOVEDBOKKONTO, QString::fromUtf8(uttak));
        t.rec().setNum(DAT::IKKE_OPERATIVT, inactive ? 1 : 0);
        t.add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        t.close();
    }

    static QString named(TableId id, const char *prefix)
    {
        return TableNames::nameFor(id, QString::fromUtf8(prefix));
    }

    void addPeriod(const char *prefix, int periode, bool locked)
    {
        ExportFixture::Rows t(TableId::Periode, named(TableId::Periode, prefix));
        Record &r = t.rec();
        r.setText(PER::AAR, QStringLiteral("2026"));
        r.setNum(PER::PERIODE, periode);
        r.setNum(PER::LOCK, locked ? 1 : 0);
        t.add();
    }

    void post(const char *prefix, int periode, int bilag, const char *konto, const char *koststed,
              const char *prosjekt, const char *formaal, qint64 debet, qint64 kredit, const QString &tekst,
              const char *kappost = "", const char *klient = "")
    {
        ExportFixture::Rows t(TableId::Kassebok, named(TableId::Kassebok, prefix));
        Record &r = t.rec();
        r.setText(K_B::AAR, QStringLiteral("2026"));
        r.setNum(K_B::PERIODE, periode);
        r.setNum(K_B::BILAGSNR, bilag);
        r.setText(K_B::HOVEDBOKKONTO, QString::fromUtf8(konto));
        r.setText(K_B::KOSTSTED, QString::fromUtf8(koststed));
        r.setText(K_B::PROSJEKT, QString::fromUtf8(prosjekt));
        r.setText(K_B::FORMAAL, QString::fromUtf8(formaal));
        r.setText(K_B::KAPPOST, QString::fromUtf8(kappost));
        r.setText(K_B::KLIENTNUMMER, QString::fromUtf8(klient));
        r.setText(K_B::TEKST, tekst);
        r.setMoney(K_B::DEBET, Money::fromOre(debet));
        r.setMoney(K_B::KREDIT, Money::fromOre(kredit));
        t.add();
    }

    // Runs code on the period row of 2026 and a period (false when the row is
    // missing); the row is written back when the code answers true.
    template <class F> bool onPeriod(const char *prefix, int periode, F &&code)
    {
        Table t(tableDef(TableId::Periode));
        const QString name = named(TableId::Periode, prefix);
        t.setNameSource(&name);
        t.open();
        t.rec().clear();
        t.rec().setText(PER::AAR, QStringLiteral("2026"));
        t.rec().setNum(PER::PERIODE, periode);
        t.get(PER::PERIODE_KEY);
        const bool found = !err();
        if (found && code(t.rec())) {
            t.put();
            EXPECT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
        t.close();
        ThreadContext::current().clearError();
        return found;
    }

    // The export date of a period row; -1 for a row that is missing.
    qint32 exported(const char *prefix, int periode)
    {
        qint32 day = -1;
        onPeriod(prefix, periode, [&](Record &r) {
            day = qint32(r.num(PER::EKSPORTERT));
            return false;
        });
        return day;
    }

    void setLock(const char *prefix, int periode, int lock)
    {
        ASSERT_TRUE(onPeriod(prefix, periode, [&](Record &r) { return r.setNum(PER::LOCK, lock); }));
    }

    AgressoInput input(bool heading = true) const { return exportInput(file(), heading); }

    // The batch file, in the test's directory unless a test puts it elsewhere.
    QString file() const { return (fileDirectory.isEmpty() ? dir.path() : fileDirectory) + QStringLiteral("/7 REG03.d"); }
    QByteArray written() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static qint32 exportDay() { return DayDate::fromDate(QDate(2026, 12, 12)); }

    QTemporaryDir dir;
    QString fileDirectory;
};

}
