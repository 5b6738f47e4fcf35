// The closing of a period, step by step and as a whole, on SQLite and
// PostgreSQL; after every closing the period's sums are checked.
#include "dirregion.h"
#include "closingfixture.h"
#include "periods/periodclosing.h"
#include "periods/periodprocs.h"
#include "app/globals.h"
#include "app/shellfiles.h"
#include "app/windowdatasett.h"
#include "platform/report/screens.h"
#include "support/fulldisk.h"
#include "support/printstandin.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "data/tablenames.h"
#include "platform/table/unfitvalues.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using TestSupport::FullDisk;
Money kr(qint64 ore) { return Money::fromOre(ore); }
const QString Aar = QStringLiteral("2016");
const QString Bekreft = QStringLiteral("Skal periode 2016-Mars avsluttes?|- Saldo testes mot telleliste|- Rapport for "
                                       "periodesammendrag lagres i arkiv|- Rapport vises/skrives ut");
const QString Lagret = QStringLiteral("Rapport for periodeavslutning er lagret!");

class PeriodClosingTest : public ClosingRegionTest {
protected:
    void SetUp() override
    {
        ClosingRegionTest::SetUp();   // Rapport.zrb goes in its directory
        if (IsSkipped() || HasFatalFailure())
            return;
        addPeriod(3, QStringLiteral("Mars"), kr(100000));
        shell.started.clear();
        glo().PRINTERDEVICE = QStringLiteral("Rapportskriver");
        reports.clear();
        countListRequests.clear();
        entryForms = 0;
        writeReport = saveEntry = true;
        counted.reset();
        ClosingCalls::resetToDefaults();
        ClosingCalls::setReportRun([this](const QString &pdf) {
            reports << rec(TableId::Rapport).text(RAP::RAPPORTNAVN).trimmed()
                    + QStringLiteral(" %1-%2 preview %3").arg(glo().AAR).arg(glo().PERIODE).arg(glo().FORHANDSVISNING);
            return writeReport && ClosingFixture::writeSummaryPdf(pdf);
        });
        ClosingCalls::setEntryForm([this] {
            ThreadContext::current().request = 0;
            ++entryForms;
            if (!saveEntry)
                return int(ThreadContext::RequestCancelled);
            formPosting = tbl(TableId::Kassebok).rec();
            tbl(TableId::Kassebok).put();   // the reserved row filled in
            EXPECT_EQ(err(), 0);
            return int(ThreadContext::RequestCompleted);
        });
        ClosingCalls::setCountListForm([this] {
            ThreadContext &ctx = ThreadContext::current();
            countListRequests << ctx.request;
            ctx.request = 0;
            if (!counted)
                return int(ThreadContext::RequestCancelled);
            Table &t = tbl(TableId::Telleliste);
            const bool insert = countListRequests.last() == 1;
            t.rec().setMoney(TEL::SUM_TELLELISTE, *counted);
            insert ? t.add() : t.put();
            EXPECT_EQ(err(), 0);
            return int(ThreadContext::RequestCompleted);
        });
    }
    void TearDown() override
    {
        ClosingCalls::resetToDefaults();
        DirRegionTest::TearDown();
    }

