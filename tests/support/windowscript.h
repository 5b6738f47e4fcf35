#pragma once
#include "platform/text.h"
#include "platform/window/browsemanager.h"
#include "platform/window/windowcontroller.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace TestSupport {
// Drives windows without an event loop: each time a window asks the test
// driver for its next step, the next step of the script runs on it. A step
// given with a procedure name checks that it is that window's turn. With
// no step left the driver answers no, and the window gets a close request.
class WindowScript {
public:
    using Step = std::function<void(WindowController &)>;
    WindowScript() { WindowController::setTestDriver([this](WindowController &w) { return next(w); }); }
    ~WindowScript() { WindowController::setTestDriver({}); }
    WindowScript(const WindowScript &) = delete;
    WindowScript &operator=(const WindowScript &) = delete;

    WindowScript &in(const QString &procedure, Step s)
    {
        m_steps.push_back({procedure, std::move(s)});
        return *this;
    }
    WindowScript &then(Step s) { return in(QString(), std::move(s)); }
    int left() const { return int(m_steps.size()); }

private:
    bool next(WindowController &w)
    {
        if (m_steps.empty())
            return false;
        auto [name, step] = std::move(m_steps.front());
        m_steps.pop_front();
        // A step meant for another window never runs here (its controls
        // are not there): the window is told to close instead, and the
        // test fails naming both.
        if (!name.isEmpty() && w.procedureName() != name) {
            ADD_FAILURE() << "a step for " << name.toStdString() << " came to " << w.procedureName().toStdString()
                          << ": that window never came";
            return false;
        }
        step(w);
        return true;
    }
    std::deque<std::pair<QString, Step>> m_steps;
};

// A window's control by its object name (a test failure when missing).
template <class T = QWidget> T *ctl(WindowController &w, const char *name)
{
    T *c = w.control<T>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << "no control " << name;
    return c;
}

// A press of a button, as the window's event.
inline void press(WindowController &w, const char *button)
{
    w.post(WindowEvent::Accepted, ctl<QAbstractButton>(w, button));
}

// Typing into an entry and leaving it: the window takes the entry at once,
// before anything else is typed (as leaving the field does).
inline void type(WindowController &w, const char *field, const QString &text)
{
    QLineEdit *e = ctl<QLineEdit>(w, field);
    e->setText(text);
    w.post(WindowEvent::Accepted, e);
    w.processPending();
}

// The window running on a context of its own with this procedure name
// (started from the frame, in the program's loop); null when none is.
inline WindowController *running(const QString &name)
{
    for (WindowController *w : WindowController::running())
        if (w->procedureName() == name)
            return w;
    return nullptr;
}

// A press in a window that runs in the program's loop: posted, then taken.
inline void pressIn(WindowController *w, const char *button)
{
    ASSERT_TRUE(w) << button;
    w->post(WindowEvent::Accepted, ctl<QAbstractButton>(*w, button));
    w->processPending();
}

// Makes the row whose field holds value (right-trimmed) the current row of
// a window's list; a test failure when there is none.
inline void chooseRow(WindowController &w, const char *list, int field, const QString &value)
{
    auto *l = w.control<BrowseManager>(QString::fromLatin1(list));
    ASSERT_TRUE(l) << list;
    BrowseModel &m = l->browseModel();
    for (int i = 0; i < m.rows(); ++i)
        if (rightTrimmed(m.row(i).rec.text(field)) == value) {
            l->setCurrentIndex(m.index(i, 1));
            return;
        }
    ADD_FAILURE() << "no row " << value.toStdString();
}

// A key typed into a control, as the keyboard sends it (pressed and let go).
inline void typeKey(QWidget *control, Qt::Key key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(control, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(control, &up);
}
}
