#include "windowcontroller.h"
#include "mnemonics.h"
#include "readonlylook.h"
#include "../errormanager.h"
#include "../table/relationmanager.h"
#include "../table/tableerror.h"
#include "../dialogs.h"
#include "../threadcontext.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QDialog>
#include <algorithm>
#include <optional>

namespace {

std::vector<WindowController *> g_running;
WindowController::TestDriver g_driver;
QPointer<QMdiArea> g_mdi;
int g_nextContext = 2;
WindowController::HelpOpener g_helpOpener;

// The fatal message's closing text follows the innermost window that runs
// code: a window that fails alone says so, the frame ends the program.
std::vector<bool> g_suffixStack;
void applySuffix()
{
    const bool endsProgram = g_suffixStack.empty() || g_suffixStack.back();
    ErrorManager::global().setFatalSuffix(endsProgram ? ErrorManager::fatalSuffix()
                                                      : WindowController::windowFatalSuffix());
}
class SuffixScope {
public:
    explicit SuffixScope(bool endsProgram)
    {
        g_suffixStack.push_back(endsProgram);
        applySuffix();
    }
    ~SuffixScope()
    {
        g_suffixStack.pop_back();
        applySuffix();
    }
};

// A control that takes input now: enabled, and no read-only entry.
bool takesInput(const QObject *control)
{
    const auto *w = qobject_cast<const QWidget *>(control);
    if (!w)
        return true;
    if (auto *le = qobject_cast<const QLineEdit *>(w); le && le->isReadOnly())
        return false;
    if (auto *pe = qobject_cast<const QPlainTextEdit *>(w); pe && pe->isReadOnly())
        return false;
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w); spin && spin->isReadOnly())
        return false;
    return true;
}

} // namespace

WindowController::WindowController(QObject *parent)
    : QObject(parent)
    , m_wiring(new ControlWiring(*this))
    , m_form(*this)
{
}

WindowController::~WindowController()
{
    std::erase(g_running, this);
    if (m_mdiSub)
        delete m_mdiSub.data();
    else if (m_window)
        delete m_window.data();
}

// --- the cycle ------------------------------------------------------------------

WindowLevel WindowController::runGuarded(const std::function<WindowLevel()> &code)
{
    std::optional<ContextScope> scope;
    if (m_context)
        scope.emplace(*m_context);
    SuffixScope suffix(m_fatalEndsProgram);
    try {
        return code();
    } catch (const FatalError &e) {
        failWithFatal(e);
        return WindowLevel::Fatal;
    }
}

void WindowController::failWithFatal(const FatalError &e)
{
    m_failed = true;
    m_closing = true;
    m_queue.clear();
    if (m_fatalEndsProgram && !m_fatal)
        m_fatal = std::make_unique<FatalError>(e);
    if (m_loop)
        m_loop->quit();
}

void WindowController::answerContext()
{
    const int response = m_answer ? int(m_answer) : int(ThreadContext::RequestCancelled);
    if (m_context)
        m_context->response = quint8(response);
}

int WindowController::RunWindow()
{
    if (!m_context)
        m_context = &ThreadContext::current();
    g_running.push_back(this);
    const WindowLevel rc = runGuarded([this] { return Init(); });
    if (rc == WindowLevel::Benign && !m_failed) {
        m_inited = true;
        runGuarded([this] { return Ask(); });
    } else {
        m_failed = true;
    }
    runGuarded([this] { return Kill(); });
    if (m_window)
        m_window->hide();
    std::erase(g_running, this);
    answerContext();
    m_context->request = 0;
    if (m_fatal) {
        const FatalError e = *m_fatal;
        m_fatal.reset();
        throw e;
    }
    return m_context->response;
}

WindowLevel WindowController::Init()
{
    m_answer = ThreadContext::NoResponse;
    m_originalRequest = m_request;
    m_dead = false;
    m_closing = false;
    m_queue.clear();
    return WindowLevel::Benign;
}

WindowLevel WindowController::Kill()
{
    if (m_dead)
        return WindowLevel::Notify;
    m_dead = true;
    const std::vector<WindowClient *> clients = m_clients;
    for (WindowClient *c : clients)
        c->windowClosing();
    return WindowLevel::Benign;
}

