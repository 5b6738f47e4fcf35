// Every window of a clerk's day on a small screen: the main window, the
// cash-book list (at its own size and maximised), the entry form, the count
// list, the period list, the report list and a day book's preview fit the
// screen (or the frame's area), and show their columns and fields whole;
// the preview draws its page in the screen's own pixels. Measured from the
// widgets' geometry: a window's rectangle within the room it has, a
// control's rectangle not cut by its parents and on the screen, a column
// or an entry at least as wide as its text by the font's metrics.
//
// Runs through pv_add_screen_tests, on a 1024x768 screen and on 1920x1080
// at QT_SCALE_FACTOR=2 (a logical screen of 960x540); PV_TEST_SCREEN names
// the screen expected. On the prepared start directory of scripts/run,
// through the real frame. With PV_SCREENSHOT_DIR set it writes a picture
// of each window there.
#include "preparedstart.h"
#include "app/login.h"
#include "app/main_frame.h"
#include "data/dictionary.h"
#include "platform/window/browsemanager.h"
#include "support/windowscript.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
using TestSupport::ctl;
using TestSupport::pressIn;
using TestSupport::running;

void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

std::string text(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

// The window's rectangle within the room it has: a window in the frame's
// area within the area's visible part, a window of its own (its frame
// included) within the screen's work area.
void expectFits(QWidget *window, const char *what)
{
    ASSERT_TRUE(window) << what;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget())) {
        const QRect room = sub->mdiArea()->viewport()->rect();
        EXPECT_TRUE(room.contains(sub->geometry())) << what << ": " << text(sub->geometry()) << " in " << text(room);
        return;
    }
    const QRect room = window->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window->frameGeometry()))
        << what << ": " << text(window->frameGeometry()) << " on " << text(room);
}

// A control shown whole: visible, not cut by any of its parents, and on
// the screen.
void expectWhole(QWidget *c, const char *name)
{
    ASSERT_TRUE(c) << name;
    EXPECT_TRUE(c->isVisible()) << name;
    EXPECT_EQ(c->visibleRegion().boundingRect(), c->rect()) << name << " is cut by its window";
    const QRect global(c->mapToGlobal(QPoint(0, 0)), c->size());
    EXPECT_TRUE(c->screen()->availableGeometry().contains(global)) << name << " is off the screen: " << text(global);
}

// An entry shows its text whole: the room inside its frame and margins is
// at least the text's width.
void expectTextWhole(QLineEdit *e, const char *name)
{
    ASSERT_TRUE(e) << name;
    expectWhole(e, name);
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    const QMargins m = e->textMargins();
    const int room = e->width() - 2 * frame - 2 * 2 - m.left() - m.right();   // QLineEdit keeps 2 px each side
    EXPECT_GE(room, e->fontMetrics().horizontalAdvance(e->text()))
        << name << " cuts \"" << e->text().toStdString() << "\"";
}

// A list shows every column without scrolling sideways, each heading and
// each value in view whole (but in a column that takes the room the
// others leave); the named columns are among them.
void expectColumnsWhole(QTableView *list, const QStringList &named, const char *what)
{
    ASSERT_TRUE(list) << what;
    expectWhole(list, what);
    QHeaderView *h = list->horizontalHeader();
    QAbstractItemModel *m = list->model();
    const int padding = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) * 2;
    QStringList titles;
    int total = 0;
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i))
            continue;
        total += h->sectionSize(i);
        const QString title = m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        titles << title;
        int widest = 0;
        for (const QString &line : title.split(QLatin1Char('\n')))
            widest = qMax(widest, h->fontMetrics().horizontalAdvance(line));
        EXPECT_GE(h->sectionSize(i), widest + padding) << what << ": heading \"" << title.toStdString() << "\" cut";
        if (h->sectionResizeMode(i) == QHeaderView::Stretch)
            continue;   // a text column that takes the room left: its values may be cut
        for (int row = 0; row < m->rowCount(); ++row) {
            const QString value = m->index(row, i).data(Qt::DisplayRole).toString();
            EXPECT_GE(h->sectionSize(i), list->fontMetrics().horizontalAdvance(value) + padding)
                << what << ": \"" << value.toStdString() << "\" cut in " << title.toStdString();
        }
    }
    EXPECT_LE(total, list->viewport()->width()) << what << ": the columns need sideways scrolling";
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << what << ": sideways scrolling";
    for (const QString &name : named)
        EXPECT_TRUE(titles.contains(name)) << what << ": no column " << name.toStdString();
}