    void addPeriod(int periode, const QString &tekst, Money inng, const QString &aar = Aar)
    {
        Table &t = tbl(TableId::Periode);
        t.rec().clear();
        t.rec().setText(PER::AAR, aar);
        t.rec().setNum(PER::PERIODE, periode);
        t.rec().setText(PER::TEKST, tekst);
        t.rec().setMoney(PER::INNG_SALDO, inng);
        t.add();
        ASSERT_EQ(err(), 0);
    }
    // A posting of period 3: account group, debit/credit, cash debit/credit.
    void post(int bilag, const QString &konto, qint64 debet, qint64 kredit, int periode = 3, const QString &koststed = QString(),
              const QString &prosjekt = QString(), const QString &formaal = QString())
    {
        Table &t = tbl(TableId::Kassebok);
        t.rec().clear();
        t.rec().setText(K_B::AAR, Aar);
        t.rec().setNum(K_B::PERIODE, periode);
        t.rec().setNum(K_B::BILAGSNR, bilag);
        t.rec().setText(K_B::HOVEDBOKKONTO, konto);
        t.rec().setText(K_B::KOSTSTED, koststed);
        t.rec().setText(K_B::PROSJEKT, prosjekt);
        t.rec().setText(K_B::FORMAAL, formaal);
        t.rec().setMoney(K_B::DEBET, kr(debet));
        t.rec().setMoney(K_B::KREDIT, kr(kredit));
        t.rec().setMoney(K_B::KREDIT_KASSE, kr(debet));   // an expense is paid from the cash
        t.rec().setMoney(K_B::DEBET_KASSE, kr(kredit));
        t.rec().setText(K_B::TEKST, QStringLiteral("bilag %1").arg(bilag));
        t.add();
        ASSERT_EQ(err(), 0);
    }
    void countList(qint64 sum, int periode = 3)
    {
        Table &t = tbl(TableId::Telleliste);
        t.rec().clear();
        t.rec().setText(TEL::AAR, Aar);
        t.rec().setNum(TEL::PERIODE, periode);
        t.rec().setMoney(TEL::SUM_TELLELISTE, kr(sum));
        t.add();
        ASSERT_EQ(err(), 0);
    }
    // Puts the list's period row in the Periode buffer, as the cash-book
    // list has it, and runs the chain.
    int close(int periode = 3, const QString &aar = Aar)
    {
        Table &t = tbl(TableId::Periode);
        t.rec().clear();
        t.rec().setText(PER::AAR, aar);
        t.rec().setNum(PER::PERIODE, periode);
        t.get(PER::PERIODE_KEY);
        EXPECT_EQ(err(), 0);
        return AvsluttPeriode(aar, periode);
    }
    Record period(const QString &aar, int periode)
    {
        Table &t = tbl(TableId::Periode);
        t.rec().clear();
        t.rec().setText(PER::AAR, aar);
        t.rec().setNum(PER::PERIODE, periode);
        t.get(PER::PERIODE_KEY);
        if (err())
            return Record();
        t.loadBlob(PER::PERIODERAPPORT);
        return t.rec();
    }
    bool periodExists(const QString &aar, int periode) { return !period(aar, periode).isNull(); }

