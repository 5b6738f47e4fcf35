#include "platform/window/qtdialogs.h"
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>


namespace {
// Acts on the Qt message box once its event loop runs.
template <class F> void whenBoxOpens(F act)
{
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}
}

TEST(QtDialogs, ButtonsInOrderWithDefaultAndEscape)
{
    QtDialogs qt;
    QString shownText;
    QString defaultText;
    whenBoxOpens([&](QMessageBox *box) {
        shownText = box->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        buttonNamed(box, QStringLiteral("&Nei"))->click();
    });
    EXPECT_EQ(qt.message(QStringLiteral("Linje 1|<b>Linje 2</b>"), QStringLiteral("Advarsel!"), Dialogs::Exclamation,
                         QStringLiteral("&Ja|&Nei"), 2),
              2);
    EXPECT_EQ(shownText, QStringLiteral("Linje 1\n<b>Linje 2</b>"));
    EXPECT_EQ(defaultText, QStringLiteral("&Nei"));

    // Escape picks Cancel where the box has one.
    whenBoxOpens([](QMessageBox *box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(qt.message(QStringLiteral("Lagre?"), QString(), Dialogs::Question, QStringLiteral("&Yes|&No|&Cancel"), 3),
              3);
}

// Escape answers a question with its "Nei" (or "No"), or with "Avbryt" (or
// "Cancel") where the box has one, whichever button is the default.
TEST(QtDialogs, EscapeAnswersNoOrCancel)
{
    QtDialogs qt;
    const struct {
        const char *buttons;
        int defaultButton;
        int escape;
    } cases[] = {
        {"Ja|Nei", 2, 2},              // "Advarsel ved sletting!"
        {"&Ja|&Nei", 1, 2},
        {"&Nei|&Ja", 1, 1},
        {"&Yes|&No", 1, 2},
        {"&Gjenta|&Avbryt", 1, 2},
        {"&Ja|&Nei|&Avbryt", 1, 3},
        {"&Yes|&No|&Cancel", 3, 3},
    };
    for (const auto &c : cases) {
        whenBoxOpens([](QMessageBox *box) {
            QTest::keyClick(box, Qt::Key_Escape);
            if (box->isVisible())
                box->done(-1);   // Escape did nothing: no button is the answer
        });
        EXPECT_EQ(qt.message(QStringLiteral("Skal posten slettes?"), QStringLiteral("Advarsel ved sletting!"),
                             Dialogs::Exclamation, QString::fromUtf8(c.buttons), c.defaultButton),
                  c.escape)
            << c.buttons;
    }
}

TEST(QtDialogs, CaptionIsTheProgramsNameUnlessTheMessageHasOne)
{
    QtDialogs qt;
    struct Case {
        QString caption;
        QString shown;
    };
    for (const Case &c : {Case{.caption = QString(), .shown = QStringLiteral("Pollendravikt")},
                          Case{.caption = QStringLiteral("Advarsel!"), .shown = QStringLiteral("Advarsel!")}}) {
        QString title;
        whenBoxOpens([&](QMessageBox *box) {
            title = box->windowTitle();
            box->buttons().first()->click();
        });
        qt.message(QStringLiteral("Tekst"), c.caption, Dialogs::None, QStringLiteral("OK"), 1);
        EXPECT_EQ(title, c.shown);
    }
}