WindowLevel WindowController::beginAsk()
{
    if (m_dead || m_closing)
        return WindowLevel::Notify;
    if (m_primary && !m_primed) {
        m_primed = true;
        if (PrimeUpdate() != WindowLevel::Benign) {
            m_closing = true;
            return WindowLevel::Notify;
        }
    }
    showWindow();
    m_asking = true;
    post(WindowEvent::OpenWindow);
    return WindowLevel::Benign;
}

WindowLevel WindowController::Ask()
{
    if (beginAsk() != WindowLevel::Benign)
        return WindowLevel::Notify;
    if (m_async)
        return WindowLevel::Benign;   // the program's own loop takes the events
    runLoop();
    m_asking = false;
    return WindowLevel::Benign;
}

void WindowController::runLoop()
{
    int dry = 0;
    while (!m_closing) {
        if (!m_queue.empty()) {
            processPending();
            continue;
        }
        if (g_driver) {
            const bool acted = g_driver(*this);
            if (!m_queue.empty() || m_closing || acted) {
                dry = 0;
                continue;
            }
            if (++dry >= 2) {
                qWarning("window %s: the test driver left it open; closed", qPrintable(procedureName()));
                m_closing = true;
                m_failed = true;
            } else {
                post(WindowEvent::CloseWindow);
            }
            continue;
        }
        QEventLoop loop;
        m_loop = &loop;
        if (m_queue.empty() && !m_closing)
            loop.exec();
        m_loop = nullptr;
    }
}

QWidget *WindowController::placedWindow() const
{
    if (m_mdiSub)
        return m_mdiSub;
    return m_window;
}

QRect WindowController::keptInside(QRect rect, const QRect &area)
{
    if (!area.isValid())
        return rect;
    rect.setSize(rect.size().boundedTo(area.size()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

void WindowController::showWindow()
{
    if (!m_window)
        return;
    if (m_async && g_mdi) {
        if (!m_mdiSub) {
            // The window's own layout size (or its size hint), as far as the
            // frame's area allows; a stored position (a window that keeps
            // its placement) in the area.
            const QSize own = m_window->testAttribute(Qt::WA_Resized) ? m_window->size() : m_window->sizeHint();
            const bool stored = m_window->testAttribute(Qt::WA_Moved);
            const QPoint storedAt = m_window->pos();
            m_mdiSub = g_mdi->addSubWindow(m_window);
            // A window in the frame's area is activated by its sub-window,
            // not as a top-level window: the area's activation is the
            // window's focus.
            connect(m_mdiSub, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates before, Qt::WindowStates now) {
                        if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive))
                            post(WindowEvent::GainFocus);
                        else if (before.testFlag(Qt::WindowActive) && !now.testFlag(Qt::WindowActive))
                            post(WindowEvent::LoseFocus);
                    });
            const QSize frame = m_mdiSub->sizeHint() - m_window->sizeHint();
            m_mdiSub->resize((own + frame.expandedTo(QSize(0, 0))).boundedTo(g_mdi->viewport()->size()));
            if (stored)
                m_mdiSub->move(storedAt);
            // The area placed it for the size it had when it was added: at
            // its real size it is kept inside the area's visible part.
            m_mdiSub->setGeometry(keptInside(m_mdiSub->geometry(), g_mdi->viewport()->rect()));
        }
        m_mdiSub->show();
        return;
    }
    if (!m_async)
        m_window->setWindowModality(Qt::ApplicationModal);
    if (!m_window->isVisible())
        placeTopLevel();
    m_window->show();
}

