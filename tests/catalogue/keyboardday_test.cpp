// A clerk's day on the prepared start directory by the keyboard alone: every
// step is a key pressed where the focus is (no control set directly, no
// click): the login, the datasett, the cash book by its shortcut, a new
// posting with its lookups, "Kopi", "Endre" and "Slette" by their letters,
// the count list, a report to preview, the closing of the period, and the
// end of the program.
#include "prepareddirectory.h"
#include "cashbook/formkassebok.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTabWidget>
#include <QTest>

namespace {
using Prepared::PreparedDirectory;
using TestSupport::ctl;
using TestSupport::running;

// The control with the focus now (the active window when none has it).
QWidget *focused()
{
    QWidget *f = QApplication::focusWidget();
    return f ? f : QApplication::activeWindow();
}

QString focusName()
{
    const QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
}

// The program takes the events of its windows between two keys, as its own
// loop does.
void pump()
{
    QCoreApplication::processEvents();
    for (WindowController *w : std::vector<WindowController *>(WindowController::running()))
        w->processPending();
}

// And after a key that starts something: a button pressed by its letter
// (Qt presses it after a short show), a window shown and activated.
void settle()
{
    QTest::qWait(160);
    pump();
    // What a window manager does when the active window closes: the window
    // left on top (the modal one, else the frame) becomes the active one.
    if (!QApplication::activeWindow()) {
        QWidget *top = QApplication::activeModalWidget();
        if (!top && WindowController::mdiArea())
            top = WindowController::mdiArea()->window();
        if (top) {
            top->activateWindow();
            QTest::qWait(20);
        }
    }
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = focused();
    ASSERT_TRUE(target) << "no window has the focus";
    QTest::keyClick(target, k, mods);
    settle();
}

void typeText(const QString &text)
{
    QWidget *target = focused();
    ASSERT_TRUE(target) << "no window has the focus";
    QTest::keyClicks(target, text);
    pump();
}

// Tab until the focus is on the control of that name; false after a round.
bool tabTo(const char *name)
{
    for (int i = 0; i < 60; ++i) {
        if (focusName() == QLatin1String(name))
            return true;
        QTest::keyClick(focused(), Qt::Key_Tab);
        pump();
    }
    return focusName() == QLatin1String(name);
}

// The names Tab stops on from the focus until it comes back.
QStringList tabRound()
{
    const QWidget *start = QApplication::focusWidget();
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        pump();
        if (QApplication::focusWidget() == start)
            break;
        names << focusName();
    }
    return names;
}

} // namespace

