#pragma once
#include "windowevent.h"
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

class QAbstractButton;
class WindowController;

// Turns what happens in a window's Qt controls into WindowEvents posted to
// the window's one dispatch entry, and keeps the handler each control's
// press runs:
//   - buttons (clicked), combo boxes (activated, and leaving an editable
//     one), line edits and spin boxes (editing finished) post Accepted; a
//     tab widget's change of tab posts NewSelection; menu and toolbar
//     entries (QAction) post Accepted when a handler is registered for them;
//   - the window's close box posts CloseWindow, Escape that no control took
//     goes to the window's TakeEscape (a close request in every window but
//     the frame), F1 that no control took opens the window's help page,
//     its activation posts GainFocus and LoseFocus;
//   - alerted keys post AlertKey (the history key, History);
//   - F4 in an entry with a lookup button presses that button;
//   - Return on a check box of a window that is no dialog is dropped;
//   - a drop of one local file on a control that accepts drops posts Drop.
// Controls inside item views are left alone (the views wire their own).
class ControlWiring : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<WindowLevel()>;

    explicit ControlWiring(WindowController &window);

    // The handler an Accepted event of control runs (one per control; a
    // second registration replaces the first).
    void onAccepted(QObject *control, Handler handler);
    const Handler *handler(const QObject *control) const;

    // Wires every control under root (once per control) and watches root.
    void wire(QWidget *root);
    void alertKey(int keyCombination);
    const std::vector<int> &alertKeys() const { return m_alertKeys; }
    void acceptDrops(QWidget *control, bool on);
    // F4 in field presses button (the field's "..." lookup), as a click does.
    void lookupKey(QWidget *field, QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireOne(QWidget *w, QWidget *root);
    void wireAction(QObject *action);
    void addShortcut(int key);
    bool filterDrop(QObject *watched, QEvent *event);

    WindowController &m_window;
    QPointer<QWidget> m_root;
    std::map<const QObject *, Handler> m_handlers;
    std::vector<int> m_alertKeys;
    std::map<const QObject *, QPointer<QAbstractButton>> m_lookups;
};
