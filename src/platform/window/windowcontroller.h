#pragma once
#include "../threadcontext.h"
#include "controlwiring.h"
#include "fieldbinder.h"
#include "formflow.h"
#include "windowevent.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include <QAbstractButton>
#include <QObject>
class QEventLoop;
class QMdiArea;
class QMdiSubWindow;
class FatalError;
class RelationManager;

// A list or drop-combo of a window: it gets every event after the window's
// own handlers and may ask the window to reset.
class WindowClient {
public:
    virtual ~WindowClient() = default;
    // Fatal ends the window's loop, Notify skips the rest.
    virtual WindowLevel takeWindowEvent(const WindowEvent &event) = 0;
    virtual bool needsReset() const { return false; }
    // The window resets: refresh (force: even when nothing is known to have changed).
    virtual void resetFromWindow(bool force) { (void)force; }
    // Set-up after the window has opened, and close-down before it closes.
    virtual void windowOpened() {}
    virtual void windowClosing() {}
};

// Runs one window: the cycle Init, Ask (the event loop), Kill, with the
// virtual operations the window procedures override. Every window of the
// program, the frame included, is one WindowController.
//
// Its jobs are split over four parts:
//   - this class: the cycle, the window's state, and the one dispatch entry
//     (post) through which every event reaches TakeEvent;
//   - ControlWiring (wiring()): Qt signals of the controls become events,
//     and onAccepted(control, handler) registers what a press runs;
//   - FieldBinder (binder()): controls shown from and written back to
//     record fields;
//   - FormFlow (form()): with a primary set, the window is a form over the
//     row in its record buffer; the request decides what OK does (insert,
//     change, delete, view) and the form actions what happens before and
//     after.
//
// Events: tests post the same events the controls post and, instead of an
// event loop, install a driver (setTestDriver) that Ask calls whenever it
// has run out of events.
//
// A fatal message (a missing table) inside the window's set-up or event
// handling fails this window only: Kill runs, and the window answers
// cancelled. Only a window marked setFatalEndsProgram (the frame) passes the
// FatalError on.
class WindowController : public QObject {
    Q_OBJECT
public:
    using Request = ThreadContext::Request;
    using Response = ThreadContext::Response;

    explicit WindowController(QObject *parent = nullptr);
    ~WindowController() override;

    // --- the virtual operations ----------------------------------------------
    // The event loop: for a form, prepares the record first (PrimeUpdate);
    // then shows the window and takes events until it closes. In a window
    // started on a context of its own, Ask returns once the window is shown
    // and the program's event loop takes its events.
    virtual WindowLevel Ask();
    // The standard set-up: response and queues.
    virtual WindowLevel Init();
    // The standard close-down: Notify when the window was already closed
    // down. Leaves the response in ThreadResponse.
    virtual WindowLevel Kill();
    // The window has opened: one reset and the focus on the first field.
    virtual WindowLevel Open();
    // Builds the Qt window (buildWindow) and wires its controls to events.
    virtual WindowLevel OpenWindow();
    // Fields of a freshly primed insert record.
    virtual void PrimeFields() {}
    // Prepares the form's record for the request; anything but Benign keeps
    // the form from opening (the answer tells the caller what happened).
    virtual WindowLevel PrimeUpdate();
    // Shows the record in the bound controls and refreshes the lists.
    virtual void Reset(bool force = false);
    // The history key: the field back to its value in the last record saved
    // on this context.
    virtual void RestoreField(QWidget *control);
    // Init; Ask when Init answers Benign; Kill in every case. The response,
    // cancelled for none.
    virtual int RunWindow();
    // Calls another window procedure registered under number with the request
    // and answers its response (cancelled when nothing is registered).
    virtual int RunCalledProcedure(int number, int request);
    // The alerted keys (the history key and the window's own).
    virtual void SetAlerts();
    // The window answers response, and closes.
    virtual void SetResponse(int response);
    virtual WindowLevel TakeAccepted(const WindowEvent &event);
    // Saves the form once its fields are checked (OK: Close, "Lagre": Stay).
    virtual WindowLevel TakeCompleted(SaveMode mode);
    virtual WindowLevel TakeCloseEvent();
    virtual WindowLevel TakeEvent(const WindowEvent &event);
    virtual WindowLevel TakeFieldEvent(const WindowEvent &event);
    virtual WindowLevel TakeNewSelection(const WindowEvent &event);
    virtual WindowLevel TakeNotify(int code, int parameter);
    // A refused value: a beep, the control selected, and the event's text
    // (why it was refused) shown at the control and in the frame's status bar.
    virtual WindowLevel TakeRejected(const WindowEvent &event);
    virtual WindowLevel TakeSelected(const WindowEvent &event);
    virtual WindowLevel TakeWindowEvent(const WindowEvent &event);
    // Writes every bound control back into its record field; Notify (the
    // field selected) when a field holds a value that cannot be stored.
    virtual WindowLevel Update();
    virtual void SetControlDisabled(QWidget *control, bool disabled);
    // Escape pressed in the window and taken by none of its controls: a
    // close request. The frame overrides it (it closes only on its own
    // commands and passes Escape on to the active child window).
    virtual void TakeEscape();

