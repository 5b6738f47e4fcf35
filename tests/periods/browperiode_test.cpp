// The period list: rows added and changed in place, the removal of a year,
// a PDF dropped on a row and the stored report opened, select mode and
// rights; on SQLite and PostgreSQL, driven without an event loop.
#include "dirregion.h"
#include "app/globals.h"
#include "app/procedures.h"
#include "app/windowdatasett.h"
#include "data/dictionary.h"
#include "periods/browperiode.h"
#include "periods/periodclosing.h"
#include "periods/periodlist.h"
#include "periods/periodprocs.h"
#include "platform/daydate.h"
#include "platform/window/inimanager.h"
#include "support/fulldisk.h"
#include "support/recordingshell.h"
#include "support/regiondb.h"
#include "support/windowscript.h"
#include <QDir>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
using TestSupport::ctl;
using TestSupport::direct;
using TestSupport::press;
using TestSupport::WindowScript;

Money kr(qint64 ore) { return Money::fromOre(ore); }

enum Column { ColPdf, ColAar, ColPeriode, ColTekst, ColInng, ColUtg, ColBeh, ColLaast, ColEksportert };

TEST(PeriodList, NewPeriodRowChecks)
{
    const QString year = QStringLiteral("Årstall må være større eller lik 1999, periode 12!");
    const QString period = QStringLiteral("Det må oppgis en periode!");
    struct Case {
        const char *aar;
        int periode;
        QString refusal;
    };
    for (const Case &c : {Case{"1999", 11, year}, Case{"1999", 12, {}}, Case{"2000", 1, {}}, Case{"1998", 12, year},
                          Case{"2016", 0, period}, Case{"", 3, year}, Case{"99", 12, year},
                          Case{"203", 5, year} /* as text "203" sorts after "1999" */, Case{"20a6", 5, year}}) {
        Record r(&tableDef(TableId::Periode));
        r.setText(PER::AAR, QString::fromLatin1(c.aar));
        r.setNum(PER::PERIODE, c.periode);
        EXPECT_EQ(PeriodList::newPeriodRefusal(r), c.refusal) << c.aar << " " << c.periode;
    }
}

class PeriodListWindow : public DirRegionTest {
protected:
    void SetUp() override
    {
        DirRegionTest::SetUp();   // the list formats go in its directory
        if (IsSkipped() || HasFatalFailure())
            return;
        IniManager::global().init(dir.filePath(QStringLiteral("vinduer.ini")));
        Record d = testDatasett();
        d.setText(DAT::ARKIVKATALOG, dir.filePath(QStringLiteral("arkiv")));
        WindowDatasett::setCurrent(d);
        glo().IDENT = QStringLiteral("SYSTEM");   // rights level 4
        glo().AAR = QStringLiteral("2016");
        glo().TEMP_KATALOG_DOKUMENTER = dir.filePath(QStringLiteral("temp"));
        glo().PERIODERAPPORT_PDF = QStringLiteral("uendret");
        shell = std::make_unique<TestSupport::RecordingShell>();
        shellScope = std::make_unique<ShellScope>(*shell);
    }
    void TearDown() override
    {
        shellScope.reset();
        IniManager::global().kill();
        DirRegionTest::TearDown();
    }

