// A posting the form only shows (a locked period, a delete, a view, too low
// rights) looks so: its entries are disabled and a key typed into one
// changes nothing; the cash tab, open to be read, shows its entries on the
// window's background. A posting that can be changed takes the same key.
#include "entryformfixture.h"
#include "platform/window/readonlylook.h"
#include <QKeyEvent>

namespace {

using TestSupport::typeKey;

QString shown(QWidget *control)
{
    if (auto *pe = qobject_cast<QPlainTextEdit *>(control))
        return pe->toPlainText();
    return static_cast<QLineEdit *>(control)->text();
}

// Drawn on the window's background, not the white of an entry.
bool greyed(QWidget *control)
{
    const QPalette &p = control->palette();
    return ReadOnlyLook::looksReadOnly(control) && p.color(QPalette::Base) == p.color(QPalette::Window);
}

} // namespace

TEST_F(CashbookForms, APostingThatIsOnlyShownLooksSoAndTakesNoKeys)
{
    addPosting(2, 1, "6300", 10000);
    addPosting(3, 2, "6300", 10000);
    struct Case {
        const char *what;
        const char *ident;
        int request;
        int periode;
        bool editable;
    };
    using R = ThreadContext;
    const Case cases[] = {
        {"locked period", "SYSTEM", R::ChangeRecord, 2, false},
        {"delete", "L3", R::DeleteRecord, 3, false},
        {"view", "L2", R::ViewRecord, 3, false},
        {"read rights only", "L1", R::ChangeRecord, 3, false},
        {"change", "SYSTEM", R::ChangeRecord, 3, true},
    };
    const QString out = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        glo().IDENT = QString::fromLatin1(c.ident);
        Script run;
        run.form([&](WindowController &w) {
            for (const char *name : {"dato", "hovedbokkonto", "koststed", "klientnummer", "tekst", "debet", "kredit"}) {
                SCOPED_TRACE(name);
                QWidget *entry = ctl(w, name);
                const QString before = shown(entry);
                typeKey(entry, Qt::Key_7, QStringLiteral("7"));
                EXPECT_EQ(entry->isEnabled(), c.editable);
                EXPECT_EQ(shown(entry) != before, c.editable) << "typed: " << shown(entry).toStdString();
            }
            // shown always, typed never: the window's background
            for (const char *name : {"aar", "periode", "saldo", "kasseHovedbokkonto", "kasseKoststed", "debetKasse"})
                EXPECT_TRUE(greyed(ctl(w, name))) << name;
            EXPECT_EQ(greyed(ctl(w, "hovedbokkonto")), !c.editable) << "follows the entry as it changes";
            EXPECT_TRUE(ctl(w, "kasseHovedbokkonto")->isEnabled()) << "the cash tab can be read";
            if (!out.isEmpty() && c.request == R::ChangeRecord && c.periode == 2) {
                for (int i = 0; i < 20; ++i)
                    QCoreApplication::processEvents();
                EXPECT_TRUE(w.window()->grab().save(out + QStringLiteral("/skjema-laast-periode.png")));
            }
            press(w, "avbryt");
        });
        if (c.editable)
            dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
        onPosting(c.request, c.periode, c.periode - 1);
        EXPECT_EQ(run.left(), 0);
    }
    const std::vector<Record> locked = stored(2);
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0].text(K_B::TEKST), QStringLiteral("Bilag 1"));
}
