// The ERP batch file: a region with two datasett exported and compared byte
// for byte with lines laid out here from the record's column table, on
// SQLite and PostgreSQL; the questions, skips and failures of a run.
#include "exportregion.h"
#include "exports/agresso.h"
#include "platform/daydate.h"
#include "platform/windows1252.h"
#include "support/regiondb.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

namespace {

// --- the expected file, laid out from the column table ------------------------

// One field of an expected line: its first and last column, its value as
// Windows-1252 bytes, and whether it is an amount (right-aligned).
struct Cell {
    int from;
    int to;
    QByteArray value;
    bool right = false;
};

QByteArray layOut(const std::vector<Cell> &cells)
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
std::vector<Cell> common()
{
    return {{1, 12, "7 REG03"}, {13, 14, "TR"},  {15, 16, "KB"},         {17, 18, "GL"},
            {19, 20, "7"},      {81, 82, "0"},   {85, 87, "NOK"},        {251, 258, "20261212"},
            {259, 266, "20261212"}};
}

QByteArray expectedLine(const QByteArray &konto, const QByteArray &koststed, const QByteArray &prosjekt,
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

QByteArray expectedHeading()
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
QByteArray expectedFile()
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

    AgressoInput input(bool heading = true)
    {
        AgressoInput in;
        in.regionNr = QStringLiteral("7");
        in.bilagsart = QStringLiteral("KB");
        in.aar = QStringLiteral("2026");
        in.periode = 3;
        in.fil = file();
        in.heading = heading;
        in.datasett = AgressoDatasettliste();
        in.exportDate = QDate(2026, 12, 12);
        for (AgressoDatasett &d : in.datasett)
            d.mark = d.datasett != QStringLiteral("Arendal");
        return in;
    }

    QString file() const { return dir.filePath(QStringLiteral("7 REG03.d")); }
    QByteArray written() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static qint32 exportDay() { return DayDate::fromDate(QDate(2026, 12, 12)); }

    QTemporaryDir dir;
};

// Splits a file into its lines of 819 bytes, checking each one's width and end.
QList<QByteArray> linesOf(const QByteArray &file)
{
    QList<QByteArray> lines;
    EXPECT_EQ(file.size() % 821, 0) << "every line is 819 bytes and CR LF";
    for (qsizetype at = 0; at + 821 <= file.size(); at += 821) {
        EXPECT_EQ(file.mid(at + 819, 2), QByteArray("\r\n")) << "line " << lines.size() + 1;
        EXPECT_EQ(file.mid(at, 819).indexOf('\r'), -1);
        EXPECT_EQ(file.mid(at, 819).indexOf('\n'), -1);
        lines << file.mid(at, 819);
    }
    return lines;
}

qint64 amountOf(const QByteArray &line, int from) { return line.mid(from - 1, 20).trimmed().toLongLong(); }

TEST_P(AgressoExport, TwoDatasettByteForByte)
{
    const QString warning =
        QStringLiteral("2 tegn finnes ikke i tegnsettet Windows-1252 og er skrevet som \"?\" i eksportfila.");
    region->dialogs().expectMessage(warning);
    QStringList progress;
    const AgressoResult r = EksporterAgresso(input(), [&](const QString &m1, const QString &) {
        if (progress.isEmpty() || progress.last() != m1)
            progress << m1;
        return true;
    });

    ASSERT_EQ(r.outcome, AgressoResult::Outcome::Completed);
    EXPECT_EQ(r.melding1, QStringLiteral("Ferdig!  2 datasett skrevet"));
    EXPECT_EQ(r.melding2, QStringLiteral(" 10 bilag skrevet"));
    EXPECT_EQ(r.replacedCharacters, 2);
    // each datasett's name once it is written: the first one's vouchers go
    // by before any name
    EXPECT_EQ(progress, (QStringList{QString(), QStringLiteral("Eksporterer datasett: Grünerløkka bydel"),
                                     QStringLiteral("Eksporterer datasett: Åsane")}));

    const QByteArray actual = written();
    const QByteArray expected = expectedFile();
    const QList<QByteArray> got = linesOf(actual);
    const QList<QByteArray> want = linesOf(expected);
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        for (int c = 0; c < 819; ++c)
            if (got[i][c] != want[i][c]) {
                ADD_FAILURE() << "line " << i + 1 << " column " << c + 1 << ":\n got  [" << got[i].toStdString()
                              << "]\n want [" << want[i].toStdString() << "]";
                break;
            }
    EXPECT_EQ(actual, expected);

    // The heading's payment-method column shows the first two letters.
    EXPECT_EQ(got[0].mid(774, 2), QByteArray("Be"));
    // Each datasett's lines sum to zero; the amount stands twice.
    qint64 sum = 0;
    for (int i = 1; i < got.size(); ++i) {
        EXPECT_EQ(amountOf(got[i], 90), amountOf(got[i], 110)) << "line " << i + 1;
        sum += amountOf(got[i], 90);
        if (got[i].mid(200, 9) == "Ut kasse ") {
            EXPECT_EQ(sum, 0) << "datasett ending at line " << i + 1;
            sum = 0;
        }
    }

    EXPECT_EQ(exported("GL", 3), exportDay());
    EXPECT_EQ(exported("", 3), exportDay());
    EXPECT_EQ(exported("GL", 4), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("7 REG03.d")})
        << "no temporary file left";
}