    void addPeriod(const QString &aar, int periode, qint64 inng = 0, qint64 utg = 0)
    {
        auto t = direct(TableId::Periode);
        t->rec().clear();
        t->rec().setText(PER::AAR, aar);
        t->rec().setNum(PER::PERIODE, periode);
        t->rec().setText(PER::TEKST, QStringLiteral("P %1-%2").arg(aar).arg(periode));
        t->rec().setMoney(PER::INNG_SALDO, kr(inng));
        t->rec().setMoney(PER::UTG_SALDO, kr(utg));
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    // A posting, a summary row and a count list in the period.
    void fillPeriod(const QString &aar, int periode)
    {
        auto k = direct(TableId::Kassebok);
        for (int bilag : {1, 2}) {
            k->rec().clear();
            k->rec().setText(K_B::AAR, aar);
            k->rec().setNum(K_B::PERIODE, periode);
            k->rec().setNum(K_B::BILAGSNR, periode * 10 + bilag);
            k->rec().setText(K_B::HOVEDBOKKONTO, QStringLiteral("6800"));
            k->rec().setMoney(K_B::DEBET, kr(1000 * bilag));
            k->rec().setBlob(K_B::VEDLEGG, QByteArray("vedlegg"));
            k->add();
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
        auto s = direct(TableId::Sammendrag);
        s->rec().clear();
        s->rec().setText(SAM::AAR, aar);
        s->rec().setNum(SAM::PERIODE, periode);
        s->rec().setText(SAM::HOVEDBOKKONTO, QStringLiteral("6800"));
        s->rec().setMoney(SAM::DEBET, kr(3000));
        s->add();
        ASSERT_EQ(err(), 0);
        auto t = direct(TableId::Telleliste);
        t->rec().clear();
        t->rec().setText(TEL::AAR, aar);
        t->rec().setNum(TEL::PERIODE, periode);
        t->rec().setMoney(TEL::SUM_TELLELISTE, kr(periode * 100));
        t->add();
        ASSERT_EQ(err(), 0);
    }
    // "year-period" of every row of a table, in its primary key's order.
    QStringList rowsOf(TableId id, int aarField, int periodeField)
    {
        auto t = direct(id);
        QStringList out;
        t->set(0, false);
        for (t->next(); !err(); t->next())
            out << QStringLiteral("%1-%2").arg(t->rec().text(aarField).trimmed()).arg(t->rec().num(periodeField));
        ThreadContext::current().clearError();
        return out;
    }
    QStringList everything()
    {
        return rowsOf(TableId::Periode, PER::AAR, PER::PERIODE) + QStringList{QStringLiteral("|")}
            + rowsOf(TableId::Kassebok, K_B::AAR, K_B::PERIODE) + QStringList{QStringLiteral("|")}
            + rowsOf(TableId::Sammendrag, SAM::AAR, SAM::PERIODE) + QStringList{QStringLiteral("|")}
            + rowsOf(TableId::Telleliste, TEL::AAR, TEL::PERIODE);
    }
    Record period(const QString &aar, int periode)
    {
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, aar);
        t->rec().setNum(PER::PERIODE, periode);
        t->get(PER::PERIODE_KEY);
        EXPECT_EQ(err(), 0) << "no period " << aar.toStdString() << "-" << periode;
        if (err())
            ThreadContext::current().clearError();
        else
            t->loadBlob(PER::PERIODERAPPORT);
        return t->rec();
    }
    void setRights(int level)
    {
        auto t = direct(TableId::Rettigheter);
        t->rec().clear();
        t->rec().setText(RET::IDENT, QStringLiteral("PER"));
        t->rec().setText(RET::TABELL, QStringLiteral("Periode"));
        t->rec().setNum(RET::KLASSE, level);
        t->add();
        ASSERT_EQ(err(), 0);
        glo().IDENT = QStringLiteral("PER");
    }
    QString pdfFile(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return path;
    }

    int run(int request = ThreadContext::NoRequest)
    {
        ThreadContext::current().request = quint8(request);
        BrowPeriode w;
        return w.RunWindow();
    }

    std::unique_ptr<TestSupport::RecordingShell> shell;
    std::unique_ptr<ShellScope> shellScope;
};

BrowseManager &listOf(WindowController &w) { return *static_cast<BrowPeriode &>(w).list(); }

QStringList shown(WindowController &w)
{
    BrowseModel &m = listOf(w).browseModel();
    QStringList out;
    for (int i = 0; i < m.rows(); ++i)
        out << m.data(m.index(i, ColAar)).toString() + QLatin1Char('-') + m.data(m.index(i, ColPeriode)).toString();
    return out;
}

void goTo(WindowController &w, int row)
{
    BrowseManager &l = listOf(w);
    l.setCurrentIndex(l.browseModel().index(row, ColTekst));
}

void edit(WindowController &w, int column, const QString &text)
{
    BrowseManager &l = listOf(w);
    ASSERT_TRUE(l.editing());
    l.browseModel().setData(l.browseModel().index(l.currentRow(), column), text);
}

TEST_P(PeriodListWindow, ColumnsTitleAndTheYearSpin)
{
    addPeriod(QStringLiteral("2015"), 12, 0, 123456789);
    addPeriod(QStringLiteral("2016"), 1, 123456789, -50);
    addPeriod(QStringLiteral("2016"), 2, -50, 0);
    {
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, QStringLiteral("2016"));
        t->rec().setNum(PER::PERIODE, 1);
        t->get(PER::PERIODE_KEY);
        t->rec().setNum(PER::LOCK, 1);
        t->rec().setNum(PER::EKSPORTERT, DayDate::fromDate(QDate(2016, 2, 3)));
        t->rec().setText(PER::FILNAVN_PERIODERAPPORT, QStringLiteral("x.pdf"));
        t->put();
        ASSERT_EQ(err(), 0);
    }
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [](WindowController &w) {
        EXPECT_EQ(w.window()->windowTitle(), QStringLiteral("Perioder [Testkasse]"));
        BrowseModel &m = listOf(w).browseModel();
        QStringList titles;
        for (int c = 0; c < m.columnCount(); ++c)
            titles << m.headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(titles, (QStringList{QString(), "År", "Periode", "Tekst", "Inng. saldo", "Utg. saldo", "Beh. saldo",
                                       "Låst", "Eksportert"}));
        EXPECT_EQ(shown(w), (QStringList{"2016-1", "2016-2"}));
        EXPECT_EQ(m.data(m.index(0, ColInng)).toString(), QStringLiteral("1.234.567,89"));
        EXPECT_EQ(m.data(m.index(0, ColUtg)).toString(), QStringLiteral("-0,50"));
        EXPECT_EQ(m.data(m.index(1, ColUtg)).toString(), QStringLiteral("0,00")) << "zero shown";
        EXPECT_EQ(m.data(m.index(0, ColEksportert)).toString(), QStringLiteral("03.02.16"));
        EXPECT_EQ(m.data(m.index(1, ColEksportert)).toString(), QString());
        EXPECT_FALSE(m.data(m.index(0, ColLaast), Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_TRUE(m.data(m.index(1, ColLaast), Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_FALSE(m.data(m.index(0, ColPdf), Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_TRUE(m.data(m.index(1, ColPdf), Qt::DecorationRole).value<QIcon>().isNull());
        EXPECT_FALSE(ctl<QPushButton>(w, "velg")->isVisible()) << "only in select mode";
        goTo(w, 1);
        EXPECT_FALSE(ctl<QToolButton>(w, "apnePerioderapport")->isEnabled()) << "no stored report";
        goTo(w, 0);
        EXPECT_TRUE(ctl<QToolButton>(w, "apnePerioderapport")->isEnabled());
        ctl<QSpinBox>(w, "aar")->setValue(2015);
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(shown(w), QStringList{"2015-12"});
        EXPECT_EQ(glo().AAR, QStringLiteral("2016")) << "the cash book beside it keeps its year";
        press(w, "ny");
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(listOf(w).browseModel().data(listOf(w).browseModel().index(1, ColAar)).toString(),
                  QStringLiteral("2015")) << "a new row starts in the year listed";
        listOf(w).cancelEdit();
        press(w, "explorer");
    });
    this->run();
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(shell->opened, QStringList{dir.filePath(QStringLiteral("arkiv"))});
}

// Rows added in place: refused ones are deleted again with their message;
// an accepted one carries the closing balance of the period before it, also
// across a year; an insert given up changes nothing.
TEST_P(PeriodListWindow, NewRowsAreCheckedAndCarryTheIncomingBalance)
{
    addPeriod(QStringLiteral("2015"), 12, 0, 98765);
    region->dialogs()
        .expectMessage(QStringLiteral("Årstall må være større eller lik 1999, periode 12!"), 1, QStringLiteral("Advarsel"))
        .expectMessage(QStringLiteral("Det må oppgis en periode!"), 1, QStringLiteral("Advarsel"));
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [](WindowController &w) { press(w, "ny"); });
    run.then([](WindowController &w) {
        edit(w, ColAar, QStringLiteral("1999"));
        edit(w, ColPeriode, QStringLiteral("11"));
        EXPECT_TRUE(listOf(w).writeEditedRow());
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(shown(w), QStringList{});
        press(w, "ny");
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(listOf(w).browseModel().data(listOf(w).browseModel().index(0, ColAar)).toString(),
                  QStringLiteral("2016")) << "a new row starts in the list's year";
        edit(w, ColTekst, QStringLiteral("uten periode"));
        EXPECT_TRUE(listOf(w).writeEditedRow());
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(shown(w), QStringList{});
        press(w, "ny");
    });
    run.then([](WindowController &w) {
        edit(w, ColPeriode, QStringLiteral("1"));
        edit(w, ColInng, QStringLiteral("5,00"));
        EXPECT_TRUE(listOf(w).writeEditedRow());
    });
    run.then([](WindowController &w) {
        EXPECT_EQ(shown(w), QStringList{"2016-1"});
        EXPECT_EQ(listOf(w).browseModel().data(listOf(w).browseModel().index(0, ColInng)).toString(),
                  QStringLiteral("987,65"));
        press(w, "ny");
    });
    run.then([](WindowController &w) {
        edit(w, ColPeriode, QStringLiteral("2"));
        listOf(w).cancelEdit();
    });
    this->run();
    EXPECT_EQ(run.left(), 0);
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
    EXPECT_EQ(rowsOf(TableId::Periode, PER::AAR, PER::PERIODE), (QStringList{"2015-12", "2016-1"}));
    EXPECT_EQ(period(QStringLiteral("2016"), 1).money(PER::INNG_SALDO), kr(98765));
}

// A period given another number in place takes its postings, summary rows
// and count list along.
TEST_P(PeriodListWindow, AChangedPeriodMovesItsRows)
{
    addPeriod(QStringLiteral("2016"), 3);
    fillPeriod(QStringLiteral("2016"), 3);
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [](WindowController &w) { press(w, "endre"); });
    run.then([](WindowController &w) {
        edit(w, ColPeriode, QStringLiteral("4"));
        edit(w, ColTekst, QStringLiteral("April"));
        EXPECT_TRUE(listOf(w).writeEditedRow());
        EXPECT_EQ(shown(w), QStringList{"2016-4"});
    });
    this->run();
    EXPECT_EQ(everything(), (QStringList{"2016-4", "|", "2016-4", "2016-4", "|", "2016-4", "|", "2016-4"}));
    EXPECT_EQ(period(QStringLiteral("2016"), 4).text(PER::TEKST), QStringLiteral("April"));
}

TEST_P(PeriodListWindow, RemovingAYearTakesExactlyThatYear)
{
    for (const char *aar : {"2015", "2016", "2017"})
        for (int periode : {1, 12}) {
            addPeriod(QString::fromLatin1(aar), periode);
            fillPeriod(QString::fromLatin1(aar), periode);
        }
    const QString question = QStringLiteral("Skal alle registreringer for 2016 slettes?");
    region->dialogs().expectMessage(question, QStringLiteral("&Nei"), QStringLiteral("Advarsel!"));
    region->dialogs().expectMessage(question, QStringLiteral("&Ja"), QStringLiteral("Advarsel!"));
    const QStringList before = everything();
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [](WindowController &w) {
        goTo(w, 1);
        press(w, "fjernAar");
    });
    run.then([&](WindowController &w) {
        EXPECT_EQ(everything(), before) << "No: nothing removed";
        press(w, "fjernAar");
    });
    run.then([](WindowController &w) { EXPECT_EQ(shown(w), QStringList{}); });
    this->run();
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
    const QStringList kept{"2015-1", "2015-12", "2017-1", "2017-12"};
    const QStringList twice{"2015-1", "2015-1", "2015-12", "2015-12", "2017-1", "2017-1", "2017-12", "2017-12"};
    EXPECT_EQ(everything(), kept + QStringList{"|"} + twice + QStringList{"|"} + kept + QStringList{"|"} + kept);
}

// A removal that fails part-way leaves every row where it was.
TEST_P(PeriodListWindow, RemovingAYearIsAllOrNothing)
{
    for (int periode : {1, 2}) {
        addPeriod(QStringLiteral("2016"), periode);
        fillPeriod(QStringLiteral("2016"), periode);
    }
    region->open(TableId::Kassebok);
    region->open(TableId::Sammendrag);
    region->open(TableId::Telleliste);
    region->open(TableId::Periode);
    const QStringList before = everything();
    // the count lists cannot be read: the postings and summaries before them must come back
    QString error;
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"Borte\"").arg(TableNames::sqlName(TableId::Telleliste)), &error))
        << error.toStdString();
    region->dialogs().expectMessageContaining(QStringLiteral("Året ble ikke slettet!|Feil: "));
    EXPECT_FALSE(PeriodList::removeYear(QStringLiteral("2016")));
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
    ASSERT_TRUE(region->database().exec(
        QStringLiteral("ALTER TABLE \"Borte\" RENAME TO \"%1\"").arg(TableNames::sqlName(TableId::Telleliste)), &error))
        << error.toStdString();
    EXPECT_EQ(everything(), before);
}

