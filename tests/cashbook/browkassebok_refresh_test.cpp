// The cash-book list shows again what other windows and the period closing
// changed: when it gets the focus back in the frame, and after a closing
// whatever the closing answered.
#include "cashbooklist.h"
#include "periods/periodprocs.h"
#include <QMdiSubWindow>

using namespace CashbookListTest;

namespace {
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

QMdiSubWindow *subWindowOf(QMdiArea &area, WindowController &w)
{
    for (QMdiSubWindow *sub : area.subWindowList())
        if (sub->widget() == w.window())
            return sub;
    return nullptr;
}

void closeWindow(QPointer<WindowController> &w)
{
    if (!w)
        return;
    w->post(WindowEvent::CloseWindow);
    for (int i = 0; i < 20 && w; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
}

// The opening balance changed in the period list, in the frame beside the
// cash-book list: the list shows it as soon as the user goes back to it.
TEST_F(CashbookList, TheOpeningBalanceFollowsThePeriodListWhenTheListIsActivatedAgain)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050});
    glo().AAR = QStringLiteral("2024");
    glo().PERIODE = 1;
    ProgramStart::setDictionaryHooks(DictionaryStart, DictionaryKill);
    installPeriodProcedures();
    QMainWindow frame;
    QMdiArea *area = showWindowArea(frame);

    QPointer<WindowController> list = WindowController::startOnNewContext(std::make_unique<BrowKassebok>());
    ASSERT_NE(list.data(), nullptr);
    settle();
    EXPECT_EQ(list->control<QLabel>(QStringLiteral("inngSaldo"))->text(), QStringLiteral("0,00"));
    QPointer<WindowController> periods = Procedures::start(Procedure::BrowPeriode);
    ASSERT_NE(periods.data(), nullptr);
    settle();
    ASSERT_EQ(area->activeSubWindow(), subWindowOf(*area, *periods));
    {
        // the incoming balance as the period list's change writes it
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, QStringLiteral("2024"));
        t->rec().setNum(PER::PERIODE, 1);
        t->get(PER::PERIODE_KEY);
        t->rec().setMoney(PER::INNG_SALDO, Money::fromOre(150000));
        t->put();
        ASSERT_EQ(err(), 0);
    }
    // back to the cash-book list, as a click on it does
    area->setActiveSubWindow(subWindowOf(*area, *list));
    settle();
    EXPECT_EQ(list->control<QLabel>(QStringLiteral("inngSaldo"))->text(), QStringLiteral("1.500,00"));

    closeWindow(periods);
    closeWindow(list);
    EXPECT_TRUE(list.isNull());
    WindowController::setMdiArea(nullptr);
    Procedures::resetToDefaults();
    ProgramStart::setDictionaryHooks({}, {});
}

// A closing that fails part-way has written some of its rows (the period
// locked here, as another step or station may leave it): the list shows
// them all the same.
TEST_F(CashbookList, AFailedClosingResetsTheListAllTheSame)
{
    addPeriod(QStringLiteral("2024"), 1);
    addPosting({1, 1, QStringLiteral("Taxi"), 45050});
    closing = [] {
        auto t = direct(TableId::Periode);
        t->rec().setText(PER::AAR, QStringLiteral("2024"));
        t->rec().setNum(PER::PERIODE, 1);
        t->get(PER::PERIODE_KEY);
        t->rec().setNum(PER::LOCK, 1);
        t->rec().setMoney(PER::UTG_SALDO, Money::fromOre(-45050));
        t->put();
        EXPECT_EQ(err(), 0);
        return 1;   // a later step failed
    };
    Driver driver;
    driver
        .then([&](BrowKassebok &w) {
            EXPECT_FALSE(w.periodLocked());
            press(w, "avsluttPeriode");
        })
        .then([&](BrowKassebok &w) {
            EXPECT_TRUE(w.periodLocked()) << "the list read the period again";
            const BrowseModel &m = w.postingList()->browseModel();
            ASSERT_EQ(m.rows(), 1);
            EXPECT_EQ(m.data(m.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0))
                << "the postings shown as locked";
        });
    EXPECT_EQ(run(), ThreadContext::RequestCompleted);
    EXPECT_EQ(driver.left(), 0);
    EXPECT_EQ(closings, QStringList{"2024-1"});
}
