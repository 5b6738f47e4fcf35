#include "support/scripteddialogs.h"
#include <gtest/gtest.h>

TEST(ScriptedDialogs, AnswersFromTheScriptAndRecordsEveryBox)
{
    Dialogs *before = &Dialogs::instance();
    {
        ScriptedDialogs script;
        DialogsScope scope(script);
        ASSERT_EQ(&Dialogs::instance(), &script);

        script.expectMessage(QStringLiteral("Skal perioden slettes?"), 2, QStringLiteral("Advarsel!"))
            .expectMessage(QString(), QStringLiteral("Nei"))
            .expectMessageContaining(QStringLiteral("Feil: disk full"))
            .expectOpenFile(QStringLiteral("/data/konto.sdv"), QStringLiteral("Velg importfile"))
            .expectDirectory(QString())
            .expectPrinter(QStringLiteral("HP"));

        Dialogs &d = Dialogs::instance();
        EXPECT_EQ(d.message(QStringLiteral("Skal perioden slettes?"), QStringLiteral("Advarsel!"),
                            Dialogs::Exclamation, QStringLiteral("&Ja|&Nei"), 2),
                  2);
        EXPECT_EQ(d.message(QStringLiteral("Noe annet"), QString(), Dialogs::Question, QStringLiteral("&Ja|&Nei"), 1),
                  2);
        EXPECT_EQ(d.message(QStringLiteral("Kan ikke åpne: Kassebok|Feil: disk full")), 1);
        EXPECT_EQ(d.openFile(QStringLiteral("Velg importfile"), QStringLiteral("/data"),
                             QStringLiteral("Sdv filer|*.sdv|Alle filer|*.*")),
                  QStringLiteral("/data/konto.sdv"));
        EXPECT_EQ(d.chooseDirectory(QStringLiteral("Velg katalog"), QStringLiteral("/data")), QString());
        EXPECT_EQ(d.choosePrinter(QStringLiteral("Canon"), QStringLiteral("Velg skriver")), QStringLiteral("HP"));

        EXPECT_TRUE(script.failures().isEmpty()) << script.failures().join(u'\n').toStdString();
        ASSERT_EQ(script.shown().size(), 6u);
        const auto &first = script.shown().front();
        EXPECT_EQ(first.caption, QStringLiteral("Advarsel!"));
        EXPECT_EQ(first.icon, Dialogs::Exclamation);
        EXPECT_EQ(first.buttons, QStringLiteral("&Ja|&Nei"));
        EXPECT_EQ(first.defaultButton, 2);
        EXPECT_EQ(script.shown().at(3).buttons, QStringLiteral("Sdv filer|*.sdv|Alle filer|*.*"));
        EXPECT_EQ(script.messageTexts().size(), 3);
    }
    EXPECT_EQ(&Dialogs::instance(), before);
}

TEST(ScriptedDialogs, ReportsWhatTheScriptDidNotExpect)
{
    ScriptedDialogs script;
    DialogsScope scope(script);
    Dialogs &d = Dialogs::instance();

    // Nothing scripted: answered 0, reported.
    EXPECT_EQ(d.message(QStringLiteral("Uventet"), QStringLiteral("Advarsel!")), 0);
    ASSERT_EQ(script.failures().size(), 1);
    EXPECT_TRUE(script.failures().first().contains(QStringLiteral("Uventet")));

    // Other text than scripted: answered 0, the script waits for its box.
    script.reset();
    script.expectMessage(QStringLiteral("Lagre?"), 1);
    EXPECT_EQ(d.message(QStringLiteral("Slette?")), 0);
    EXPECT_EQ(script.pending(), 1);
    EXPECT_EQ(d.message(QStringLiteral("Lagre?"), QString(), Dialogs::Question, QStringLiteral("&Ja|&Nei"), 1), 1);
    EXPECT_EQ(script.failures().size(), 1);

    // A button the box does not have, a dialog of another kind, a step
    // never reached.
    script.reset();
    script.expectMessage(QString(), QStringLiteral("Avbryt"))
        .expectMessage(QString(), 3)
        .expectSaveFile(QStringLiteral("/tmp/a.xls"))
        .expectPrinter(QStringLiteral("HP"));
    EXPECT_EQ(d.message(QStringLiteral("A"), QString(), Dialogs::None, QStringLiteral("&Ja|&Nei"), 1), 0);
    EXPECT_EQ(d.message(QStringLiteral("B"), QString(), Dialogs::None, QStringLiteral("OK"), 1), 0);
    EXPECT_EQ(d.openFile(QStringLiteral("Velg"), QString(), QString()), QString());
    EXPECT_EQ(script.failures().size(), 5) << script.failures().join(u'\n').toStdString();
    script.reset();
}

TEST(Dialogs, SharedHelpers)
{
    EXPECT_EQ(Dialogs::buttonLabels(QStringLiteral("&Ja|&Nei")), QStringList({"&Ja", "&Nei"}));
    EXPECT_EQ(Dialogs::buttonLabels(QString()), QStringList({"&OK"}));
    EXPECT_EQ(Dialogs::plainLabel(QStringLiteral("&Lagre && lukk")), QStringLiteral("Lagre & lukk"));
    EXPECT_EQ(Dialogs::displayText(QStringLiteral("Linje 1|Linje 2")), QStringLiteral("Linje 1\nLinje 2"));
    EXPECT_EQ(Dialogs::qtFilter(QStringLiteral("Sdv filer|*.sdv|Txt filer|*.txt;*.TXT|Alle filer|*.* ")),
              QStringLiteral("Sdv filer (*.sdv);;Txt filer (*.txt *.TXT);;Alle filer (*.*)"));
    EXPECT_EQ(Dialogs::qtFilter(QStringLiteral("PDF (*.pdf)")), QStringLiteral("PDF (*.pdf)"));
}