TEST_F(PreparedDirectory, AClerksDayByTheKeyboardAlone)
{
    user.voucher = QDir(startDirectory).filePath(QStringLiteral("kvittering.pdf"));
    {
        QFile f(user.voucher);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n% kvittering\n");
    }
    setLoginWindow({});   // the real login window
    QDate calendarOpenedOn;
    setDateChooser([&](QWidget *, const QDate &start) {
        calendarOpenedOn = start;
        return start;
    });
    const auto postings = [this] {
        return value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Kassebok\" NOT INDEXED")).toInt();
    };
    const auto cashBookTab = [] {
        WindowController *list = running(QStringLiteral("BrowKassebok"));
        auto *tabs = list ? list->control<QTabWidget>(QStringLiteral("ark")) : nullptr;
        return tabs ? tabs->currentIndex() : -1;
    };

    // Tab from "..." of the document on round the new posting: field to
    // field in reading order, past the read-only ones ("Filnavn dokument",
    // "Saldo", "År", "Periode", "Registrert av" and its date), the lookup
    // buttons and the standard posting buttons.
    const QStringList entryOrder{"slettVedlegg", "apneDokument", "tekst", "debet", "kredit", "kvittering",
                                 "autoNyPost", "utforsker", "lagre", "ok", "avbryt", "hjelp",
                                 "qt_tabwidget_tabbar", "bilagsnr", "dato", "hovedbokkonto", "koststed",
                                 "prosjekt", "formaal", "kappost", "klientnummer"};
    const QStringList countOrder{"tilDato", "kasseNr", "kr1000", "kr500", "kr200", "kr100", "kr50", "kr20",
                                 "kr10", "kr5", "kr1", "kr05", "uregBilag", "uregBilagBelop",
                                 "utenlandskValuta", "utenlandskValutaBelop", "skrivUt", "hjelp", "ok",
                                 "avbryt"};

    QStringList trace, entryTabs, countTabs;
    std::map<QString, int> steps;
    QString entry;   // what the entry form was opened for
    std::map<QString, int> postingsAfter;
    int changed = -1;
    int documentsAfterCheckBox = -1, documentsAfterList = -1, previews = -1;
    QStringList closingMessages;
    FrameWindow frame(CommandLine(QStringList()), QDate::currentDate());
    WindowController::setTestDriver([&](WindowController &w) -> bool {
        const QString name = w.procedureName();
        const int step = steps[name]++;
        settle();
        trace << QStringLiteral("%1 %2 %3, focus on %4").arg(name, entry).arg(step).arg(focusName());
        if (step > 12) {
            ADD_FAILURE() << name.toStdString() << " stays open";
            return false;
        }
        if (name == QLatin1String("Login")) {
            typeText(QStringLiteral("DEMO"));
            key(Qt::Key_Tab);
            typeText(QStringLiteral("DEMO"));
            key(Qt::Key_Return);
            return true;
        }
        if (name == QLatin1String("BrowDatasett")) {   // level 4 chooses the datasett at start
            key(Qt::Key_Return);
            return true;
        }
        if (name == QLatin1String("BrowHovedbokkonto") || name == QLatin1String("BrowKoststed")) {
            // F4 opened the list on the code typed in the entry
            key(Qt::Key_Return);
            return true;
        }
        if (name == QLatin1String("Skjema_telleliste")) {
            if (countTabs.isEmpty())
                countTabs = tabRound();
            key(Qt::Key_Return);
            return true;
        }
        if (name == QLatin1String("FormKasseBok")) {
            if (entry == QLatin1String("ny")) {
                switch (step) {
                case 0:   // the form opens on the date; F4 there is its calendar
                    EXPECT_EQ(focusName(), QStringLiteral("dato"));
                    key(Qt::Key_F4);
                    EXPECT_EQ(calendarOpenedOn, QDate::currentDate());
                    key(Qt::Key_Tab);
                    EXPECT_EQ(focusName(), QStringLiteral("hovedbokkonto"));
                    typeText(QStringLiteral("3900"));
                    key(Qt::Key_F4);
                    return true;
                case 1:
                    EXPECT_EQ(ctl<QLineEdit>(w, "hovedbokkonto")->text().trimmed(), QStringLiteral("3900"));
                    key(Qt::Key_Tab);
                    typeText(QStringLiteral("2000"));
                    key(Qt::Key_F4);
                    return true;
                case 2:
                    EXPECT_EQ(ctl<QLineEdit>(w, "koststed")->text().trimmed(), QStringLiteral("2000"));
                    key(Qt::Key_Tab);
                    key(Qt::Key_Tab);
                    EXPECT_EQ(focusName(), QStringLiteral("formaal"));
                    typeText(QStringLiteral("200"));
                    EXPECT_TRUE(tabTo("velgDokument"));
                    key(Qt::Key_Space);   // the voucher, through the file dialog
                    return true;
                case 3:
                    entryTabs = tabRound();
                    EXPECT_TRUE(tabTo("tekst"));
                    typeText(QStringLiteral("Salg av brosjyrer"));
                    EXPECT_TRUE(tabTo("kredit"));
                    typeText(QStringLiteral("1000,00"));
                    key(Qt::Key_Return);   // OK
                    return true;
                default:
                    break;
                }
            } else if (entry == QLatin1String("kopi")) {
                // F6 is "Standardpostering" (its list is left with Esc)
                key(Qt::Key_F6);
                EXPECT_EQ(steps[QStringLiteral("BrowStandardposteringer")], 1);
                // a copy comes without the voucher: OK waits for one
                EXPECT_TRUE(tabTo("velgDokument"));
                key(Qt::Key_Space);
                key(Qt::Key_Return);
                return true;
            } else if (entry == QLatin1String("endre")) {
                EXPECT_TRUE(tabTo("kredit"));
                typeText(QStringLiteral("500"));
                key(Qt::Key_Return);
                return true;
            } else {   // "Slette", and the closing's difference posting: OK
                key(Qt::Key_Return);
                return true;
            }
            return false;
        }
        if (&w != &frame)
            return false;
        const auto open = [&](const char *what, Qt::Key k, Qt::KeyboardModifiers mods) {
            entry = QString::fromLatin1(what);
            steps[QStringLiteral("FormKasseBok")] = 0;
            key(k, mods);
            postingsAfter[entry] = postings();
            EXPECT_EQ(cashBookTab(), 0) << what << ": the button, not the tab";
        };
        switch (step) {
        case 0:
            key(Qt::Key_K, Qt::ControlModifier);
            EXPECT_TRUE(running(QStringLiteral("BrowKassebok"))) << "Ctrl+K opens the cash book";
            return true;
        case 1:
            open("ny", Qt::Key_N, Qt::AltModifier);
            return true;
        case 2:
            open("kopi", Qt::Key_K, Qt::AltModifier);
            return true;
        case 3:
            open("endre", Qt::Key_E, Qt::AltModifier);
            changed = value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Kassebok\" NOT INDEXED WHERE \"KREDIT\" = 50000")).toInt();
            return true;
        case 4:
            open("slette", Qt::Key_S, Qt::AltModifier);
            return true;
        case 5:
            // the tabs by the arrows on the tab row; the buttons without a
            // letter by Tab and Space
            EXPECT_TRUE(tabTo("qt_tabwidget_tabbar"));
            key(Qt::Key_Right);
            EXPECT_EQ(cashBookTab(), 1) << "Sammendrag";
            key(Qt::Key_Left);
            EXPECT_EQ(cashBookTab(), 0);
            EXPECT_TRUE(tabTo("telleliste"));
            key(Qt::Key_Space);
            return true;
        case 6:
            key(Qt::Key_R, Qt::ControlModifier);
            EXPECT_TRUE(running(QStringLiteral("BrowRapport"))) << "Ctrl+R opens the reports";
            return true;
        case 7: {
            // a preliminary cash-day book ("F" finds the first, Down the next)
            const size_t before = screens.documents.size();
            const int previewsBefore = screens.previews;
            typeText(QStringLiteral("F"));
            key(Qt::Key_Down);
            EXPECT_TRUE(tabTo("forhandsvisning"));
            auto *preview = ctl<QCheckBox>(*running(QStringLiteral("BrowRapport")), "forhandsvisning");
            EXPECT_FALSE(preview->isChecked());
            key(Qt::Key_Space);
            EXPECT_TRUE(preview->isChecked()) << "Space ticks the box";
            key(Qt::Key_Return);
            EXPECT_TRUE(preview->isChecked());
            documentsAfterCheckBox = int(screens.documents.size() - before);
            EXPECT_TRUE(tabTo("rapportListe"));
            key(Qt::Key_Return);
            documentsAfterList = int(screens.documents.size() - before);
            previews = screens.previews - previewsBefore;
            return true;
        }
        case 8:
            key(Qt::Key_Escape);
            EXPECT_FALSE(running(QStringLiteral("BrowRapport"))) << "Esc closes the report list";
            return true;
        case 9:
            key(Qt::Key_P, Qt::ControlModifier);
            EXPECT_TRUE(running(QStringLiteral("BrowPeriode"))) << "Ctrl+P opens the periods";
            key(Qt::Key_Escape);
            EXPECT_FALSE(running(QStringLiteral("BrowPeriode")));
            return true;
        case 10:
            entry = QStringLiteral("avslutt");
            steps[QStringLiteral("FormKasseBok")] = 0;
            user.messages.clear();
            EXPECT_TRUE(tabTo("avsluttPeriode"));
            key(Qt::Key_Space);
            closingMessages = user.messages;
            return true;
        case 11:
            key(Qt::Key_Q, Qt::ControlModifier);
            return true;
        default:
            ADD_FAILURE() << "Ctrl+Q leaves the program open";
            return false;
        }
    });
    runToEnd(frame);
    setDateChooser({});
    SCOPED_TRACE(trace.join(u'\n').toStdString());
    EXPECT_EQ(steps[QStringLiteral("Main")], 12) << "every step of the frame, and no more";

    EXPECT_EQ(entryTabs, entryOrder);
    EXPECT_EQ(countTabs, countOrder);
    EXPECT_EQ(postingsAfter[QStringLiteral("ny")], 1);
    EXPECT_EQ(postingsAfter[QStringLiteral("kopi")], 2);
    EXPECT_EQ(postingsAfter[QStringLiteral("endre")], 2);
    EXPECT_EQ(changed, 1) << "one posting changed to 500,00";
    EXPECT_EQ(postingsAfter[QStringLiteral("slette")], 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Kassebok\" NOT INDEXED WHERE \"HOVEDBOKKONTO\" COLLATE BINARY "
                                   "= '3900' AND \"KOSTSTED\" COLLATE BINARY = '2000' AND \"FORMAAL\" COLLATE BINARY = '200'"))
                  .toInt(),
              1)
        << "the accounts looked up and typed";
    EXPECT_EQ(documentsAfterCheckBox, 0) << "Return on \"Forhåndsvisning\" makes no report";
    EXPECT_EQ(documentsAfterList, 1);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(closingMessages.contains(QStringLiteral("Rapport for periodeavslutning er lagret!")))
        << closingMessages.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM \"HK_Periode\" NOT INDEXED WHERE \"LOCK\" = 1")).toInt(), 1)
        << "the period closed";
}