// A PDF dropped on a row is stored in that row, under the name of that
// row's period, whatever the list was opened on and the file was called.
TEST_P(PeriodListWindow, APdfDroppedOnARowIsStoredThere)
{
    addPeriod(QStringLiteral("2016"), 2);
    addPeriod(QStringLiteral("2016"), 5);
    const QString first = pdfFile(QStringLiteral("skannet.PDF"), "%PDF-1.4 første");
    const QString second = pdfFile(QStringLiteral("ny.pdf"), "%PDF-1.4 andre");
    const QString notPdf = pdfFile(QStringLiteral("liste.txt"), "%PDF-1.4 men feil navn");
    const QString fake = pdfFile(QStringLiteral("falsk.pdf"), "ikke en pdf");
    const QString stored = QStringLiteral("/Periodesammendrag-Testkasse-2016- 5.pdf");   // without the directory
    const QString replace = QStringLiteral("Periode 2016-5 har allerede en lagret perioderapport.|Skal den erstattes av ny.pdf?");
    const QString refused = QStringLiteral("Noe gikk galt ved lagring av perioderapport|Bare PDF-filer kan lagres som perioderapport.");
    region->dialogs()
        .expectMessage(refused)
        .expectMessage(refused)
        .expectMessage(replace, QStringLiteral("&Nei"))
        .expectMessage(replace, QStringLiteral("&Ja"));
    const auto drop = [](WindowController &w, const QString &file) {
        WindowEvent ev(WindowEvent::Drop, &listOf(w));
        ev.text = file;
        w.post(ev);
    };
    // opened from the cash book on period 2, to select
    Record &p = rec(TableId::Periode);
    p.clear();
    p.setText(PER::AAR, QStringLiteral("2016"));
    p.setNum(PER::PERIODE, 2);
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [&](WindowController &w) {
        EXPECT_EQ(listOf(w).currentRow(), 0) << "on the period primed";
        // dropped from the file manager on the row of period 5
        w.window()->resize(900, 400);
        w.window()->show();
        BrowseManager &l = listOf(w);
        const QPointF at = l.visualRect(l.browseModel().index(1, ColTekst)).center();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(notPdf)});
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(l.viewport(), &enter);
        QDropEvent real(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(l.viewport(), &real);
        drop(w, fake);
        drop(w, first);
    });
    run.then([&](WindowController &w) { EXPECT_EQ(listOf(w).currentRow(), 1) << "the row under the drop"; });
    run.then([&](WindowController &w) {
        EXPECT_TRUE(ctl<QToolButton>(w, "apnePerioderapport")->isEnabled());
        drop(w, second);   // No: kept
    });
    run.then([&](WindowController &w) { drop(w, second); });
    run.then([&](WindowController &w) { press(w, "lukk"); });
    EXPECT_EQ(this->run(ThreadContext::SelectRecord), ThreadContext::RequestCancelled);
    EXPECT_TRUE(region->dialogs().failures().isEmpty()) << region->dialogs().failures().join('\n').toStdString();
    const Record five = period(QStringLiteral("2016"), 5);
    EXPECT_EQ(five.text(PER::FILNAVN_PERIODERAPPORT), stored);
    EXPECT_EQ(five.blob(PER::PERIODERAPPORT), QByteArray("%PDF-1.4 andre"));
    EXPECT_EQ(period(QStringLiteral("2016"), 2).text(PER::FILNAVN_PERIODERAPPORT), QString());
    EXPECT_EQ(glo().PERIODERAPPORT_PDF, QStringLiteral("uendret"));
}

