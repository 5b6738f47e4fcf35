// The ERP batch file: a region with two datasett exported and compared byte
// for byte with lines laid out here from the record's column table, on
// SQLite and PostgreSQL; the questions, skips and failures of a run.
#include "agressofixture.h"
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
using namespace AgressoTest;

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

// Every marked datasett passed over, each for a reason of its own (a
// voucher number not saved, a period not registered), with the heading
// asked for: no file is made, the earlier file of that name stays byte for
// byte with nothing hidden left beside it, nothing is stamped, and the
// message lines name each datasett and why.
TEST_P(AgressoExport, AnExportThatWritesNoDatasettLeavesTheEarlierFileAndSaysWhy)
{
    post("GL", 3, 6, "", "", "", "", 0, 0, QString());
    QString error;
    ASSERT_TRUE(region->database().exec(QStringLiteral("DELETE FROM \"%1\"").arg(named(TableId::Periode, "")), &error))
        << error.toStdString();
    const QByteArray earlier("gammel eksport\r\n");
    {
        QFile old(file());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    region->dialogs().expectMessage(
        QStringLiteral("Datasett: Åsane|Periode 2026- 3, er IKKE Registrert!|Ønsker du å fortsette?"),
        QStringLiteral("&Ja"));
    region->dialogs().expectMessage(
        QStringLiteral("Fila: ") + file() + QStringLiteral(" finnes fra før!|Ønsker du å overskrive denne?"),
        QStringLiteral("&Ja"));
    region->dialogs().expectMessage(QStringLiteral(
        "Datasett: Grünerløkka bydel|Periode 2026- 3 har et bilag som ikke er lagret (bilagsnummer 6)!|"
        "Datasettet er ikke eksportert."));
    const AgressoResult r = EksporterAgresso(input(true));
    EXPECT_EQ(r.outcome, AgressoResult::Outcome::NothingWritten);
    EXPECT_EQ(r.datasettWritten, 0);
    EXPECT_TRUE(r.messagesChanged);
    EXPECT_EQ(r.melding1, QStringLiteral("Ingen datasett skrevet! Eksportfila er ikke laget."));
    EXPECT_EQ(r.melding2, QStringLiteral("Ikke eksportert: Grünerløkka bydel (bilagsnummer 6 er ikke lagret), "
                                         "Åsane (perioden er ikke registrert)"));
    EXPECT_EQ(written(), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("7 REG03.d")});
    EXPECT_EQ(exported("GL", 3), 0);

    // Nothing marked: no file either, and the line says so.
    QFile::remove(file());
    AgressoInput none = input();
    for (AgressoDatasett &d : none.datasett)
        d.mark = false;
    const AgressoResult r2 = EksporterAgresso(none);
    EXPECT_EQ(r2.outcome, AgressoResult::Outcome::NothingWritten);
    EXPECT_EQ(r2.melding2, QStringLiteral("Ingen datasett er merket."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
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
    std::vector<AgressoTest::Cell> cells = common();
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
    region->dialogs().expectMessageContaining(QStringLiteral("Kan ikke skrive eksportfila ") + file()
                                              + QStringLiteral("! Feil: "));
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
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join(u'\n').toStdString();
    EXPECT_EQ(region->dialogs().pending(), 0);
    region->dialogs().reset();

    EXPECT_EQ(r.outcome, AgressoResult::Outcome::Failed);
    EXPECT_EQ(r.melding1, QStringLiteral("Eksporten er avbrutt!"));
    EXPECT_EQ(written(), QByteArray("gammel"));
    EXPECT_EQ(exported("GL", 3), 0);
    EXPECT_EQ(exported("", 3), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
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
