// The standard-posting form by the keyboard: Tab from field to field in
// reading order, past the "..." buttons, and each "..." by F4 in its entry,
// with real key presses into the real controls.
#include "masterwindowsfixture.h"

namespace {
using namespace MasterWindowsTest;

class StandardPostingKeys : public MasterWindows {};

// Where the focus of the window is, by name.
QString focusName(WindowController &w)
{
    QWidget *f = w.window()->focusWidget();
    return f ? f->objectName() : QString();
}

void key(WindowController &w, Qt::Key k)
{
    QWidget *f = w.window()->focusWidget();
    ASSERT_TRUE(f) << "nothing has the focus";
    QTest::keyClick(f, k);
}

// A new template typed by the keyboard alone: Tab goes round the fields
// and the buttons at the bottom, never to a "...", whose tip names F4;
// F4 in each account entry opens its list on what is typed there, Return
// in the list chooses, and the focus is back in the entry.
TEST_P(StandardPostingKeys, TabGoesFieldToFieldAndF4OpensEachLookup)
{
    struct Lookup {
        const char *entry;
        const char *list;
        const char *typed;
        const char *chosen;
        const char *text;
    };
    const Lookup lookups[] = {
        {"hovedbokkonto", "BrowHovedbokkonto", "68", "6800", "Kontorrekvisita"},
        {"koststed", "BrowKoststed", "2", "200", "Drift"},
        {"prosjekt", "BrowProsjekt", "P", "P1", "Prosjekt en"},
        {"formaal", "BrowFormaal", "0", "01", "Formål en"},
    };
    WindowScript script;
    script.in(QStringLiteral("FormStandardpostering"), [](WindowController &w) {
        EXPECT_EQ(focusName(w), QStringLiteral("beskrivelse")) << "the form opens on its first field";
        for (const char *b : {"hovedbokkontoOppslag", "koststedOppslag", "prosjektOppslag", "formaalOppslag"})
            EXPECT_TRUE(ctl(w, b)->toolTip().endsWith(QStringLiteral(" (F4)"))) << b;
        QStringList round;
        for (int i = 0; i < 20; ++i) {
            key(w, Qt::Key_Tab);
            if (focusName(w) == QLatin1String("beskrivelse"))
                break;
            round << focusName(w);
        }
        EXPECT_EQ(round, (QStringList{"hovedbokkonto", "koststed", "prosjekt", "formaal", "tekst", "ok", "avbryt",
                                      "hjelp"}));
        QTest::keyClicks(w.window()->focusWidget(), QStringLiteral("Rekvisita"));
    });
    for (const Lookup &l : lookups) {
        script.in(QStringLiteral("FormStandardpostering"), [l](WindowController &w) {
            for (int i = 0; i < 20 && focusName(w) != QLatin1String(l.entry); ++i)
                key(w, Qt::Key_Tab);
            ASSERT_EQ(focusName(w), QLatin1String(l.entry));
            QTest::keyClicks(w.window()->focusWidget(), QString::fromLatin1(l.typed));
            key(w, Qt::Key_F4);
        });
        script.in(QString::fromLatin1(l.list), [](WindowController &w) { QTest::keyClick(&listOf(w), Qt::Key_Return); });
    }
    script.in(QStringLiteral("FormStandardpostering"), [&](WindowController &w) {
        for (const Lookup &l : lookups) {
            EXPECT_EQ(ctl<QLineEdit>(w, l.entry)->text(), QString::fromLatin1(l.chosen));
            EXPECT_EQ(ctl<QLabel>(w, (std::string(l.entry) + "Tekst").c_str())->text(), QString::fromUtf8(l.text));
        }
        EXPECT_EQ(focusName(w), QStringLiteral("formaal")) << "back in the entry of the last lookup";
        press(w, "ok");
    });
    rec(TableId::Standardposteringer).clear();
    ThreadContext::current().request = ThreadContext::InsertRecord;
    EXPECT_EQ(FormStandardpostering(), ThreadContext::RequestCompleted);
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(templates(), QStringList{"Rekvisita|6800|200|P1|01|"});
}

PV_ON_BOTH_DATABASES(StandardPostingKeys);

} // namespace
