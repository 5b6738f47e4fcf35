#include "mnemonics.h"
#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiSubWindow>
#include <QShortcutEvent>
#include <QTabBar>
#include <vector>

namespace {

// The window a control belongs to as the user sees it: the frame's
// sub-window around it, or its own top-level window.
QWidget *windowOf(QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow *>(w) || w->isWindow())
            return w;
    return nullptr;
}

bool answers(const QString &text, const QKeySequence &key)
{
    return !text.isEmpty() && QKeySequence::mnemonic(text) == key;
}

} // namespace

void Mnemonics::install()
{
    static bool installed = false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (installed || !app)
        return;
    installed = true;
    app->installEventFilter(new Mnemonics(app));
}

bool Mnemonics::take(const QKeySequence &key, QWidget *focus)
{
    QWidget *scope = windowOf(focus ? focus : QApplication::activeWindow());
    if (!scope)
        return false;
    std::vector<QAbstractButton *> buttons;
    std::vector<std::pair<QTabBar *, int>> tabs;
    std::vector<QLabel *> labels;
    const auto counts = [scope](QWidget *w) { return w->isVisible() && w->isEnabled() && windowOf(w) == scope; };
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        if (!counts(w))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (answers(b->text(), key))
                buttons.push_back(b);
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabEnabled(i) && bar->isTabVisible(i) && answers(bar->tabText(i), key))
                    tabs.emplace_back(bar, i);
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (label->buddy() && answers(label->text(), key))
                labels.push_back(label);
        }
    }
    if (!buttons.empty()) {
        if (buttons.size() > 1)
            return false;
        QAbstractButton *b = buttons.front();
        // as the button's letter alone presses it
        b->animateClick();
        return true;
    }
    if (!tabs.empty()) {
        if (tabs.size() > 1)
            return false;
        tabs.front().first->setCurrentIndex(tabs.front().second);
        return true;
    }
    if (labels.size() == 1) {
        labels.front()->buddy()->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

bool Mnemonics::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        const QKeySequence key = shortcut->key();
        if (shortcut->isAmbiguous() && key.count() == 1
            && key[0].keyboardModifiers() == Qt::AltModifier && take(key, QApplication::focusWidget()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