// The PDF button writes the stored report to the temporary document
// directory and hands it to the desktop; a user below level 4 may still
// open it, but neither change the list nor drop files on it.
TEST_P(PeriodListWindow, StoredReportOpensAndRightsBelowFour)
{
    addPeriod(QStringLiteral("2016"), 5);
    const auto storeReport = [this](const QString &name) {
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, QStringLiteral("2016"));
        t->rec().setNum(PER::PERIODE, 5);
        t->get(PER::PERIODE_KEY);
        t->rec().setText(PER::FILNAVN_PERIODERAPPORT, name);
        t->rec().setBlob(PER::PERIODERAPPORT, QByteArray("%PDF-1.4 lagret"));
        t->put();
        ASSERT_EQ(err(), 0);
    };
    storeReport(QStringLiteral("/Periodesammendrag-Testkasse-2016- 5.pdf"));
    setRights(2);
    const QString file = pdfFile(QStringLiteral("ny.pdf"), "%PDF-1.4 ny");
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [&](WindowController &w) {
        for (const char *b : {"endre", "ny", "fjernAar"})
            EXPECT_FALSE(ctl<QPushButton>(w, b)->isEnabled()) << b;
        EXPECT_TRUE(ctl<QPushButton>(w, "lukk")->isEnabled());
        EXPECT_FALSE(ctl<QLabel>(w, "draOgSlipp")->isVisible());
        EXPECT_FALSE(listOf(w).viewport()->acceptDrops());
        WindowEvent ev(WindowEvent::Drop, &listOf(w));
        ev.text = file;
        w.post(ev);
        press(w, "ny");
        press(w, "apnePerioderapport");
    });
    run.then([](WindowController &w) { EXPECT_FALSE(listOf(w).editing()); });
    this->run();
    const QString written = QDir(glo().TEMP_KATALOG_DOKUMENTER).filePath(QStringLiteral("Periodesammendrag-Testkasse-2016- 5.pdf"));
    EXPECT_EQ(shell->opened, QStringList{written});
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.4 lagret"));
    EXPECT_EQ(period(QStringLiteral("2016"), 5).blob(PER::PERIODERAPPORT), QByteArray("%PDF-1.4 lagret")) << "the drop was refused";

    // Rows stored with a station's full archive path open under their file name.
    for (const QString &old : {QStringLiteral("C:\\arkiv\\Periodesammendrag-Testkasse-2016- 5.pdf"),
                               QStringLiteral("/srv/kasse/arkiv/Periodesammendrag-Testkasse-2016- 5.pdf")}) {
        SCOPED_TRACE(old.toStdString());
        storeReport(old);
        QFile::remove(written);
        shell->opened.clear();
        WindowScript again;
        again.in(QStringLiteral("BrowPeriode"), [](WindowController &w) { press(w, "apnePerioderapport"); });
        this->run();
        EXPECT_EQ(shell->opened, QStringList{written});
        EXPECT_TRUE(QFile::exists(written));
    }
}