// A window of its own on the desktop: centred over the window it was opened
// from (the active one, else the frame) unless it has a stored position,
// and in any case kept inside the visible work area of that screen, its
// frame included (estimated from the frame of the window it was opened
// from, as its own is known only once it is shown).
void WindowController::placeTopLevel()
{
    QWidget *anchor = QApplication::activeWindow();
    if (!anchor || anchor == m_window)
        anchor = g_mdi ? g_mdi->window() : nullptr;
    if (anchor && !anchor->isVisible())
        anchor = nullptr;
    const QScreen *screen = anchor ? anchor->screen() : m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMargins frame;
    if (anchor) {
        const QRect outer = anchor->frameGeometry();
        const QRect inner = anchor->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    if (!m_window->testAttribute(Qt::WA_Resized))
        m_window->adjustSize();
    QRect rect = m_window->geometry();
    if (!m_window->testAttribute(Qt::WA_Moved))
        rect.moveCenter(anchor ? anchor->geometry().center() : screen->availableGeometry().center());
    const QRect inside = keptInside(rect.marginsAdded(frame), screen->availableGeometry()).marginsRemoved(frame);
    m_window->setGeometry(inside);
}

WindowController *WindowController::startOnNewContext(std::unique_ptr<WindowController> window,
                                                      std::function<void(int)> finished)
{
    WindowController *w = window.release();
    w->m_async = true;
    w->m_finished = std::move(finished);
    w->m_ownContext = std::make_unique<ThreadContext>(g_nextContext++);
    w->m_context = w->m_ownContext.get();
    w->m_context->start();
    g_running.push_back(w);
    const WindowLevel rc = w->runGuarded([w] { return w->Init(); });
    if (rc != WindowLevel::Benign || w->m_failed) {
        w->m_failed = true;
        w->finishAsync();
        return nullptr;
    }
    w->m_inited = true;
    w->runGuarded([w] { return w->Ask(); });
    if (w->m_closing) {
        w->finishAsync();
        return nullptr;
    }
    return w;
}

void WindowController::finishAsync()
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_asking = false;
    runGuarded([this] { return Kill(); });
    if (m_mdiSub)
        m_mdiSub->hide();
    if (m_window)
        m_window->hide();
    std::erase(g_running, this);
    const int response = m_answer ? int(m_answer) : int(ThreadContext::RequestCancelled);
    if (m_context) {
        m_context->response = quint8(response);
        m_context->end();
    }
    if (m_fatal && QCoreApplication::instance())
        QCoreApplication::exit(3);
    if (m_finished)
        m_finished(response);
    deleteLater();
}

void WindowController::closeDownAll()
{
    const std::vector<WindowController *> left = g_running;
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        WindowController *w = *it;
        if (std::find(g_running.begin(), g_running.end(), w) != g_running.end() && w->m_async && !w->m_loop)
            w->finishAsync();
    }
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {
bool g_ending = false;

// One step of the program's end: a box or dialog open now is closed first
// (its caller goes on as after Esc); otherwise the newest window gets a close
// request. Runs again until no window is left.
void endStep()
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        bool isWindow = false;
        for (WindowController *w : g_running)
            isWindow = isWindow || (w->window() && (w->window() == modal || w->window()->isAncestorOf(modal)));
        if (!isWindow) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            QTimer::singleShot(50, endStep);
            return;
        }
    }
    if (g_running.empty()) {
        QCoreApplication::quit();
        return;
    }
    WindowController *newest = g_running.back();
    if (!newest->closing()) {
        newest->post(WindowEvent::CloseWindow);
        newest->processPending();
    }
    QTimer::singleShot(50, endStep);
}
}

void WindowController::endProgram()
{
    if (g_ending)
        return;
    g_ending = true;
    QTimer::singleShot(0, endStep);
}

bool WindowController::endingProgram() { return g_ending; }

void WindowController::setMdiArea(QMdiArea *area) { g_mdi = area; }
QMdiArea *WindowController::mdiArea() { return g_mdi; }
const std::vector<WindowController *> &WindowController::running() { return g_running; }
void WindowController::setTestDriver(TestDriver driver) { g_driver = std::move(driver); }
bool WindowController::hasTestDriver() { return bool(g_driver); }

// --- events ------------------------------------------------------------------------

void WindowController::post(const WindowEvent &event)
{
    m_queue.push_back(event);
    if (!m_pendingScheduled && !g_driver && (m_loop || (m_async && m_asking))) {
        m_pendingScheduled = true;
        QMetaObject::invokeMethod(this, &WindowController::processPending, Qt::QueuedConnection);
    }
}

void WindowController::post(WindowEvent::Type type, QObject *control, int value)
{
    post(WindowEvent(type, control, value));
}