// The report screens of the day: the real preview window, measured once it
// shows and then closed; the other screens as the stand-in answers them.
class PreviewOnScreen : public Report::ScriptedScreens {
public:
    bool preview(const Report::Document &document, const QString &procedure) override
    {
        ++previews;
        m_open = true;
        QTimer::singleShot(0, [this] { measureWhenShown(); });
        const bool print = Report::QtScreens().preview(document, procedure);
        m_open = false;
        return print;
    }
    int measured = 0;

private:
    void measureWhenShown()
    {
        if (!m_open)
            return;
        QWidget *w = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("ReportPreview") && top->isVisible())
                w = top;
        if (!w) {
            QTimer::singleShot(10, [this] { measureWhenShown(); });
            return;
        }
        settle();
        expectFits(w, "the report preview");
        for (const char *control : {"printButton", "nextButton", "zoomInButton", "closeButton", "pageArea"})
            expectWhole(w->findChild<QWidget *>(QLatin1String(control)), control);
        // The page is drawn in the screen's own pixels.
        auto *page = w->findChild<QLabel *>(QStringLiteral("pageView"));
        const qreal ratio = w->devicePixelRatioF();
        EXPECT_EQ(ratio, qEnvironmentVariable("PV_TEST_PIXEL_RATIO").toDouble()) << "the screen's pixel ratio";
        EXPECT_EQ(page->pixmap().devicePixelRatio(), ratio);
        EXPECT_NEAR(page->pixmap().width(), page->width() * ratio, 1);
        ++measured;
        w->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    }
    bool m_open = false;
};

class ClerkScreens : public PreparedStart {
protected:
    void SetUp() override
    {
        PreparedStart::SetUp();
        m_shots = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    }
    void shot(QWidget *w, const QString &name)
    {
        if (m_shots.isEmpty() || !w)
            return;
        QDir().mkpath(m_shots);
        settle();
        EXPECT_TRUE(w->grab().save(QDir(m_shots).filePath(name + QStringLiteral(".png"))));
    }

    QString m_shots;
    PreviewOnScreen previewOnScreen;
    Report::ScreensScope previewScope{previewOnScreen};
};

} // namespace

