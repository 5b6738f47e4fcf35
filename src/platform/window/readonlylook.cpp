#include "readonlylook.h"
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
const char *const FollowedProperty = "pvReadOnlyLook";
const char *const LookProperty = "pvLooksReadOnly";
const char *const FocusProperty = "pvTabFocusPolicy";

bool isReadOnly(const QWidget *w)
{
    if (auto *le = qobject_cast<const QLineEdit *>(w))
        return le->isReadOnly();
    if (auto *pe = qobject_cast<const QPlainTextEdit *>(w))
        return pe->isReadOnly();
    if (auto *te = qobject_cast<const QTextEdit *>(w))
        return te->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return spin->isReadOnly();
    return false;
}

bool isEntry(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w))
        // the entry inside a spin box or a drop list follows its owner
        return !qobject_cast<const QAbstractSpinBox *>(w->parentWidget())
            && !qobject_cast<const QComboBox *>(w->parentWidget());
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w);
}
} // namespace

void ReadOnlyLook::follow(QWidget *root)
{
    if (!root)
        return;
    ReadOnlyLook *look = root->findChild<ReadOnlyLook *>(QString(), Qt::FindDirectChildrenOnly);
    if (!look)
        look = new ReadOnlyLook(root);
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!isEntry(w) || w->property(FollowedProperty).toBool())
            continue;
        w->setProperty(FollowedProperty, true);
        w->installEventFilter(look);
        apply(w);
    }
}

bool ReadOnlyLook::looksReadOnly(const QWidget *entry) { return entry && entry->property(LookProperty).toBool(); }

void ReadOnlyLook::apply(QWidget *entry)
{
    const bool readOnly = isReadOnly(entry);
    if (readOnly == looksReadOnly(entry))
        return;
    entry->setProperty(LookProperty, readOnly);
    QPalette p = entry->palette();
    const QPalette &from = entry->parentWidget() ? entry->parentWidget()->palette() : entry->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setBrush(g, QPalette::Base, readOnly ? from.brush(g, QPalette::Window) : from.brush(g, QPalette::Base));
    entry->setPalette(p);
    // Tab passes over it; a click still puts the cursor there (to copy).
    if (readOnly) {
        if (!entry->property(FocusProperty).isValid())
            entry->setProperty(FocusProperty, int(entry->focusPolicy()));
        entry->setFocusPolicy(Qt::ClickFocus);
    } else if (const QVariant before = entry->property(FocusProperty); before.isValid()) {
        entry->setFocusPolicy(Qt::FocusPolicy(before.toInt()));
    }
}

bool ReadOnlyLook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ReadOnlyChange)
        if (auto *w = qobject_cast<QWidget *>(watched))
            apply(w);
    return QObject::eventFilter(watched, event);
}