    struct PeriodRows {
        int postings = 0, locked = 0, summaries = 0;
        Money debet, kredit, samDebet, samKredit, kasse;
        QStringList groups;
    };
    PeriodRows rows(int periode = 3)
    {
        PeriodRows out;
        Table &k = tbl(TableId::Kassebok);
        k.set(K_B::KASSEBOK_KEY1, false);
        for (k.next(); !err(); k.next()) {
            if (k.rec().num(K_B::PERIODE) != periode)
                continue;
            ++out.postings;
            out.locked += k.rec().num(K_B::LOCK) == 1;
            out.debet += k.rec().money(K_B::DEBET);
            out.kredit += k.rec().money(K_B::KREDIT);
            out.kasse += k.rec().money(K_B::DEBET_KASSE) - k.rec().money(K_B::KREDIT_KASSE);
        }
        Table &s = tbl(TableId::Sammendrag);
        s.set(SAM::SAMMENDRAG_KEY1, false);
        for (s.next(); !err(); s.next()) {
            if (s.rec().num(SAM::PERIODE) != periode)
                continue;
            ++out.summaries;
            out.samDebet += s.rec().money(SAM::DEBET);
            out.samKredit += s.rec().money(SAM::KREDIT);
            out.groups << s.rec().text(SAM::HOVEDBOKKONTO).trimmed() + u'/' + s.rec().text(SAM::KOSTSTED).trimmed() + u' '
                    + s.rec().money(SAM::DEBET).format(false) + u' ' + s.rec().money(SAM::KREDIT).format(false);
        }
        return out;
    }
    // What holds after every closing of period 3: every posting locked, the
    // summary rows sum to the postings, the period locked with its closing
    // balance, and the next period open with that balance coming in.
    void expectClosed(const QString &nextAar = Aar, int nextPeriode = 4, int periode = 3, const QString &aar = Aar)
    {
        const PeriodRows r = rows(periode);
        EXPECT_EQ(r.locked, r.postings);
        EXPECT_EQ(r.samDebet, r.debet);
        EXPECT_EQ(r.samKredit, r.kredit);
        const Record p = period(aar, periode);
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.num(PER::LOCK), 1);
        EXPECT_EQ(p.num(PER::EKSPORTERT), 0);
        EXPECT_EQ(p.money(PER::UTG_SALDO), p.money(PER::INNG_SALDO) + r.kasse);
        const Record n = period(nextAar, nextPeriode);
        ASSERT_FALSE(n.isNull()) << "next period added";
        EXPECT_EQ(n.money(PER::INNG_SALDO), p.money(PER::UTG_SALDO));
        EXPECT_EQ(n.num(PER::LOCK), 0);
    }
    void expectScriptDone() { EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join(u'\n').toStdString(); }
    QString pdfName(int periode = 3, const QString &aar = Aar)
    {
        return dir.filePath(QStringLiteral("arkiv/Periodesammendrag-Testkasse-%1-%2.pdf").arg(aar).arg(periode, 2));
    }

    TestSupport::RecordingShell shell;
    ShellScope shellScope{shell};
    QStringList reports;
    bool writeReport = true;
    bool saveEntry = true;
    std::optional<Money> counted;
    QList<int> countListRequests;
    int entryForms = 0;
    Record formPosting;
    TestSupport::PrintStandIn printing;

    // The archived PDFs sent to the print queue: "queue file" each.
    QStringList printed() const
    {
        QStringList out;
        static const QRegularExpression job(QStringLiteral("^queue=(\\S*) .* file=(.*)$"));
        for (const QString &line : printing.jobs()) {
            const QRegularExpressionMatch m = job.match(line);
            out << (m.hasMatch() ? m.captured(1) + u' ' + m.captured(2) : line);
        }
        return out;
    }
    QString printedAs(const QString &pdf) const { return QStringLiteral("Rapportskriver ") + pdf; }
};