// The stored report's copy on a full disk (a small file system, the
// file-size limit; a copy under a write buffer): the message names the
// file, the earlier copy stays and nothing is opened.
TEST_P(PeriodListWindow, AFullDiskKeepsTheEarlierReportCopyAndOpensNothing)
{
    using TestSupport::FullDisk;
    QByteArray stored = "%PDF-1.4 lagret";
    while (stored.size() < 10000)
        stored += " sammendrag";
    addPeriod(QStringLiteral("2016"), 5);
    {
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, QStringLiteral("2016"));
        t->rec().setNum(PER::PERIODE, 5);
        t->get(PER::PERIODE_KEY);
        t->rec().setText(PER::FILNAVN_PERIODERAPPORT,
                         periodesammendragPdf(QStringLiteral("C:\\arkiv"), QStringLiteral("Testkasse"), QStringLiteral("2016"), 5));
        t->rec().setBlob(PER::PERIODERAPPORT, stored);
        t->put();
        ASSERT_EQ(err(), 0);
    }
    const QString oldDirectory = glo().TEMP_KATALOG_DOKUMENTER;
    for (const FullDisk::Kind kind : {FullDisk::Kind::SmallFileSystem, FullDisk::Kind::FileSizeLimit}) {
        SCOPED_TRACE(FullDisk::name(kind));
        FullDisk disk(kind);
        if (!disk.unavailable().isEmpty())
            continue;
        glo().TEMP_KATALOG_DOKUMENTER = disk.path();
        const QString copy = disk.filePath(QStringLiteral("Periodesammendrag-Testkasse-2016- 5.pdf"));
        ASSERT_TRUE(disk.writeEarlier(QStringLiteral("Periodesammendrag-Testkasse-2016- 5.pdf"), "%PDF tidligere"));
        region->dialogs().expectMessageContaining(QStringLiteral("Lagringen slo feil!|Kan ikke lagre ") + copy
                                                  + QStringLiteral("|Feil: "));
        WindowScript run;
        run.in(QStringLiteral("BrowPeriode"), [&](WindowController &w) {
            ASSERT_TRUE(disk.fill(4096));
            press(w, "apnePerioderapport");
            w.processPending();
            disk.release();
        });
        this->run();
        EXPECT_TRUE(region->dialogs().failures().isEmpty())
            << region->dialogs().failures().join('\n').toStdString();
        region->dialogs().reset();
        EXPECT_TRUE(shell->opened.isEmpty());
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("%PDF tidligere"));
        EXPECT_EQ(disk.files(), QStringList{QFileInfo(copy).fileName()});
    }
    glo().TEMP_KATALOG_DOKUMENTER = oldDirectory;
}