TEST_F(ClerkScreens, EveryWindowOfTheDayFitsAndShowsItsFieldsWhole)
{
    const QString expected = qEnvironmentVariable("PV_TEST_SCREEN");
    if (expected.isEmpty())
        GTEST_SKIP() << "runs on the screens of pv_add_screen_tests";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), expected) << "the screen asked for";

    const QDate today = QDate::currentDate();
    const QString voucher = QDir(startDirectory).filePath(QStringLiteral("kvittering.pdf"));
    {
        QFile f(voucher);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n% kvittering\n");
    }
    setLoginWindow([](qint32 day) {
        return checkLogin(QStringLiteral("DEMO"), QStringLiteral("DEMO"), day) == LoginResult::Ok;
    });
    int frameStep = 0, entryStep = 0, counts = 0;
    {
        FrameWindow frame(CommandLine(QStringList()), today);
        WindowController::setTestDriver([&](WindowController &w) -> bool {
            const QString name = w.procedureName();
            if (name == QLatin1String("BrowDatasett")) {
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velg"));
                return true;
            }
            if (name == QLatin1String("FormKasseBok")) {
                switch (entryStep++) {
                case 0: {   // a new posting: the form as it opens
                    settle();
                    expectFits(w.window(), "the entry form");
                    for (const char *field : {"dato", "hovedbokkonto", "koststed", "prosjekt", "formaal", "kappost",
                                              "klientnummer", "filnavnDokument", "tekst", "debet", "kredit", "saldo",
                                              "regIdent", "regDato", "melding", "ok", "avbryt", "lagre", "hjelp"})
                        expectWhole(ctl<QWidget>(w, field), field);
                    shot(w.window(), QStringLiteral("kasseboksskjema"));
                    TestSupport::type(w, "hovedbokkonto", QStringLiteral("3900"));
                    return true;
                }
                case 1:
                    TestSupport::type(w, "koststed", QStringLiteral("2000"));
                    return true;
                case 2:
                    TestSupport::type(w, "formaal", QStringLiteral("200"));
                    return true;
                case 3:
                    ctl<QPlainTextEdit>(w, "tekst")->setPlainText(QStringLiteral("Salg av brosjyrer"));
                    w.post(WindowEvent::Accepted, ctl<QPlainTextEdit>(w, "tekst"));
                    return true;
                case 4:
                    TestSupport::type(w, "kredit", QStringLiteral("1000,00"));
                    return true;
                case 5:   // the receipt
                    dialogs.expectOpenFile(voucher);
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "velgDokument"));
                    return true;
                case 6:
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "ok"));
                    return true;
                case 7: {   // the saved posting, with who registered it and when
                    settle();
                    expectFits(w.window(), "the entry form");
                    auto *ident = ctl<QLineEdit>(w, "regIdent");
                    auto *dato = ctl<QLineEdit>(w, "regDato");
                    EXPECT_EQ(ident->text().trimmed(), QStringLiteral("DEMO"));
                    EXPECT_EQ(dato->text().trimmed().size(), 8) << dato->text().toStdString();
                    for (const char *field : {"regIdent", "regDato", "dato", "debet", "kredit", "saldo"})
                        expectTextWhole(ctl<QLineEdit>(w, field), field);
                    expectWhole(ctl<QLabel>(w, "regIdentLedetekst"), "regIdentLedetekst");
                    shot(w.window(), QStringLiteral("kasseboksskjema-lagret"));
                    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "avbryt"));
                    return true;
                }
                default:
                    ADD_FAILURE() << "the entry form stays open";
                    return false;
                }
            }
            if (name == QLatin1String("Skjema_telleliste")) {
                if (counts++ > 0) {
                    ADD_FAILURE() << "the count list stays open";
                    return false;
                }
                settle();
                expectFits(w.window(), "the count list");
                for (const char *field : {"fraDato", "tilDato", "kasseNr", "melding", "ok", "avbryt"})
                    expectWhole(ctl<QWidget>(w, field), field);
                // The counts scroll where the screen is too low: Tab from
                // the cash number to the last amount shows each field whole
                // as it reaches it.
                QWidget *field = ctl<QWidget>(w, "kasseNr");
                field->setFocus();
                QStringList reached;
                for (int i = 0; i < 20 && field != ctl<QWidget>(w, "utenlandskValutaBelop"); ++i) {
                    QTest::keyClick(field, Qt::Key_Tab);
                    settle();
                    field = w.window()->focusWidget();
                    if (!field)
                        break;
                    reached << field->objectName();
                    expectWhole(field, qPrintable(field->objectName()));
                }
                EXPECT_TRUE(reached.contains(QStringLiteral("kr05"))) << reached.join(u' ').toStdString();
                EXPECT_EQ(reached.value(reached.size() - 1), QStringLiteral("utenlandskValutaBelop"));
                ctl<QScrollArea>(w, "tabellRulle")->ensureWidgetVisible(ctl<QWidget>(w, "sumTelleliste"));
                settle();
                expectWhole(ctl<QWidget>(w, "sumTelleliste"), "sumTelleliste");
                shot(w.window(), QStringLiteral("telleliste"));
                w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, "avbryt"));
                return true;
            }
            if (&w != &frame)
                return false;
            settle();
            switch (frameStep++) {
            case 0:
                expectFits(frame.window(), "the main window");
                expectWhole(frame.datasettCombo(), "the datasett drop-combo");
                shot(frame.window(), QStringLiteral("hovedvindu"));
                w.post(WindowEvent::Accepted, ctl<QObject>(w, "toolKassebok"));
                return true;
            case 1: {
                WindowController *list = running(QStringLiteral("BrowKassebok"));
                if (!list) {
                    ADD_FAILURE() << "BrowKassebok is not open";
                    return false;
                }
                pressIn(list, "ny");
                return true;
            }
            case 2: {   // the list with the posting, at its own size and maximised
                WindowController *list = running(QStringLiteral("BrowKassebok"));
                const QStringList columns = {QStringLiteral("Dato"), QStringLiteral("Tekst"), QStringLiteral("Debet"),
                                             QStringLiteral("Kredit"), QStringLiteral("Saldo")};
                expectFits(list->window(), "the cash-book list");
                expectColumnsWhole(list->control<QTableView>(QStringLiteral("kassebokListe")), columns,
                                   "the cash-book list");
                shot(frame.window(), QStringLiteral("kassebok"));
                auto *sub = qobject_cast<QMdiSubWindow *>(list->window()->parentWidget());
                EXPECT_TRUE(sub) << "in the frame's area";
                if (sub) {
                    sub->showMaximized();
                    settle();
                    expectColumnsWhole(list->control<QTableView>(QStringLiteral("kassebokListe")), columns,
                                       "the cash-book list maximised");
                    shot(frame.window(), QStringLiteral("kassebok-maksimert"));
                    sub->showNormal();
                    settle();
                }
                // The period's summary, on the other tab.
                ctl<QTabWidget>(*list, "ark")->setCurrentIndex(1);
                settle();
                expectColumnsWhole(list->control<QTableView>(QStringLiteral("sammendragListe")),
                                   {QStringLiteral("Debet"), QStringLiteral("Kredit"), QStringLiteral("Kontotekst")},
                                   "the summary list");
                ctl<QTabWidget>(*list, "ark")->setCurrentIndex(0);
                pressIn(list, "endre");
                return true;
            }
            case 3:
                pressIn(running(QStringLiteral("BrowKassebok")), "telleliste");
                return true;
            case 4:
                pressIn(running(QStringLiteral("BrowKassebok")), "lukk");
                w.post(WindowEvent::Accepted, ctl<QObject>(w, "toolPerioder"));
                return true;
            case 5: {
                WindowController *list = running(QStringLiteral("BrowPeriode"));
                if (!list) {
                    ADD_FAILURE() << "BrowPeriode is not open";
                    return false;
                }
                expectFits(list->window(), "the period list");
                expectColumnsWhole(list->control<QTableView>(QStringLiteral("periodeListe")), {}, "the period list");
                shot(frame.window(), QStringLiteral("perioder"));
                pressIn(list, "lukk");
                w.post(WindowEvent::Accepted, ctl<QObject>(w, "toolRapporter"));
                return true;
            }
            case 6: {
                WindowController *list = running(QStringLiteral("BrowRapport"));
                if (!list) {
                    ADD_FAILURE() << "BrowRapport is not open";
                    return false;
                }
                list->processPending();   // its first reset fills the list
                settle();
                expectFits(list->window(), "the report list");
                expectColumnsWhole(list->control<QTableView>(QStringLiteral("rapportListe")), {}, "the report list");
                for (const char *control : {"lagRapport", "forhandsvisning", "lukk"})
                    expectWhole(ctl<QWidget>(*list, control), control);
                shot(frame.window(), QStringLiteral("rapporter"));
                // A day book to the preview.
                auto *preview = ctl<QCheckBox>(*list, "forhandsvisning");
                preview->setChecked(true);
                list->post(WindowEvent::Accepted, preview);
                list->processPending();
                TestSupport::chooseRow(*list, "rapportListe", RAP::RAPPORTNAVN, QStringLiteral("RAPPORT02"));
                pressIn(list, "lagRapport");
                for (int k = 0; k < 5; ++k)
                    QCoreApplication::processEvents();
                pressIn(list, "lukk");
                w.post(WindowEvent::CloseWindow);
                return true;
            }
            default:
                w.post(WindowEvent::CloseWindow);
                return true;
            }
        });
        runToEnd(frame);
    }
    EXPECT_EQ(frameStep, 7);
    EXPECT_EQ(entryStep, 8);
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(previewOnScreen.measured, 1) << "the day book's preview";
}