    // --- building the window ---------------------------------------------------
    // Makes the window's widget tree (a Designer form's setupUi, as a rule).
    virtual QWidget *buildWindow() = 0;
    QWidget *window() const { return m_window; }
    // What the user sees placed: the frame's sub-window around the window
    // when it lives in the frame's area, else the window itself.
    QWidget *placedWindow() const;
    template <class T> T *control(const QString &objectName) const;

    // --- the window's state ------------------------------------------------------
    // The request this window serves, and the one it was set up with.
    Request request() const { return m_request; }
    void setRequest(int request) { m_request = Request(request); }
    Request originalRequest() const { return m_originalRequest; }
    // What the window answers its caller when it closes (none counts as
    // cancelled).
    Response answer() const { return m_answer; }
    void setAnswer(int response) { m_answer = Response(response); }
    bool inited() const { return m_inited; }
    bool opened() const { return m_opened; }
    bool dead() const { return m_dead; }
    // The window resets once the event being taken is done (forced: the
    // lists read again even when they know of no change).
    void requestReset() { m_forcedReset = true; }
    // Every activation of the window resets it, forced.
    void setResetOnGainFocus(bool on) { m_resetOnGainFocus = on; }

    // --- controls ------------------------------------------------------------------
    // What a press (an accepted entry, a chosen entry, a menu command) of
    // control runs. A handler answering Benign lets the rest of the event
    // go on (the field's binding, the lists); Notify ends it there. A control
    // that is disabled, or a read-only entry, runs no handler.
    template <class F> void onAccepted(QObject *control, F handler);
    // A button that closes the window with a response ("Lukk", "&Avbryt"),
    // through the close questions.
    void setCloseButton(QAbstractButton *button, int response);
    // Accepts files dropped from the desktop on this control (one local file
    // per drop); a drop becomes a Drop event for the control.
    void acceptDrops(QWidget *control, bool on = true);
    // The lookup button of an entry (its "..."): F4 in the entry presses it.
    // The button itself takes no focus, so Tab goes from entry to entry;
    // its tip names the key.
    void setLookupKey(QWidget *field, QAbstractButton *button);
    // The window's help page (its help id): F1 anywhere in the window opens
    // it, and so does a press of control (the window's "Hjelp" button, a
    // menu entry) when given.
    // F1 in a window without one goes on to the window around it (an MDI
    // child's to the frame).
    void setHelp(const QString &topic, QObject *control = nullptr);
    QString helpTopic() const { return m_helpTopic; }
    // Opens the window's help page; false when it has none.
    bool openHelp();
    // What opens a help page (the program installs its user guide).
    using HelpOpener = std::function<void(const QString &topic)>;
    static void setHelpOpener(HelpOpener opener);
    // Alerts a key: pressing it in the window gives an AlertKey event
    // (QKeyCombination::toCombined()).
    void alertKey(int keyCombination);
    // Ctrl+H: the history key.
    static int historyKey() { return QKeyCombination(Qt::CTRL | Qt::Key_H).toCombined(); }
    ControlWiring &wiring() { return *m_wiring; }

