// The administration lists that show several fields one above the other in
// one column: the datasett register, the users and the regions. What each
// cell and heading shows, how high the rows are, and that the keys, the
// locator and the choice work on the stacked rows as on any other.
// PV_SCREENSHOT_DIR: each list is also pictured there for a person to look at.
#include "admin/datasett.h"
#include "admin/settings.h"
#include "admin/users.h"
#include "app/globals.h"
#include "data/dictionary.h"
#include "data/tabledefs.h"
#include "platform/daydate.h"
#include "adminfixture.h"
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {
using TestSupport::direct;
using TestSupport::press;
using TestSupport::WindowScript;

QString cell(BrowseManager &list, int row, int column)
{
    return list.browseModel().data(list.browseModel().index(row, column), Qt::DisplayRole).toString();
}

QString heading(BrowseManager &list, int column)
{
    return list.browseModel().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void key(BrowseManager &list, int k, const QString &text = QString())
{
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&list, &event);
}

// A picture of the window when PV_SCREENSHOT_DIR names a directory.
void picture(WindowController &w, const char *name)
{
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (out.isEmpty())
        return;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(w.window()->grab().save(out + QLatin1Char('/') + QString::fromLatin1(name)));
}

// Each row shows `lines` lines: its height holds them, every row is as high,
// and the rows follow one another at that height.
void expectRowsOfLines(BrowseManager &list, int lines)
{
    const QFontMetrics fm = list.fontMetrics();
    EXPECT_GE(list.rowLinesHeight(), fm.height() + (lines - 1) * fm.lineSpacing());
    EXPECT_LT(list.rowLinesHeight(), fm.height() + lines * fm.lineSpacing());
    EXPECT_EQ(list.verticalHeader()->defaultSectionSize(), list.rowLinesHeight());
    if (list.browseModel().rows() >= 2) {
        EXPECT_EQ(list.rowViewportPosition(1) - list.rowViewportPosition(0), list.rowLinesHeight());
        EXPECT_EQ(list.rowHeight(1), list.rowLinesHeight());
    }
}

class StackedLists : public AdminRegion {
protected:
    void addDatasett(const QString &name, const QString &prefix, const QString &archive, int created, int inactive)
    {
        auto t = direct(TableId::Datasett);
        t->rec().clear();
        t->rec().setText(DAT::DATASETT, name);
        t->rec().setText(DAT::DATAFILE, prefix);
        t->rec().setText(DAT::ARKIVKATALOG, archive);
        t->rec().setNum(DAT::OPPRETTET_DATO, created);
        t->rec().setNum(DAT::IKKE_OPERATIVT, inactive ? 1 : 0);
        t->rec().setNum(DAT::IKKE_OPERATIVT_DATO, inactive);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
    void addUser(const QString &ident, const QString &name, const QString &datasett)
    {
        auto t = direct(TableId::Saksbehandler);
        t->rec().clear();
        t->rec().setText(SBH::IDENT, ident);
        t->rec().setText(SBH::NAVN, name);
        t->rec().setText(SBH::DATASETT, datasett);
        t->add();
        ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
    }
};

} // namespace

// The register: the name, the prefix and the archive directory in one
// three-line column, the two dates in a two-line column; the step locator,
// the arrow keys and the choice work on the stacked rows.
TEST_P(StackedLists, DatasettRegisterStacksNameDirectoriesAndDates)
{
    const int created = DayDate::fromDate(QDate(2024, 3, 1));
    const int stopped = DayDate::fromDate(QDate(2025, 6, 15));
    addDatasett(QStringLiteral("Avdeling Nord"), QStringLiteral("NORD"), QStringLiteral("/data/arkiv/nord"), created, 0);
    addDatasett(QStringLiteral("Gammel kasse"), QStringLiteral("GK"), QStringLiteral("/data/arkiv/gammel"), created,
                stopped);
    addDatasett(QStringLiteral("Hovedkasse"), QStringLiteral("HK"), QStringLiteral("/data/arkiv/hoved"), created, 0);
    WindowScript run;
    run.in(QStringLiteral("BrowDatasett"), [&](WindowController &w) {
        BrowseManager &list = *static_cast<BrowDatasett &>(w).list();
        ASSERT_EQ(list.browseModel().columnCount(), 3);
        EXPECT_EQ(heading(list, 1), QStringLiteral("Datasett (koststed)\nDatakatalog\nArkivkatalog"));
        EXPECT_EQ(heading(list, 2), QStringLiteral("Opprettet dato\nDeaktivert dato"));
        ASSERT_EQ(list.browseModel().rows(), 3);
        EXPECT_EQ(cell(list, 0, 1), QStringLiteral("Avdeling Nord\nNORD\n/data/arkiv/nord"));
        EXPECT_EQ(cell(list, 0, 2), QStringLiteral("01.03.24\n")) << "no deactivation date: blank";
        EXPECT_EQ(cell(list, 1, 2), QStringLiteral("01.03.24\n15.06.25"));
        EXPECT_FALSE(list.browseModel().data(list.browseModel().index(1, 0), Qt::DecorationRole).isNull());
        expectRowsOfLines(list, 3);
        // the locator and the keys move row by row, stacked or not
        key(list, Qt::Key_H, QStringLiteral("h"));
        EXPECT_EQ(list.currentRow(), 2);
        key(list, Qt::Key_Up);
        EXPECT_EQ(list.currentRow(), 1);
        picture(w, "datasett-liste.png");
        key(list, Qt::Key_Return);   // choose, as a double click does
    });
    ThreadContext::current().request = ThreadContext::SelectRecord;
    EXPECT_EQ(runBrowDatasett(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(rec(TableId::Datasett).text(DAT::DATASETT), QStringLiteral("Gammel kasse"));
}

// The users: the name above the user's datasett, beside the ident.
TEST_P(StackedLists, UsersShowNameAboveDatasett)
{
    addUser(QStringLiteral("KNO"), QStringLiteral("Kari Nordmann"), QStringLiteral("Hovedkasse"));
    addUser(QStringLiteral("PHA"), QStringLiteral("Per Hansen"), QString());
    addUser(QStringLiteral("ADMIN"), QStringLiteral("Systemansvarlig"), QStringLiteral("Avdeling Nord"));
    WindowScript run;
    run.in(QStringLiteral("BrowSaksbehandler"), [&](WindowController &w) {
        BrowseManager &list = *static_cast<BrowSaksbehandler &>(w).list();
        ASSERT_EQ(list.browseModel().columnCount(), 2);
        EXPECT_EQ(heading(list, 0), QStringLiteral("Ident"));
        EXPECT_EQ(heading(list, 1), QStringLiteral("Navn\nDatasett"));
        ASSERT_EQ(list.browseModel().rows(), 3);
        EXPECT_EQ(cell(list, 0, 0), QStringLiteral("ADMIN"));
        EXPECT_EQ(cell(list, 0, 1), QStringLiteral("Systemansvarlig\nAvdeling Nord"));
        EXPECT_EQ(cell(list, 2, 1), QStringLiteral("Per Hansen\n"));
        expectRowsOfLines(list, 2);
        key(list, Qt::Key_K, QStringLiteral("k"));
        EXPECT_EQ(list.currentRow(), 1);
        key(list, Qt::Key_Down);
        EXPECT_EQ(list.currentRow(), 2);
        picture(w, "saksbehandler-liste.png");
        press(w, "lukk");
    });
    ThreadContext::current().request = 0;
    BrowSaksbehandler users;
    EXPECT_EQ(users.RunWindow(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
}

// Paging over more stacked rows than a page of the list holds: Page Down
// moves by the rows in view, End and Home reach the last and the first.
TEST_P(StackedLists, KeysPageThroughStackedRowsByTheRowsInView)
{
    for (int i = 1; i <= 120; ++i)
        addUser(QStringLiteral("U%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Bruker %1").arg(i),
                QStringLiteral("Hovedkasse"));
    WindowScript run;
    run.in(QStringLiteral("BrowSaksbehandler"), [&](WindowController &w) {
        BrowseManager &list = *static_cast<BrowSaksbehandler &>(w).list();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(list.currentRow(), 0);
        const int inView = list.viewport()->height() / list.rowLinesHeight();
        ASSERT_GT(inView, 2);
        key(list, Qt::Key_PageDown);
        const int paged = list.currentRow();
        EXPECT_GE(paged, inView - 1);
        EXPECT_LE(paged, inView + 1);
        EXPECT_EQ(cell(list, paged, 0), QStringLiteral("U%1").arg(paged + 1, 3, 10, QLatin1Char('0')));
        key(list, Qt::Key_End);
        EXPECT_EQ(cell(list, list.currentRow(), 1), QStringLiteral("Bruker 120\nHovedkasse"));
        key(list, Qt::Key_Home);
        EXPECT_EQ(cell(list, list.currentRow(), 0), QStringLiteral("U001"));
        press(w, "lukk");
    });
    ThreadContext::current().request = 0;
    BrowSaksbehandler users;
    EXPECT_EQ(users.RunWindow(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
}

// The regions (a local file, so SQLite only): the number, then the
// description, the server and the database one above the other.
TEST_F(StackedLists, RegionsStackDescriptionServerAndDatabase)
{
    {
        Table t(tableDef(TableId::Innstillinger));
        ASSERT_TRUE(t.create());
        t.open();
        for (const char *nr : {"QX", "QY"}) {
            t.rec().clear();
            t.rec().setText(INN::REGION_NR, QString::fromLatin1(nr));
            t.rec().setText(INN::BESKRIVELSE, QStringLiteral("Region %1").arg(QLatin1String(nr)));
            t.rec().setText(INN::SERVERNAVN, QStringLiteral("sqlite"));
            t.rec().setText(INN::DATABASENAVN, QStringLiteral("region-%1.db").arg(QLatin1String(nr)));
            t.add();
            ASSERT_EQ(err(), 0) << ThreadContext::current().errorText().toStdString();
        }
        t.close();
    }
    FileManager &f = fm(TableId::Innstillinger);
    f.open();
    WindowScript run;
    run.in(QStringLiteral("BrowInnstillinger"), [&](WindowController &w) {
        BrowseManager &list = *static_cast<BrowInnstillinger &>(w).list();
        ASSERT_EQ(list.browseModel().columnCount(), 2);
        EXPECT_EQ(heading(list, 0), QStringLiteral("R"));
        EXPECT_EQ(heading(list, 1), QStringLiteral("Beskrivelse\nServernavn\nDatabasenavn"));
        ASSERT_EQ(list.browseModel().rows(), 2);
        EXPECT_EQ(cell(list, 1, 0), QStringLiteral("QY"));
        EXPECT_EQ(cell(list, 1, 1), QStringLiteral("Region QY\nsqlite\nregion-QY.db"));
        expectRowsOfLines(list, 3);
        picture(w, "region-liste.png");
        list.setCurrentIndex(list.browseModel().index(1, 1));
        press(w, "velg");
    });
    ThreadContext::current().request = ThreadContext::SelectRecord;
    EXPECT_EQ(runBrowInnstillinger(), ThreadContext::RequestCompleted);
    EXPECT_EQ(run.left(), 0);
    EXPECT_EQ(rec(TableId::Innstillinger).text(INN::REGION_NR), QStringLiteral("QY"));
    f.close();
}

PV_ON_BOTH_DATABASES(StackedLists);