TEST_P(AgressoExport, TheListHoldsTheDatasettInOperationByName)
{
    const std::vector<AgressoDatasett> list = AgressoDatasettliste();
    QStringList names;
    for (const AgressoDatasett &d : list)
        names << d.datasett;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Arendal"), QStringLiteral("Grünerløkka bydel"),
                                  QStringLiteral("Åsane")}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].datafile, QStringLiteral("GL"));
    EXPECT_EQ(list[1].kasseProsjekt, QStringLiteral("77"));
    EXPECT_EQ(list[1].kontantuttakHovedbokkonto, QStringLiteral("1920"));
    EXPECT_TRUE(list[0].mark && list[1].mark && list[2].mark);
}

TEST_P(AgressoExport, QuestionsOnPeriodsThatAreNotClosedOrNotThere)
{
    setLock("GL", 3, 0);
    const QString unclosed = QStringLiteral(
        "Datasett: Grünerløkka bydel|Periode 2026- 3, er IKKE avsluttet!|Avslutt perioden og forsøk igjen.|"
        "Ønsker du å fortsette?");

    // "&Nei" ends the run before the file is touched.
    region->dialogs().expectMessage(unclosed, QStringLiteral("&Nei"), QStringLiteral("Advarsel!"));
    AgressoResult r = EksporterAgresso(input());
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Stopped);
    EXPECT_EQ(r.melding1, QStringLiteral("Eksporten er avbrutt!"));
    EXPECT_EQ(r.melding2, QString());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(region->dialogs().shown().back().defaultButton, 1);
    EXPECT_EQ(region->dialogs().shown().back().buttons, QStringLiteral("&Nei|&Ja"));

    // "&Ja" exports the open period like a closed one; a period that is not
    // there, confirmed too, is passed over without a word.
    Table t(tableDef(TableId::Periode));
    const QString plain = named(TableId::Periode, "");
    t.setNameSource(&plain);
    t.open();
    t.set(PER::PERIODE_KEY, false);
    t.next();
    ASSERT_EQ(err(), 0);
    t.remove();
    ASSERT_EQ(err(), 0);
    t.close();
    region->dialogs().expectMessage(unclosed, QStringLiteral("&Ja"));
    region->dialogs().expectMessage(
        QStringLiteral("Datasett: Åsane|Periode 2026- 3, er IKKE Registrert!|Ønsker du å fortsette?"),
        QStringLiteral("&Ja"));
    region->dialogs().expectMessageContaining(QStringLiteral("1 tegn finnes ikke"));
    r = EksporterAgresso(input(false));
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Completed);
    EXPECT_EQ(r.melding1, QStringLiteral("Ferdig!  1 datasett skrevet"));
    EXPECT_EQ(r.melding2, QStringLiteral("  6 bilag skrevet"));
    EXPECT_EQ(written(), expectedFile().mid(821, 7 * 821));
    EXPECT_EQ(exported("GL", 3), exportDay());
}