    // --- bound fields ----------------------------------------------------------------
    // Binds a control to a record field: Reset shows the field, Update and an
    // accepted control write it back, Ctrl+H restores it from history. The
    // check runs after the control is written back and for every field on OK.
    void bind(QWidget *control, Record &record, int field, FieldFormat format = FieldFormat::Auto,
              FieldBinder::Check check = {});
    // Writes one bound control back; false (the field selected) when its
    // value cannot be stored.
    bool updateField(QWidget *control);
    void tellRefusedCharacter();
    // Shows one bound field again.
    void displayField(QWidget *control) { m_binder.show(control); }
    bool isBound(const QWidget *control) const { return m_binder.isBound(control); }
    FieldBinder &binder() { return m_binder; }
    // OK's check of every field: each enabled bound control (in binding
    // order) written back and checked; the first refusal stops it.
    WindowLevel checkFields();

    // --- forms ------------------------------------------------------------------------
    // The form's record: the row in this manager's record buffer.
    void setPrimary(RelationManager &primary) { m_primary = &primary; }
    RelationManager *primary() const { return m_primary; }
    // OK: saves by the request and closes. "Lagre": saves and stays.
    void setOkButton(QAbstractButton *button);
    void setSaveButton(QAbstractButton *button);
    QAbstractButton *okButton() const { return m_okButton; }
    QAbstractButton *saveButton() const { return m_saveButton; }
    // The control the form opens on, and returns to after a refused save.
    void setFirstField(QWidget *control) { m_firstField = control; }
    QWidget *firstField() const { return m_firstField; }
    void selectFirstField();
    void setFormActions(const FormActions &actions) { m_form.actions = actions; }
    const FormActions &formActions() const { return m_form.actions; }
    FormFlow &form() { return m_form; }

    // --- running ------------------------------------------------------------------
    // The one dispatch entry: queues the event; the window takes it in order.
    void post(const WindowEvent &event);
    void post(WindowEvent::Type type, QObject *control = nullptr, int value = 0);
    // Takes the queued events now (tests, and the loop itself).
    void processPending();
    // Takes one event at once, outside the queue (tests).
    WindowLevel dispatch(const WindowEvent &event);
    // Gives a control the focus, what it holds selected (an entry, a spin
    // box, an editable drop-combo), so typing replaces it.
    void select(QWidget *control);
    // Tells why a value was refused (tip at the control, the frame's status
    // bar); the last text told, for tests.
    void showRefusal(QWidget *control, const QString &text);
    QString lastRefusal() const { return m_refusal; }
    QWidget *selectedControl() const { return m_selected; }
    // Closes the window without the close checks (after a completed save, a
    // choice in select mode).
    void closeWindow();
    bool closing() const { return m_closing; }
    bool asking() const { return m_asking; }
    // True when Init failed or a fatal message ended the window.
    bool failed() const { return m_failed; }

    // Registers a window procedure that RunCalledProcedure(number, ...) calls.
    void addCalledProcedure(int number, std::function<void()> procedure);
    // Lists and drop-combos that take the window's events.
    void addClient(WindowClient *client);
    void removeClient(WindowClient *client);

    // Runs code from outside the event dispatch (a Qt view scrolling) as the
    // window's own: on its context, a fatal message failing the window.
    void guarded(const std::function<void()> &code);

    // The context the window runs on.
    ThreadContext *context() const { return m_context; }
    // The frame: a fatal message ends the program, not only the window.
    void setFatalEndsProgram(bool on) { m_fatalEndsProgram = on; }
    bool fatalEndsProgram() const { return m_fatalEndsProgram; }
    // The text a fatal message gets inside a window that fails alone.
    static QString windowFatalSuffix() { return QStringLiteral("  Press OK to close this window"); }

    // Starts a window on a context of its own, as the frame starts its
    // commands, and returns at once: Init now; the window then lives in the
    // program's event loop and runs Kill when it closes, then ends its
    // context and deletes itself. finished gets the response.
    static WindowController *startOnNewContext(std::unique_ptr<WindowController> window,
                                               std::function<void(int response)> finished = {});
    // Windows started on their own context become children of this area
    // (the frame's); none: top-level windows.
    static void setMdiArea(QMdiArea *area);
    static QMdiArea *mdiArea();
    // The windows running now, innermost last.
    static const std::vector<WindowController *> &running();
    // The program's close-down, once its event loop has ended: every window
    // started on a context of its own that is still running ends (Kill, newest
    // first), and every such window that has ended is deleted now with its
    // context, so each context's tables and database connection close in
    // order (their deferred deletes would never run without the loop).
    static void closeDownAll();

