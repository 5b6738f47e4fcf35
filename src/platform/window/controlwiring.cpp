#include "controlwiring.h"
#include "windowcontroller.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

namespace {

// A local file named by a drop, when the drop carries exactly one.
QString singleLocalFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return QString();
    const QString path = urls.front().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

bool insideItemView(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

const char *const WiredProperty = "pvWired";
const char *const DropProperty = "pvDropControl";

} // namespace

ControlWiring::ControlWiring(WindowController &window)
    : QObject(&window)
    , m_window(window)
{
}

void ControlWiring::onAccepted(QObject *control, Handler handler)
{
    if (!control)
        return;
    m_handlers[control] = std::move(handler);
    if (qobject_cast<QAction *>(control))
        wireAction(control);
    else if (auto *w = qobject_cast<QWidget *>(control); w && m_root)
        wireOne(w, m_root);
}

const ControlWiring::Handler *ControlWiring::handler(const QObject *control) const
{
    const auto it = m_handlers.find(control);
    return it == m_handlers.end() ? nullptr : &it->second;
}

void ControlWiring::wireAction(QObject *action)
{
    if (action->property(WiredProperty).toBool())
        return;
    action->setProperty(WiredProperty, true);
    auto *a = static_cast<QAction *>(action);
    connect(a, &QAction::triggered, this, [this, a] { m_window.post(WindowEvent::Accepted, a); });
}

void ControlWiring::wire(QWidget *root)
{
    m_root = root;
    root->installEventFilter(this);
    for (QWidget *w : root->findChildren<QWidget *>())
        wireOne(w, root);
    for (int key : m_alertKeys)
        addShortcut(key);
}

void ControlWiring::wireOne(QWidget *w, QWidget *root)
{
    if (w->property(WiredProperty).toBool() || insideItemView(w, root))
        return;
    w->setProperty(WiredProperty, true);
    WindowController &win = m_window;
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (qobject_cast<QTabBar *>(b->parentWidget()))
            return;
        if (qobject_cast<QCheckBox *>(b) && !qobject_cast<QDialog *>(root))
            b->installEventFilter(this);
        connect(b, &QAbstractButton::clicked, this, [&win, b] { win.post(WindowEvent::Accepted, b); });
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        connect(combo, &QComboBox::activated, this, [&win, combo] { win.post(WindowEvent::Accepted, combo); });
        if (combo->isEditable() && combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                    [&win, combo] { win.post(WindowEvent::Accepted, combo); });
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        if (qobject_cast<QAbstractSpinBox *>(le->parentWidget()) || qobject_cast<QComboBox *>(le->parentWidget()))
            return;
        connect(le, &QLineEdit::editingFinished, this, [&win, le] { win.post(WindowEvent::Accepted, le); });
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
        connect(spin, &QAbstractSpinBox::editingFinished, this, [&win, spin] { win.post(WindowEvent::Accepted, spin); });
    } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        connect(tabs, &QTabWidget::currentChanged, this,
                [&win, tabs](int index) { win.post(WindowEvent::NewSelection, tabs, index); });
    }
}

void ControlWiring::alertKey(int keyCombination)
{
    if (std::find(m_alertKeys.begin(), m_alertKeys.end(), keyCombination) != m_alertKeys.end())
        return;
    m_alertKeys.push_back(keyCombination);
    if (m_root)
        addShortcut(keyCombination);
}

void ControlWiring::addShortcut(int key)
{
    auto *shortcut = new QShortcut(QKeySequence(QKeyCombination::fromCombined(key)), m_root);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, key] {
        QWidget *focus = QApplication::focusWidget();
        if (key == WindowController::historyKey()) {
            QWidget *bound = m_window.binder().boundControl(focus);
            m_window.post(WindowEvent(WindowEvent::History, bound ? bound : focus));
        } else {
            WindowEvent ev(WindowEvent::AlertKey, focus);
            ev.key = key;
            m_window.post(ev);
        }
    });
}

void ControlWiring::lookupKey(QWidget *field, QAbstractButton *button)
{
    if (!field || !button)
        return;
    m_lookups[field] = button;
    field->installEventFilter(this);
}

void ControlWiring::acceptDrops(QWidget *control, bool on)
{
    if (!control)
        return;
    QWidget *target = control;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control))
        target = area->viewport();
    target->setAcceptDrops(on);
    target->setProperty(DropProperty, QVariant::fromValue<QObject *>(control));
    if (on)
        target->installEventFilter(this);
}

bool ControlWiring::eventFilter(QObject *watched, QEvent *event)
{
    // Return on a check box of a window that is no dialog runs nothing: only
    // a dialog has a default button (Space ticks the box).
    if (event->type() == QEvent::KeyPress && qobject_cast<QCheckBox *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    if (event->type() == QEvent::KeyPress && !m_lookups.empty()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto lookup = m_lookups.find(watched);
        if (lookup != m_lookups.end() && key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier) {
            // What is typed in the entry is taken first (the lookup opens on
            // it), as leaving the entry would; a value that cannot be stored
            // is refused there. A disabled button (a form that cannot be
            // edited) does nothing.
            auto *field = static_cast<QWidget *>(watched);
            bool taken = true;
            m_window.guarded([&] { taken = !m_window.isBound(field) || m_window.updateField(field); });
            if (QAbstractButton *button = lookup->second; button && taken)
                button->click();
            return true;
        }
    }
    if (watched == m_root.data()) {
        switch (event->type()) {
        case QEvent::Close:
            if (!m_window.closing()) {
                event->ignore();
                m_window.post(WindowEvent::CloseWindow);
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers() != Qt::NoModifier)
                break;
            if (key->key() == Qt::Key_Escape) {
                m_window.TakeEscape();
                return true;
            }
            // F1 that no control took: the window's help page.
            if (key->key() == Qt::Key_F1 && m_window.openHelp())
                return true;
            break;
        }
        case QEvent::WindowActivate:
            m_window.post(WindowEvent::GainFocus);
            break;
        case QEvent::WindowDeactivate:
            m_window.post(WindowEvent::LoseFocus);
            break;
        default:
            break;
        }
    }
    if (filterDrop(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

bool ControlWiring::filterDrop(QObject *watched, QEvent *event)
{
    const QVariant dropControl = watched->property(DropProperty);
    auto *target = qobject_cast<QWidget *>(watched);
    if (!dropControl.isValid() || !target || !target->acceptDrops())
        return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!singleLocalFile(drag->mimeData()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (event->type() != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QString path = singleLocalFile(drop->mimeData());
    if (path.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // a drop on a list row makes that row the current one
    if (auto *view = qobject_cast<QAbstractItemView *>(dropControl.value<QObject *>())) {
        const QModelIndex row = view->indexAt(drop->position().toPoint());
        if (row.isValid())
            view->setCurrentIndex(row);
    }
    WindowEvent ev(WindowEvent::Drop, dropControl.value<QObject *>());
    ev.text = path;
    ev.value = int(drop->position().y());
    m_window.post(ev);
    return true;
}