void WindowController::processPending()
{
    m_pendingScheduled = false;
    if (m_processing || m_finishing)
        return;
    m_processing = true;
    while (!m_queue.empty() && !m_closing) {
        const WindowEvent ev = m_queue.front();
        m_queue.pop_front();
        dispatch(ev);
    }
    m_processing = false;
    if (m_closing) {
        m_queue.clear();
        if (m_loop)
            m_loop->quit();
        if (m_async && m_inited)
            finishAsync();
    }
}

WindowLevel WindowController::dispatch(const WindowEvent &event)
{
    return runGuarded([&] {
        const WindowLevel r = TakeEvent(event);
        if (r == WindowLevel::Fatal)
            m_closing = true;
        return r;
    });
}

void WindowController::guarded(const std::function<void()> &code)
{
    runGuarded([&] {
        code();
        return WindowLevel::Benign;
    });
    if (m_closing) {
        if (m_loop)
            m_loop->quit();
        else if (m_async && m_inited && !m_processing)
            QMetaObject::invokeMethod(this, &WindowController::finishAsync, Qt::QueuedConnection);
    }
}

// An event goes to the window's own handler for its kind, then (a control's
// event) to TakeFieldEvent, then to the lists; any answer but Benign ends it.
// A reset asked for on the way follows.
WindowLevel WindowController::TakeEvent(const WindowEvent &event)
{
    WindowLevel rc = WindowLevel::Benign;
    if (event.isWindowEvent()) {
        rc = TakeWindowEvent(event);
    } else {
        switch (event.type) {
        case WindowEvent::Accepted: rc = TakeAccepted(event); break;
        case WindowEvent::NewSelection: rc = TakeNewSelection(event); break;
        case WindowEvent::Selected: rc = TakeSelected(event); break;
        case WindowEvent::Rejected: rc = TakeRejected(event); break;
        default: break;
        }
    }
    if (rc != WindowLevel::Benign)
        return rc;
    if (event.isFieldEvent()) {
        rc = TakeFieldEvent(event);
        if (rc != WindowLevel::Benign)
            return rc;
    }
    const std::vector<WindowClient *> clients = m_clients;
    for (WindowClient *c : clients) {
        if (std::find(m_clients.begin(), m_clients.end(), c) == m_clients.end())
            continue;
        rc = c->takeWindowEvent(event);
        if (rc != WindowLevel::Benign)
            return rc;
    }
    bool reset = m_forcedReset;
    for (WindowClient *c : m_clients)
        reset = reset || c->needsReset();
    if (reset && !m_closing)
        Reset(m_forcedReset);
    m_forcedReset = false;
    return WindowLevel::Benign;
}

WindowLevel WindowController::TakeWindowEvent(const WindowEvent &event)
{
    switch (event.type) {
    case WindowEvent::OpenWindow:
        return Open();
    case WindowEvent::CloseWindow:
        if (TakeCloseEvent() != WindowLevel::Benign)
            return WindowLevel::Notify;
        closeWindow();
        return WindowLevel::Benign;
    case WindowEvent::GainFocus:
        if (m_resetOnGainFocus)
            m_forcedReset = true;
        return WindowLevel::Benign;
    case WindowEvent::Completed:
        return TakeCompleted(SaveMode::Close);
    default:
        return WindowLevel::Benign;
    }
}

WindowLevel WindowController::Open()
{
    const std::vector<WindowClient *> clients = m_clients;
    for (WindowClient *c : clients)
        c->windowOpened();
    Reset(true);
    if (m_firstField)
        select(m_firstField);
    return WindowLevel::Benign;
}

// A press of a control: nothing from a disabled control; a bound control is
// written back and checked; then the control's own handler runs, unless the
// control is a read-only entry.
WindowLevel WindowController::TakeAccepted(const WindowEvent &event)
{
    QObject *c = event.control;
    if (!c)
        return WindowLevel::Benign;
    auto *w = qobject_cast<QWidget *>(c);
    if (w && !w->isEnabled())
        return WindowLevel::Notify;
    // A text box reports no change of its own: what was typed there is taken
    // before a handler changes the record and the form shows it again.
    m_binder.readUnsignalled();
    if (w && m_binder.isBound(w)) {
        if (!updateField(w))
            return WindowLevel::Notify;
        m_binder.showFormatted(w);
        const WindowLevel rc = m_binder.check(w);
        if (rc != WindowLevel::Benign)
            return rc;
    }
    if (const ControlWiring::Handler *h = m_wiring->handler(c); h && takesInput(c)) {
        const ControlWiring::Handler run = *h;   // the handler may register again
        return run();
    }
    return WindowLevel::Benign;
}