// Started before any list has set GLO:AAR: the year of the last period.
TEST_P(PeriodListWindow, WithoutAYearTheLastPeriodsYearIsListed)
{
    addPeriod(QStringLiteral("2015"), 12);
    addPeriod(QStringLiteral("2017"), 1);
    glo().AAR.clear();
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [](WindowController &w) {
        EXPECT_EQ(shown(w), QStringList{"2017-1"});
        EXPECT_EQ(ctl<QSpinBox>(w, "aar")->value(), 2017);
    });
    this->run();
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(glo().AAR, QString());
}

// Called to select, through the frame's procedures: the chosen row stays in
// the Periode buffer with response completed.
TEST_P(PeriodListWindow, SelectModeThroughTheProcedures)
{
    addPeriod(QStringLiteral("2016"), 1);
    addPeriod(QStringLiteral("2016"), 2);
    installPeriodProcedures();
    Record &p = rec(TableId::Periode);
    p.clear();
    p.setText(PER::AAR, QStringLiteral("2016"));
    p.setNum(PER::PERIODE, 2);
    WindowScript run;
    run.in(QStringLiteral("BrowPeriode"), [](WindowController &w) {
        EXPECT_TRUE(ctl<QPushButton>(w, "velg")->isVisible());
        EXPECT_EQ(listOf(w).currentRow(), 1);
        goTo(w, 0);
        press(w, "velg");
    });
    ThreadContext::current().request = ThreadContext::SelectRecord;
    Procedures::call(Procedure::BrowPeriode);
    EXPECT_EQ(ThreadContext::current().response, ThreadContext::RequestCompleted);
    EXPECT_EQ(p.num(PER::PERIODE), 1);
    EXPECT_EQ(run.left(), 0);
    Procedures::resetToDefaults();
}

PV_ON_BOTH_DATABASES(PeriodListWindow);
}
