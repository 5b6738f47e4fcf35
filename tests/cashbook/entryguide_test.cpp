// The entry form's help page (docs/guide/skjema-kassebok.html) followed as
// it is written: its account of the amounts (a Debet is paid out of the
// cash, a Kredit received into it), its example, and the question a
// changed new posting asks when it is closed with Esc.
#include "entryformfixture.h"
#include <QFile>
#include <QTest>

namespace {

QString entryFormPage()
{
    QFile f(QStringLiteral(PV_GUIDE_DIR "/skjema-kassebok.html"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST_F(CashbookForms, TheGuidesAmountsAndCloseQuestionAreWhatTheFormDoes)
{
    const QString page = entryFormPage();
    ASSERT_TRUE(page.contains(QStringLiteral("<b>Debet</b> (betalt ut av kassa: kassa får kredit)")));
    ASSERT_TRUE(page.contains(QStringLiteral("<b>Kredit</b> (betalt inn i kassa: kassa får debet)")));
    ASSERT_TRUE(page.contains(QStringLiteral("for eksempel <kbd>312</kbd> som blir 312,00")));
    ASSERT_TRUE(page.contains(QStringLiteral("spør programmet «Save Record»")));
    ASSERT_TRUE(page.contains(QStringLiteral("<b>No</b> lukker uten å lagre")));

    // The page's example in Debet, then in Kredit: out of the cash, then in.
    for (const char *field : {"debet", "kredit"}) {
        SCOPED_TRACE(field);
        Script run;
        run.form([field](WindowController &w) {
            typeAccounts(w, "6800");
            type(w, field, QStringLiteral("312"));
            EXPECT_EQ(text(w, field), QStringLiteral("312,00"));
            press(w, "ok");
        });
        ASSERT_EQ(newPosting(), ThreadContext::RequestCompleted);
        EXPECT_EQ(run.left(), 0);
    }
    const std::vector<Record> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].money(K_B::DEBET).ore(), 31200);
    EXPECT_EQ(rows[0].money(K_B::KREDIT_KASSE).ore(), 31200) << "a Debet is paid out of the cash";
    EXPECT_EQ(rows[0].money(K_B::DEBET_KASSE).ore(), 0);
    EXPECT_EQ(rows[0].money(K_B::SALDO).ore(), 100000 - 31200) << "the cash holds less";
    EXPECT_EQ(rows[1].money(K_B::KREDIT).ore(), 31200);
    EXPECT_EQ(rows[1].money(K_B::DEBET_KASSE).ore(), 31200) << "a Kredit is received into the cash";
    EXPECT_EQ(rows[1].money(K_B::KREDIT_KASSE).ore(), 0);
    EXPECT_EQ(rows[1].money(K_B::SALDO).ore(), 100000) << "the cash holds as much again";

    // Esc on a changed new posting asks; No closes without saving.
    Script esc;
    esc.form([](WindowController &w) {
        type(w, "debet", QStringLiteral("312"));
        QTest::keyClick(ctl(w, "debet"), Qt::Key_Escape);
    });
    dialogs().expectMessage(SaveRecordText, QStringLiteral("No"), QStringLiteral("Save Record"));
    EXPECT_EQ(newPosting(), ThreadContext::RequestCancelled);
    EXPECT_EQ(esc.left(), 0);
    EXPECT_EQ(dialogs().pending(), 0);
    EXPECT_EQ(stored().size(), 2u);
}