WindowLevel WindowController::TakeCompleted(SaveMode mode)
{
    if (!m_primary) {
        SetResponse(ThreadContext::RequestCompleted);
        return WindowLevel::Benign;
    }
    return m_form.save(mode);
}

WindowLevel WindowController::TakeCloseEvent()
{
    return m_primary ? m_form.closeQuestions() : WindowLevel::Benign;
}

WindowLevel WindowController::TakeFieldEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::History)
        RestoreField(qobject_cast<QWidget *>(event.control));
    return WindowLevel::Benign;
}

WindowLevel WindowController::TakeNewSelection(const WindowEvent &) { return WindowLevel::Benign; }
WindowLevel WindowController::TakeNotify(int, int) { return WindowLevel::Benign; }
WindowLevel WindowController::TakeSelected(const WindowEvent &) { return WindowLevel::Benign; }

WindowLevel WindowController::TakeRejected(const WindowEvent &event)
{
    QApplication::beep();
    auto *w = qobject_cast<QWidget *>(event.control);
    if (w)
        select(w);
    showRefusal(w, event.text);
    return WindowLevel::Notify;
}

// Why a value was refused, where the user looks: a tip under the control
// and the frame's status bar (a beep alone does not say what is wrong).
void WindowController::showRefusal(QWidget *control, const QString &text)
{
    m_refusal = text;
    if (text.isEmpty())
        return;
    if (control)
        QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), text, control);
    if (g_mdi)
        if (auto *frame = qobject_cast<QMainWindow *>(g_mdi->window()))
            frame->statusBar()->showMessage(text, 8000);
}

void WindowController::TakeEscape() { post(WindowEvent::CloseWindow); }

void WindowController::SetResponse(int response)
{
    setAnswer(response);
    post(WindowEvent::CloseWindow);
}

void WindowController::closeWindow()
{
    m_closing = true;
    if (m_loop)
        m_loop->quit();
}

void WindowController::SetControlDisabled(QWidget *control, bool disabled)
{
    if (control)
        control->setEnabled(!disabled);
}

int WindowController::RunCalledProcedure(int number, int request)
{
    const auto it = m_called.find(number);
    if (it == m_called.end())
        return ThreadContext::RequestCancelled;
    ThreadContext &ctx = ThreadContext::current();
    ctx.request = quint8(request);
    ctx.response = 0;
    it->second();
    const int response = ctx.response ? ctx.response : int(ThreadContext::RequestCancelled);
    ctx.request = 0;
    return response;
}

void WindowController::addCalledProcedure(int number, std::function<void()> procedure)
{
    m_called[number] = std::move(procedure);
}

