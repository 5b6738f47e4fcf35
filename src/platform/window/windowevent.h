#pragma once
#include <QString>

class QObject;

// What a window's event handlers answer.
enum class WindowLevel {
    Benign = 0,   // go on
    Fatal = 3,    // end the loop (the window closes)
    Cancel = 4,   // cancelled by the user
    Notify = 5,   // skip the rest of this event
};

// One event of a window or of one of its controls. Qt signals become these
// events and reach the window through one dispatch entry
// (WindowController::post); tests post the same events directly.
struct WindowEvent {
    enum Type {
        // window events
        OpenWindow,    // the window has opened
        CloseWindow,   // a request to close (close box, Escape, a close button)
        GainFocus,
        LoseFocus,
        Completed,     // OK pressed and every field accepted: save
        // control events
        Accepted,      // a button pressed, an entry left after typing, a choice made
        NewSelection,  // another tab or list entry chosen (value: the new index)
        Selected,      // a control got the focus
        Rejected,      // an entry refused its value
        AlertKey,      // an alerted key was pressed (key: the Qt key combination)
        Drop,          // one local file dropped on a control (text: its full name)
        History,       // the history key (Ctrl+H) in a field
        User,          // the window's own events (value: its code)
    };

    Type type = Accepted;
    QObject *control = nullptr;
    int value = 0;
    int key = 0;
    QString text;

    WindowEvent() = default;
    WindowEvent(Type t, QObject *c = nullptr, int v = 0)
        : type(t)
        , control(c)
        , value(v)
    {
    }

    bool isWindowEvent() const { return type <= Completed; }
    bool isFieldEvent() const { return type > Completed && control != nullptr; }
};