    // The program is asked to end from outside (the desktop's logout or
    // shutdown): every window closes as on its own close request, newest
    // first, without questions (a form cancels its edit and gives back its
    // reserved number), message boxes and dialogs open at the moment are
    // closed, and once the last window has ended the program's close-down
    // follows as after the menu's exit.
    static void endProgram();
    // True from endProgram on: questions are not asked any more.
    static bool endingProgram();

    // Tests: called whenever Ask has no event left to take. It posts the
    // next events or acts on the window directly and answers true, or
    // answers false when it has nothing more for this window: the window
    // then gets a close request, and when that is refused and the driver
    // still has nothing, the window is closed for it.
    using TestDriver = std::function<bool(WindowController &window)>;
    static void setTestDriver(TestDriver driver);
    // A driver that answers nothing counts as having acted only when it
    // posted events.
    template <class F>
        requires std::is_void_v<std::invoke_result_t<F &, WindowController &>>
    static void setTestDriver(F driver)
    {
        setTestDriver(TestDriver([d = std::move(driver)](WindowController &w) mutable {
            d(w);
            return false;
        }));
    }
    static bool hasTestDriver();

    // The procedure name the window registered (blank for windows of this
    // layer that register none).
    virtual QString procedureName() const { return QString(); }

    // Where a window opens: rect moved into area, and shrunk to it when
    // larger. Windows in the frame's area are kept inside its visible part
    // (wherever the area placed them); windows of their own inside the
    // screen's work area (a stored position too).
    static QRect keptInside(QRect rect, const QRect &area);

private:
    WindowEvent rejected(QWidget *control) const;
    WindowLevel okPressed();
    WindowLevel savePressed();
    WindowLevel runGuarded(const std::function<WindowLevel()> &code);
    void failWithFatal(const FatalError &e);
    WindowLevel beginAsk();
    void showWindow();
    void placeTopLevel();
    void runLoop();
    void finishAsync();
    void answerContext();

    // the Qt window and the parts that do the window's jobs
    QPointer<QWidget> m_window;
    QPointer<QMdiSubWindow> m_mdiSub;
    ControlWiring *m_wiring;
    FieldBinder m_binder;
    FormFlow m_form;

    // the window's state
    Request m_request = ThreadContext::NoRequest;
    Request m_originalRequest = ThreadContext::NoRequest;
    Response m_answer = ThreadContext::NoResponse;
    RelationManager *m_primary = nullptr;
    QPointer<QAbstractButton> m_okButton;
    QPointer<QAbstractButton> m_saveButton;
    QPointer<QWidget> m_firstField;
    QPointer<QWidget> m_selected;
    QString m_refusal;
    QString m_helpTopic;
    bool m_inited = false;
    bool m_opened = false;
    bool m_dead = false;
    bool m_forcedReset = false;
    bool m_resetOnGainFocus = false;
    bool m_primed = false;

    // the run
    ThreadContext *m_context = nullptr;
    std::unique_ptr<ThreadContext> m_ownContext;
    std::deque<WindowEvent> m_queue;
    std::vector<WindowClient *> m_clients;
    std::map<int, std::function<void()>> m_called;
    QEventLoop *m_loop = nullptr;
    bool m_closing = false;
    bool m_asking = false;
    bool m_async = false;
    bool m_failed = false;
    bool m_fatalEndsProgram = false;
    bool m_pendingScheduled = false;
    bool m_processing = false;
    bool m_finishing = false;
    std::unique_ptr<FatalError> m_fatal;
    std::function<void(int)> m_finished;
};

template <class T> T *WindowController::control(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    if (m_window->objectName() == objectName)
        if (T *self = qobject_cast<T *>(m_window.data()))
            return self;
    return m_window->template findChild<T *>(objectName);
}

template <class F> void WindowController::onAccepted(QObject *control, F handler)
{
    if constexpr (std::is_void_v<std::invoke_result_t<F &>>)
        m_wiring->onAccepted(control, [h = std::move(handler)]() mutable {
            h();
            return WindowLevel::Benign;
        });
    else
        m_wiring->onAccepted(control, ControlWiring::Handler(std::move(handler)));
}