TEST_P(AgressoExport, RunsEndedBeforeTheFileIsTouched)
{
    // No file name: nothing is checked or asked.
    setLock("GL", 3, 0);
    AgressoInput in = input();
    in.fil = QStringLiteral("   ");
    region->dialogs().expectMessage(QStringLiteral("Det må angis en eksportfile!"));
    AgressoResult r = EksporterAgresso(in);
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::NoFile);
    EXPECT_FALSE(r.messagesChanged);
    setLock("GL", 3, 1);

    // A marked datasett whose period table is missing stops the check.
    in = input();
    in.datasett[0].mark = true;   // Arendal: no tables
    region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne: AR_Periode Feil: "));
    r = EksporterAgresso(in);
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Stopped);
    EXPECT_FALSE(QFile::exists(file()));

    // An existing file is kept when the user declines.
    {
        QFile old(file());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("gammel");
    }
    region->dialogs().expectMessage(
        QStringLiteral("Fila: ") + file() + QStringLiteral(" finnes fra før!|Ønsker du å overskrive denne?"),
        QStringLiteral("&Nei"), QStringLiteral("Advarsel!"));
    r = EksporterAgresso(input());
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Stopped);
    EXPECT_EQ(written(), QByteArray("gammel"));
    EXPECT_EQ(exported("GL", 3), 0);

    // The file cannot be made: its directory is missing.
    in = input();
    in.fil = dir.filePath(QStringLiteral("mangler/7 REG03.d"));
    region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke åpne eksportfila! Feil: "));
    r = EksporterAgresso(in);
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::OpenFailed);
    EXPECT_FALSE(r.messagesChanged);
    EXPECT_EQ(exported("GL", 3), 0);
}

TEST_P(AgressoExport, AnUnsavedReservationKeepsItsDatasettOut)
{
    post("GL", 3, 6, "", "", "", "", 0, 0, QString());
    region->dialogs().expectMessage(QStringLiteral(
        "Datasett: Grünerløkka bydel|Periode 2026- 3 har et bilag som ikke er lagret (bilagsnummer 6)!|"
        "Datasettet er ikke eksportert."));
    region->dialogs().expectMessageContaining(QStringLiteral("1 tegn finnes ikke"));
    const AgressoResult r = EksporterAgresso(input());
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Completed);
    EXPECT_EQ(r.melding1, QStringLiteral("Ferdig!  1 datasett skrevet"));
    const QByteArray all = expectedFile();
    EXPECT_EQ(written(), all.left(821) + all.mid(8 * 821));
    EXPECT_EQ(exported("GL", 3), 0);
    EXPECT_EQ(exported("", 3), exportDay());
}

TEST_P(AgressoExport, APeriodWithoutPostingsGivesAZeroCashLine)
{
    QString error;
    ASSERT_TRUE(TestSupport::createRegionTables(QStringLiteral("AR"), &error)) << error.toStdString();
    addPeriod("AR", 3, true);
    AgressoInput in = input(false);
    for (AgressoDatasett &d : in.datasett)
        d.mark = d.datasett == QStringLiteral("Arendal");
    const AgressoResult r = EksporterAgresso(in);
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Completed);
    EXPECT_EQ(r.melding2, QStringLiteral("  0 bilag skrevet"));
    std::vector<Cell> cells = common();
    cells.insert(cells.end(), {{21, 28, "1900"}, {90, 109, "0", true}, {110, 129, "0", true},
                               {201, 250, "Ut kasse Arendal periode:  3"}});
    EXPECT_EQ(written(), layOut(cells));
    EXPECT_EQ(exported("AR", 3), exportDay());
}

