#pragma once
#include <QObject>

class QKeySequence;
class QWidget;

// Alt+letter where Qt finds more than one owner. Every window started from
// the frame lives in the frame's area, so its buttons, its tabs and the
// frame's menu bar all answer to the letters of one top-level window; Qt
// then only moves the focus from one owner to the next, press by press, or
// hands the key to whichever owner comes first (the frame's "&Edit" over a
// window's "&Endre"). Here the window the user works in wins over the
// frame, and inside that window a button wins over a tab, a tab over a
// label's entry:
//   - the window in question is the one holding the focus (the frame's
//     sub-window around it, or a window of its own);
//   - a button of that window with the letter is pressed, as its letter
//     alone would press it; failing one, a tab with it is shown; failing
//     one, the entry of a label with it gets the focus;
//   - two of the same kind in that window (two buttons with one letter), or
//     none at all there, leave the key to Qt.
// Only visible, enabled controls count, as for Qt itself.
class Mnemonics : public QObject {
    Q_OBJECT
public:
    // Installed once on the application (QApplication only).
    static void install();
    // The control of the window around focus that wins key; the key is
    // taken by it (true), or left to Qt (false).
    static bool take(const QKeySequence &key, QWidget *focus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Mnemonics(QObject *parent)
        : QObject(parent)
    {
    }
};
