// Alt+letter in a window that lives in the frame's area: the window holding
// the focus wins over the frame's menu, and inside it a button wins over a
// tab and a tab over a label's entry; two buttons with one letter, or a
// focus outside the window, leave the key to Qt.
#include "platform/window/mnemonics.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Mnemonic : public ::testing::Test {
protected:
    void SetUp() override
    {
        Mnemonics::install();
        frame = std::make_unique<QMainWindow>();
        QMenu *edit = frame->menuBar()->addMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("Cu&t"));
        frame->menuBar()->addMenu(QStringLiteral("&Window"));
        frame->menuBar()->addMenu(QStringLiteral("&Tools"));
        frameEntry = new QLineEdit;
        auto *centre = new QWidget;
        auto *outer = new QVBoxLayout(centre);
        outer->addWidget(frameEntry);
        auto *area = new QMdiArea;
        outer->addWidget(area);
        frame->setCentralWidget(centre);

        auto *child = new QWidget;
        auto *layout = new QVBoxLayout(child);
        auto *tabs = new QTabWidget;
        tabs->addTab(new QWidget, QStringLiteral("&Kassebok"));
        tabs->addTab(new QWidget, QStringLiteral("&Sammendrag"));
        tabs->addTab(new QWidget, QStringLiteral("&Window"));
        layout->addWidget(tabs);
        this->tabs = tabs;
        auto *label = new QLabel(QStringLiteral("&Tekst:"));
        entry = new QLineEdit;
        label->setBuddy(entry);
        layout->addWidget(label);
        layout->addWidget(entry);
        for (const char *text : {"&Ny", "&Kopi", "&Endre", "&Slette", "&Avslutt", "&Avbryt"}) {
            auto *b = new QPushButton(QString::fromUtf8(text));
            QObject::connect(b, &QPushButton::clicked, b, [this, b] { pressed << b->text(); });
            layout->addWidget(b);
        }
        area->addSubWindow(child)->show();
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        entry->setFocus();
        QTest::qWait(10);
        ASSERT_EQ(QApplication::focusWidget(), entry);
    }
    void TearDown() override { frame.reset(); }

    // Alt+letter where the focus is; the button's press shows for a moment
    // first.
    void alt(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QTest::qWait(150);
    }
    QMenu *openMenu() const { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

    std::unique_ptr<QMainWindow> frame;
    QLineEdit *frameEntry = nullptr;
    QLineEdit *entry = nullptr;
    QTabWidget *tabs = nullptr;
    QStringList pressed;
};

TEST_F(Mnemonic, TheButtonOfTheWindowWinsOverItsTabAndTheFramesMenu)
{
    alt(Qt::Key_K);   // "&Kopi" and the tab "&Kassebok"
    alt(Qt::Key_S);   // "&Slette" and the tab "&Sammendrag"
    alt(Qt::Key_E);   // "&Endre" and the frame's "&Edit"
    EXPECT_EQ(pressed, (QStringList{"&Kopi", "&Slette", "&Endre"}));
    EXPECT_EQ(tabs->currentIndex(), 0) << "no tab changed";
    EXPECT_FALSE(openMenu()) << "no menu opened";
    EXPECT_EQ(entry->text(), QString()) << "no letter typed into the entry";
}

TEST_F(Mnemonic, ATabOrALabelOfTheWindowWinsOverTheMenu)
{
    // each twice: Qt alone takes turns between the owners of a letter
    alt(Qt::Key_W);   // the tab "&Window" and the frame's "&Window"
    EXPECT_EQ(tabs->currentIndex(), 2);
    tabs->setCurrentIndex(0);
    alt(Qt::Key_W);
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_FALSE(openMenu());
    alt(Qt::Key_N);   // "&Ny" alone: as Qt presses it
    EXPECT_EQ(pressed, QStringList{"&Ny"});
    alt(Qt::Key_T);   // the label "&Tekst:" and the frame's "&Tools": its entry
    EXPECT_EQ(QApplication::focusWidget(), entry);
    alt(Qt::Key_T);
    EXPECT_EQ(QApplication::focusWidget(), entry);
    EXPECT_FALSE(openMenu());
}

TEST_F(Mnemonic, TwoButtonsWithOneLetterOrAFocusOutsideTheWindowAreLeftToQt)
{
    alt(Qt::Key_A);   // "&Avslutt" and "&Avbryt": Qt moves the focus, presses neither
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_TRUE(QApplication::focusWidget()->inherits("QPushButton"));

    frameEntry->setFocus();
    QTest::qWait(10);
    alt(Qt::Key_E);   // the window in the area does not hold the focus: the menu
    EXPECT_TRUE(pressed.isEmpty());
    QMenu *menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), QStringLiteral("&Edit"));
    menu->close();
}

} // namespace