// A write that fails part-way (the process may not write past a small file
// size) or a run cancelled from the progress leaves no file and no stamp.
TEST_P(AgressoExport, AFailedOrCancelledRunLeavesNothingBehind)
{
    {
        QFile old(file());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("gammel");
    }
    const QString overwrite =
        QStringLiteral("Fila: ") + file() + QStringLiteral(" finnes fra før!|Ønsker du å overskrive denne?");

    region->dialogs().expectMessage(overwrite, QStringLiteral("&Ja"));
    region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke skrive eksportfila! Feil: "));
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 3 * 821;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Enough lines to pass the file's write buffer.
    AgressoInput in = input();
    in.datasett.insert(in.datasett.end(), 30, in.datasett[2]);
    const AgressoResult r = EksporterAgresso(in);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    region->dialogs().reset();

    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Failed);
    EXPECT_EQ(r.melding1, QStringLiteral("Eksporten er avbrutt!"));
    EXPECT_EQ(written(), QByteArray("gammel"));
    EXPECT_EQ(exported("GL", 3), 0);
    EXPECT_EQ(exported("", 3), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";

    region->dialogs().expectMessage(overwrite, QStringLiteral("&Ja"));
    int calls = 0;
    const AgressoResult cancelled = EksporterAgresso(input(), [&](const QString &, const QString &) {
        return ++calls < 4;
    });
    EXPECT_EQ(cancelled.outcome, AgressoResult::Outcome::Stopped);
    EXPECT_EQ(written(), QByteArray("gammel"));
    EXPECT_EQ(exported("GL", 3), 0);

    // The second datasett's period cannot be stamped: the first one's stamp
    // goes back with it, and the file stays as it was.
    QString error;
    ASSERT_TRUE(region->database().failWrites(named(TableId::Periode, ""), QStringLiteral("UPDATE"),
                                              QStringLiteral("OLD.\"PERIODE\" = 3"), &error))
        << error.toStdString();
    region->dialogs().expectMessage(overwrite, QStringLiteral("&Ja"));
    region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke sette eksportdato i Periode! Feil: "));
    const AgressoResult unstamped = EksporterAgresso(input());
    EXPECT_EQ(unstamped.outcome, AgressoResult::Outcome::Failed);
    EXPECT_EQ(written(), QByteArray("gammel"));
    EXPECT_EQ(exported("GL", 3), 0);
    EXPECT_EQ(exported("", 3), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Databases, AgressoExport,
                         ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });

TEST(AgressoFileName, RegionNumberAndPeriodInTheName)
{
    EXPECT_EQ(Agresso::proposedFileName(QStringLiteral("/arkiv/region  "), QStringLiteral("01"), 3),
              QStringLiteral("/arkiv/region/01REG03.d"));
    EXPECT_EQ(Agresso::proposedFileName(QStringLiteral("/arkiv"), QStringLiteral("5"), 12),
              QStringLiteral("/arkiv/5 REG12.d"));
}

TEST(Windows1252, OneBytePerCharacterAndAQuestionMarkForTheRest)
{
    struct Case {
        QString text;
        qsizetype max;
        QByteArray bytes;
        int replaced;
    };
    const Case cases[] = {
        {QStringLiteral("æøåÆØÅ ÿ"), -1, "\xE6\xF8\xE5\xC6\xD8\xC5 \xFF", 0},
        {QStringLiteral("€ – — ‰ Ÿ"), -1, "\x80 \x96 \x97 \x89 \x9F", 0},
        // A character beyond the basic plane counts once; C1 controls are not characters of the page.
        {QStringLiteral("a😀b\u0081c"), -1, "a?b?c", 2},
        // Only the characters within the limit are written and counted.
        {QStringLiteral("ab✓Ω"), 3, "ab?", 1},
    };
    for (const Case &c : cases) {
        int replaced = 0;
        EXPECT_EQ(Windows1252::encode(c.text, c.max, &replaced), c.bytes) << c.text.toStdString();
        EXPECT_EQ(replaced, c.replaced) << c.text.toStdString();
    }
}
}