void WindowController::addClient(WindowClient *client)
{
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void WindowController::removeClient(WindowClient *client) { std::erase(m_clients, client); }

// --- forms ----------------------------------------------------------------------------

WindowLevel WindowController::PrimeUpdate()
{
    m_originalRequest = m_request;
    return m_primary ? m_form.prime() : WindowLevel::Benign;
}

void WindowController::setOkButton(QAbstractButton *button)
{
    m_okButton = button;
    onAccepted(button, [this] { return okPressed(); });
}

void WindowController::setSaveButton(QAbstractButton *button)
{
    m_saveButton = button;
    onAccepted(button, [this] { return savePressed(); });
}

// OK: a view, a choice or a window without a record closes completed; a
// delete deletes; otherwise every field is checked before the save.
WindowLevel WindowController::okPressed()
{
    if (!m_primary || m_request == ThreadContext::ViewRecord || m_request == ThreadContext::NoRequest
        || m_request == ThreadContext::SelectRecord) {
        SetResponse(ThreadContext::RequestCompleted);
        return WindowLevel::Benign;
    }
    if (m_request != ThreadContext::DeleteRecord && checkFields() != WindowLevel::Benign)
        return WindowLevel::Notify;
    return TakeCompleted(SaveMode::Close);
}

WindowLevel WindowController::savePressed()
{
    if (!m_primary || (m_request != ThreadContext::InsertRecord && m_request != ThreadContext::ChangeRecord))
        return WindowLevel::Benign;
    if (checkFields() != WindowLevel::Benign)
        return WindowLevel::Notify;
    return TakeCompleted(SaveMode::Stay);
}

WindowLevel WindowController::checkFields()
{
    const FieldBinder::Outcome out = m_binder.checkAll();
    if (out.unreadable) {
        tellRefusedCharacter();
        TakeRejected(rejected(out.refused));
    }
    return out.level;
}

void WindowController::selectFirstField()
{
    if (m_firstField)
        select(m_firstField);
}

void WindowController::RestoreField(QWidget *control)
{
    const Record *bound = m_binder.recordOf(control);
    if (!bound)
        return;
    if (const Record *last = m_form.history(bound->def()))
        m_binder.restore(control, *last);
}

// --- bound controls ----------------------------------------------------------------

void WindowController::bind(QWidget *control, Record &record, int field, FieldFormat format,
                            FieldBinder::Check check)
{
    m_binder.bind(control, record, field, format, std::move(check));
}

bool WindowController::updateField(QWidget *control)
{
    if (m_binder.read(control))
        return true;
    tellRefusedCharacter();
    TakeRejected(rejected(m_binder.boundControl(control)));
    return false;
}

// A typed text with a control character is refused with a message (other
// values that cannot be read are refused with the reason at the control).
void WindowController::tellRefusedCharacter()
{
    ThreadContext &ctx = ThreadContext::current();
    if (ctx.errorCode() != TableError::InvalidCharacter)
        return;
    const QString text = ctx.errorText();
    ctx.clearError();
    Dialogs::instance().message(text, QStringLiteral("Ugyldig tegn"), Dialogs::Exclamation);
}

WindowEvent WindowController::rejected(QWidget *control) const
{
    WindowEvent ev(WindowEvent::Rejected, control);
    ev.text = m_binder.refusal(control);
    return ev;
}

WindowLevel WindowController::Update()
{
    if (QWidget *bad = m_binder.readAll()) {
        select(bad);
        return WindowLevel::Notify;
    }
    return WindowLevel::Benign;
}

void WindowController::Reset(bool force)
{
    m_binder.showAll();
    const std::vector<WindowClient *> clients = m_clients;
    for (WindowClient *c : clients)
        c->resetFromWindow(force);
}

// The focus goes to the control with what it holds selected, as when the
// user tabs into it: a field that opens filled ("QX") is replaced by what
// is typed, not added to.
void WindowController::select(QWidget *control)
{
    m_selected = control;
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto *le = qobject_cast<QLineEdit *>(control))
        le->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        spin->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

// --- the Qt window ---------------------------------------------------------------------

WindowLevel WindowController::OpenWindow()
{
    if (!m_window)
        m_window = buildWindow();
    if (!m_window)
        return WindowLevel::Notify;
    m_wiring->wire(m_window);
    ReadOnlyLook::follow(m_window);
    Mnemonics::install();
    SetAlerts();
    m_opened = true;
    return WindowLevel::Benign;
}

void WindowController::SetAlerts() { alertKey(historyKey()); }

void WindowController::alertKey(int keyCombination) { m_wiring->alertKey(keyCombination); }

void WindowController::acceptDrops(QWidget *control, bool on) { m_wiring->acceptDrops(control, on); }

void WindowController::setLookupKey(QWidget *field, QAbstractButton *button)
{
    if (button)
        button->setFocusPolicy(Qt::NoFocus);
    m_wiring->lookupKey(field, button);
}

void WindowController::setHelp(const QString &topic, QObject *control)
{
    m_helpTopic = topic;
    if (control)
        onAccepted(control, [this] { openHelp(); });
}

void WindowController::setHelpOpener(HelpOpener opener) { g_helpOpener = std::move(opener); }

bool WindowController::openHelp()
{
    if (m_helpTopic.isEmpty())
        return false;
    if (g_helpOpener) {
        const QString topic = m_helpTopic;
        guarded([&topic] { g_helpOpener(topic); });
    }
    return true;
}

void WindowController::setCloseButton(QAbstractButton *button, int response)
{
    onAccepted(button, [this, response] {
        setAnswer(response);
        post(WindowEvent::CloseWindow);
    });
}