TEST_P(PeriodClosingTest, CountsEqual_ClosesWithSummaryPdfAndNextPeriod)
{
    // 1 000,00 in; two postings of one group (codes differing in case are
    // one group) and one of another; a receipt into the cash.
    post(1, QStringLiteral("6500"), 12345, 0, 3, QStringLiteral("abc"));
    post(2, QStringLiteral("6500"), 55, 0, 3, QStringLiteral("ABC"));
    post(3, QStringLiteral("3000"), 0, 20000);
    post(4, QStringLiteral("6500"), 999, 0, 4);   // another period: untouched
    countList(100000 - 12345 - 55 + 20000);
    region->dialogs().expectMessage(Bekreft, 1, QStringLiteral("Advarsel!")).expectMessage(Lagret);

    EXPECT_EQ(close(), 0);
    expectScriptDone();
    EXPECT_TRUE(countListRequests.isEmpty()) << "no form when the counts agree";
    EXPECT_EQ(reports, QStringList{QStringLiteral("RAPPORT01 2016-3 preview 0")});
    EXPECT_EQ(glo().FORHANDSVISNING, 1) << "the preview setting is given back";
    EXPECT_EQ(printed(), QStringList{printedAs(pdfName())}) << "sent to the report printer";
    expectClosed();
    const PeriodRows r = rows();
    EXPECT_EQ(r.groups, (QStringList{QStringLiteral("3000/ 0,00 200,00"), QStringLiteral("6500/abc 124,00 0,00")}));
    const Record p = period(Aar, 3);
    EXPECT_EQ(p.money(PER::UTG_SALDO), kr(107600));
    EXPECT_EQ(p.money(PER::BEH_SALDO), kr(107600 + 12400)) << "closing balance plus the cash payments";
    QFile f(pdfName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pdfName().toStdString();
    EXPECT_EQ(p.blob(PER::PERIODERAPPORT), f.readAll()) << "the stored PDF is the file on disk";
    EXPECT_EQ(p.text(PER::FILNAVN_PERIODERAPPORT), QStringLiteral("/Periodesammendrag-Testkasse-2016- 3.pdf"))
        << "the name without this station's archive directory";
    EXPECT_EQ(period(Aar, 4).text(PER::TEKST).trimmed(), QStringLiteral("April"));
    EXPECT_EQ(rows(4).locked, 0);
    // The count list is locked.
    Table &tel = tbl(TableId::Telleliste);
    tel.rec().clear();
    tel.rec().setText(TEL::AAR, Aar);
    tel.rec().setNum(TEL::PERIODE, 3);
    tel.get(TEL::TELLELISTE_KEY);
    EXPECT_EQ(tel.rec().num(TEL::LOCK), 1);
}

TEST_P(PeriodClosingTest, StopsBeforeWritingOnNoCancelAndBadPeriodCount)
{
    post(1, QStringLiteral("6500"), 100, 0);
    struct Case {
        const char *name;
        QString antPerioder;
        std::function<void()> script;
    };
    const QList<Case> cases = {
        {"confirmation answered Nei", QStringLiteral("12"), [&] { region->dialogs().expectMessage(Bekreft, 2); }},
        {"count-list form cancelled", QStringLiteral("12"),
         [&] { counted.reset(); region->dialogs().expectMessage(Bekreft, 1); }},
        {"difference question answered Nei", QStringLiteral("12"),
         [&] {
             counted = kr(100000);
             region->dialogs()
                 .expectMessage(Bekreft, 1)
                 .expectMessage(QStringLiteral("Tellelisten stemmer ikke med saldo!|Differensen er kr.      -1,00"
                                               "|Skal beløpet inntektsføres direkte?"),
                                2, QStringLiteral("Advarsel!"));
         }},
        {"entry form cancelled", QStringLiteral("12"),
         [&] {
             counted = kr(100000 - 100 - 50);
             saveEntry = false;
             region->dialogs().expectMessage(Bekreft, 1).expectMessageContaining(QStringLiteral("Differensen er kr.       0,50|Skal beløpet utgiftføres"), 1);
         }},
        {"period count 0", QStringLiteral("0"), [&] { region->dialogs().expectMessageContaining(QStringLiteral("antall perioder")); }},
        {"period count 53", QStringLiteral("53"), [&] { region->dialogs().expectMessageContaining(QStringLiteral("antall perioder")); }},
        {"period above the count", QStringLiteral("2"), [&] { region->dialogs().expectMessageContaining(QStringLiteral("antall perioder")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        region->dialogs().reset();
        saveEntry = true;
        rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, c.antPerioder);
        c.script();
        close();
        expectScriptDone();
        const PeriodRows r = rows();
        EXPECT_EQ(r.postings, 1) << "no posting left behind, not even a reserved one";
        EXPECT_EQ(r.locked, 0);
        EXPECT_EQ(r.summaries, 0);
        EXPECT_EQ(period(Aar, 3).num(PER::LOCK), 0);
        EXPECT_FALSE(periodExists(Aar, 4));
        EXPECT_TRUE(reports.isEmpty());
    }
}

TEST_P(PeriodClosingTest, DifferencePostings)
{
    // The book: 1 000,00 in, 10,00 paid out = 990,00.
    struct Case {
        qint64 counted;
        const char *amount;
        const char *question;
        const char *konto;
        qint64 debet, kredit;   // of the difference posting
        const char *tekst;
    };
    const Case cases[] = {
        {98999, "      0,01", "|Skal beløpet utgiftføres direkte?", "7790", 1, 0,
         "Utgiftsføring av differanse mellom telleliste og saldo"},
        {97000, "     20,00", "|Skal beløpet utgiftføres direkte?", "7790", 2000, 0,
         "Utgiftsføring av differanse mellom telleliste og saldo"},
        {96999, "     20,01", "|Skal beløpet balanseføres, og søkes om avskrivning til direktoratet?", "1579", 2001, 0,
         "Balanseføring av differanse mellom telleliste og saldo"},
        {99001, "     -0,01", "|Skal beløpet inntektsføres direkte?", "7790", 0, 1,
         "Utgiftsføring av differanse mellom telleliste og saldo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        TearDown();
        SetUp();
        post(1, QStringLiteral("6500"), 1000, 0);
        counted = kr(c.counted);   // the count list is made in the form
        region->dialogs()
            .expectMessage(Bekreft, 1)
            .expectMessage(QStringLiteral("Tellelisten stemmer ikke med saldo!|Differensen er kr. ") + QString::fromUtf8(c.amount)
                               + QString::fromUtf8(c.question),
                           1, QStringLiteral("Advarsel!"))
            .expectMessage(Lagret);
        EXPECT_EQ(close(), 0);
        expectScriptDone();
        EXPECT_EQ(countListRequests, QList<int>{1}) << "a new count list for the period";
        ASSERT_EQ(entryForms, 1);
        EXPECT_EQ(formPosting.text(K_B::HOVEDBOKKONTO).trimmed(), QString::fromUtf8(c.konto));
        EXPECT_EQ(formPosting.money(K_B::DEBET), kr(c.debet));
        EXPECT_EQ(formPosting.money(K_B::KREDIT), kr(c.kredit));
        EXPECT_EQ(formPosting.money(K_B::KREDIT_KASSE), kr(c.debet));
        EXPECT_EQ(formPosting.money(K_B::DEBET_KASSE), kr(c.kredit));
        EXPECT_EQ(formPosting.text(K_B::KASSE_HOVEDBOKKONTO).trimmed(), QStringLiteral("1900"));
        EXPECT_EQ(formPosting.text(K_B::TEKST).trimmed(), QString::fromUtf8(c.tekst));
        EXPECT_GT(formPosting.num(K_B::BILAGSNR), 1) << "a reserved voucher number";
        expectClosed();
        EXPECT_EQ(rows().postings, 2);
        EXPECT_EQ(period(Aar, 3).money(PER::UTG_SALDO), kr(c.counted)) << "the book now equals the count";
        EXPECT_EQ(period(Aar, 3).money(PER::BEH_SALDO), kr(c.counted + 1000)) << "the difference is no payment";
    }
}

TEST_P(PeriodClosingTest, CountListCorrectedInTheForm)
{
    post(1, QStringLiteral("6500"), 1000, 0);
    countList(50000);
    counted = kr(99000);
    region->dialogs().expectMessage(Bekreft, 1).expectMessage(Lagret);
    EXPECT_EQ(close(), 0);
    expectScriptDone();
    EXPECT_EQ(countListRequests, QList<int>{2}) << "the count list changed";
    EXPECT_EQ(entryForms, 0);
    expectClosed();
}

TEST_P(PeriodClosingTest, EmptyPeriodArchivesThroughTheEmptyReport)
{
    countList(100000);
    region->dialogs().expectMessage(Bekreft, 1).expectMessage(Lagret);
    EXPECT_EQ(close(), 0);
    expectScriptDone();
    EXPECT_EQ(reports, QStringList{QStringLiteral("RAPPORT10 2016-3 preview 0")});
    expectClosed();
    EXPECT_EQ(rows().summaries, 0);
    EXPECT_EQ(period(Aar, 3).money(PER::UTG_SALDO), kr(100000));
}

// The chain's own report run: the real day book (Rapport01) for a period
// with postings and the empty day book (Rapport10) for one without; each
// archived PDF is a day book of its period and is the one stored in the row.
TEST_P(PeriodClosingTest, RealDayBooksAreArchivedAndStoredInTheRow)
{
    ClosingCalls::setReportRun({});
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope(screens);
    post(1, QStringLiteral("6500"), 12345, 0);
    post(2, QStringLiteral("3000"), 0, 20000);
    countList(100000 - 12345 + 20000);
    countList(100000 - 12345 + 20000, 4);
    region->dialogs().expectMessage(Bekreft, 1).expectMessage(Lagret);
    region->dialogs()
        .expectMessage(QString(Bekreft).replace(QStringLiteral("2016-Mars"), QStringLiteral("2016-April")), 1)
        .expectMessage(Lagret);
    EXPECT_EQ(close(3), 0);
    expectClosed();
    EXPECT_EQ(close(4), 0);
    expectClosed(Aar, 5, 4);
    expectScriptDone();
    ASSERT_EQ(screens.documents.size(), 2u) << "two reports ran to their end";
    QStringList texts;
    for (const auto &row : screens.documents[0].rows(QStringLiteral("detail")))
        texts << row["tekst"];
    EXPECT_EQ(texts, (QStringList{QStringLiteral("bilag 1"), QStringLiteral("bilag 2")})) << "the day book of the postings";
    const auto empty = screens.documents[1].rows(QStringLiteral("detail"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["konto"], QStringLiteral("Ingen posteringer i denne periode")) << "the empty day book";
    for (int periode : {3, 4}) {
        SCOPED_TRACE(periode);
        QFile f(pdfName(periode));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << pdfName(periode).toStdString();
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        EXPECT_GT(bytes.size(), 1000);
        const Record p = period(Aar, periode);
        EXPECT_EQ(p.blob(PER::PERIODERAPPORT), bytes) << "the stored PDF is the file on disk";
        EXPECT_EQ(p.text(PER::FILNAVN_PERIODERAPPORT), QStringLiteral("/Periodesammendrag-Testkasse-2016- %1.pdf").arg(periode));
    }
    EXPECT_EQ(printed(), (QStringList{printedAs(pdfName(3)), printedAs(pdfName(4))}));
}

// An account group is all four account parts: postings that differ only
// in project, or only in purpose, are summed in rows of their own.
TEST_P(PeriodClosingTest, ProjectAndPurposeEachMakeAGroupOfTheirOwn)
{
    post(1, QStringLiteral("6500"), 10000, 0, 3, QStringLiteral("abc"), QStringLiteral("P1"), QStringLiteral("01"));
    post(2, QStringLiteral("6500"), 20000, 0, 3, QStringLiteral("abc"), QStringLiteral("P2"), QStringLiteral("01"));
    post(3, QStringLiteral("6500"), 30000, 0, 3, QStringLiteral("abc"), QStringLiteral("P2"), QStringLiteral("02"));
    post(4, QStringLiteral("6500"), 5000, 0, 3, QStringLiteral("abc"), QStringLiteral("P1"), QStringLiteral("01"));
    countList(100000 - 65000);
    region->dialogs().expectMessage(Bekreft, 1, QStringLiteral("Advarsel!")).expectMessage(Lagret);

    EXPECT_EQ(close(), 0);
    expectScriptDone();
    expectClosed();
    QStringList groups;
    Table &s = tbl(TableId::Sammendrag);
    s.set(SAM::SAMMENDRAG_KEY1, false);
    for (s.next(); !err(); s.next())
        groups << QStringList{s.rec().text(SAM::HOVEDBOKKONTO), s.rec().text(SAM::KOSTSTED), s.rec().text(SAM::PROSJEKT),
                              s.rec().text(SAM::FORMAAL), s.rec().money(SAM::DEBET).format(false)}
                      .join(u'/');
    // in key order each group follows one that differs in the project only
    // (P1/01, P2/01) or in the purpose only (P2/01, P2/02)
    EXPECT_EQ(groups, (QStringList{QStringLiteral("6500/abc/P1/01/150,00"), QStringLiteral("6500/abc/P2/01/200,00"),
                                   QStringLiteral("6500/abc/P2/02/300,00")}));
    EXPECT_EQ(period(Aar, 3).money(PER::UTG_SALDO), kr(35000));
}

// The archived period summary on a full archive directory: the real day
// book is not written, the closing says so instead of "er lagret!", hands
// nothing to the printer, stores no report in the row and keeps the earlier
// file of that name. On the file-size limit only on the server: the limit
// would stop the closing's own writes to an SQLite file as well.
TEST_P(PeriodClosingTest, AFullArchiveKeepsTheEarlierSummaryAndStoresNone)
{
    ClosingCalls::setReportRun({});
    Report::ScriptedScreens screens;
    Report::ScreensScope screensScope(screens);
    post(1, QStringLiteral("6500"), 12345, 0);
    countList(100000 - 12345);
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty() || (kind == FullDisk::Kind::FileSizeLimit && GetParam() == "sqlite"))
            continue;
        Record d = WindowDatasett::ofWindow();
        d.setText(DAT::ARKIVKATALOG, disk.path());
        WindowDatasett::setCurrent(d);
        const QString pdf = disk.filePath(QStringLiteral("Periodesammendrag-Testkasse-2016- 3.pdf"));
        {
            QFile old(pdf);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("%PDF tidligere");
        }
        // Open again after the other kind's closing.
        Table &t = tbl(TableId::Periode);
        ASSERT_FALSE(period(Aar, 3).isNull());
        t.rec().setNum(PER::LOCK, 0);
        t.put();
        region->dialogs()
            .expectMessage(Bekreft, 1)
            .expectMessageContaining(QStringLiteral("PDF-filen ble ikke skrevet: ") + pdf + QStringLiteral("|Feil: "))
            .expectMessage(QStringLiteral("Rapport for periodeavslutning ble ikke lagret!"))
            .expectMessage(QStringLiteral("Noe gikk galt ved lagring av perioderapport"));
        ASSERT_TRUE(disk.fill(0));
        EXPECT_EQ(close(), 0);
        disk.release();
        expectScriptDone();
        region->dialogs().reset();
        expectClosed();
        EXPECT_EQ(period(Aar, 3).blob(PER::PERIODERAPPORT), QByteArray()) << "no report stored";
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("%PDF tidligere"));
        EXPECT_EQ(disk.files(), QStringList{QFileInfo(pdf).fileName()});
        EXPECT_TRUE(shell.started.isEmpty()) << shell.started.join(u' ').toStdString();
    }
}

TEST_P(PeriodClosingTest, NoCountListAndZeroBookPassesWithoutTheForm)
{
    Table &t = tbl(TableId::Periode);
    t.rec().clear();
    t.rec().setText(PER::AAR, Aar);
    t.rec().setNum(PER::PERIODE, 3);
    t.get(PER::PERIODE_KEY);
    t.rec().setMoney(PER::INNG_SALDO, Money());
    t.put();
    region->dialogs().expectMessage(Bekreft, 1).expectMessage(Lagret);
    EXPECT_EQ(close(), 0);
    expectScriptDone();
    EXPECT_TRUE(countListRequests.isEmpty());
    expectClosed();
}

TEST_P(PeriodClosingTest, LastPeriodRollsIntoTheNextYear)
{
    rec(TableId::Innstillinger).setText(INN::ANT_PERIODER, QStringLiteral("3"));
    post(1, QStringLiteral("6500"), 1000, 0);
    countList(99000);
    region->dialogs().expectMessage(Bekreft, 1).expectMessage(Lagret);
    EXPECT_EQ(close(), 0);
    expectScriptDone();
    ASSERT_NO_FATAL_FAILURE(expectClosed(QStringLiteral("2017"), 1));
    const Record next = period(QStringLiteral("2017"), 1);
    ASSERT_FALSE(next.isNull()) << "period 1 of the next year";
    EXPECT_EQ(next.text(PER::TEKST).trimmed(), QStringLiteral("Januar"));
    EXPECT_TRUE(pdfName().endsWith(QStringLiteral("2016- 3.pdf")));
}

TEST_P(PeriodClosingTest, ReportNotWrittenStillClosesWithoutAStaleFile)
{
    post(1, QStringLiteral("6500"), 1000, 0);
    countList(99000);
    // An older file of the same name must not be taken for this run's.
    QDir().mkpath(dir.filePath(QStringLiteral("arkiv")));
    QFile old(pdfName());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF gammel");
    old.close();
    writeReport = false;
    region->dialogs()
        .expectMessage(Bekreft, 1)
        .expectMessage(QStringLiteral("Rapport for periodeavslutning ble ikke lagret!"))
        .expectMessage(QStringLiteral("Noe gikk galt ved lagring av perioderapport"));
    close();
    expectScriptDone();
    expectClosed();
    EXPECT_TRUE(period(Aar, 3).blob(PER::PERIODERAPPORT).isEmpty());
    EXPECT_TRUE(printed().isEmpty()) << "nothing printed";
}

TEST_P(PeriodClosingTest, ClosingAgainReplacesTheSummaryAsASet)
{
    post(1, QStringLiteral("6500"), 1000, 0);
    post(2, QStringLiteral("7000"), 500, 0);
    countList(98500);
    region->dialogs().expectMessage(Bekreft, 1).expectMessage(Lagret);
    EXPECT_EQ(close(), 0);
    expectScriptDone();
    // Voucher 2 moves into the group of voucher 1; the period is closed again.
    Table &t = tbl(TableId::Kassebok);
    t.rec().clear();
    t.rec().setText(K_B::AAR, Aar);
    t.rec().setNum(K_B::PERIODE, 3);
    t.rec().setNum(K_B::BILAGSNR, 2);
    t.set(K_B::KASSEBOK_KEY2);
    t.next();
    ASSERT_EQ(err(), 0);
    ASSERT_EQ(t.rec().num(K_B::BILAGSNR), 2);
    t.rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6500"));
    t.put();
    ASSERT_EQ(err(), 0);
    region->dialogs().reset();
    region->dialogs()
        .expectMessage(Bekreft, 1)
        .expectMessage(QStringLiteral("Perioden er allerede avsluttet!|Skal den avsluttes på nytt?"), 1)
        .expectMessage(Lagret);
    EXPECT_EQ(close(), 0);
    expectScriptDone();
    expectClosed();
    EXPECT_EQ(rows().groups, QStringList{QStringLiteral("6500/ 15,00 0,00")}) << "no stale row of 7000";
}

TEST_P(PeriodClosingTest, UnsavedReservationIsNamed)
{
    post(1, QStringLiteral("6500"), 1000, 0);
    post(7, QString(), 0, 0);   // reserved, never saved
    region->dialogs().expectMessage(Bekreft, 1).expectMessageContaining(QStringLiteral("Bilag nr. 7"));
    close();
    expectScriptDone();
    EXPECT_EQ(rows().locked, 0);
    EXPECT_EQ(period(Aar, 3).num(PER::LOCK), 0);
}

// Bytes written into a key column by another tool (X'3132' and X'00' as
// voucher numbers, a year as bytes) no longer keep the closing reading the
// same rows for ever: the period closes, the rows holding bytes are read as
// unfit and noted once each.
TEST_P(PeriodClosingTest, BytesInAKeyColumnDoNotStopTheClosing)
{
    if (GetParam() != "sqlite")
        GTEST_SKIP() << "a server's number and text columns hold no bytes (the table layer's test covers a column of bytes)";
    for (int nr = 1; nr <= 6; ++nr)
        post(nr, QStringLiteral("6500"), 100 * nr, 0);
    const QString table = TableNames::sqlName(TableId::Kassebok);
    for (const auto &[nr, set] : {std::pair{2, "\"BILAGSNR\" = X'3132'"}, std::pair{4, "\"BILAGSNR\" = X'00'"},
                                  std::pair{6, "\"AAR\" = CAST(\"AAR\" AS BLOB)"}})
        ASSERT_TRUE(region->database().exec(
            QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"BILAGSNR\" = %3").arg(table, QLatin1String(set)).arg(nr)));
    tbl(TableId::Kassebok).forgetReadAhead();
    UnfitValues::forget();
    // the year in bytes is no posting of 2016: the book is 1 000,00 less the other five
    countList(100000 - 1500);
    region->dialogs().expectMessage(Bekreft, 1, QStringLiteral("Advarsel!")).expectMessage(Lagret);

    EXPECT_EQ(close(), 0);
    expectScriptDone();
    EXPECT_EQ(rows().locked, 5);
    const Record p = period(Aar, 3);
    EXPECT_EQ(p.num(PER::LOCK), 1);
    EXPECT_EQ(p.money(PER::UTG_SALDO), kr(100000 - 1500));
    EXPECT_EQ(period(Aar, 4).money(PER::INNG_SALDO), kr(100000 - 1500));
    const QStringList notes = UnfitValues::takeNew();
    EXPECT_EQ(notes.filter(QStringLiteral("kolonne BILAGSNR")).size(), 2) << notes.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Databases, PeriodClosingTest, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         [](const auto &info) { return info.param; });
} // namespace
