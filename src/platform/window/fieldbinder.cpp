#include "fieldbinder.h"
#include "../table/tableerror.h"
#include "../threadcontext.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>

namespace {

// Keeps a plain-text edit at a number of characters as the user types or
// pastes: what goes beyond it is taken off the text just put in (the
// characters before the cursor), so nothing is cut silently at save.
class PlainTextLimit : public QObject {
public:
    PlainTextLimit(QPlainTextEdit *edit, int limit)
        : QObject(edit)
        , m_edit(edit)
        , m_limit(limit)
    {
        setObjectName(QLatin1String(Name));
        connect(edit, &QPlainTextEdit::textChanged, this, [this] { enforce(); });
    }
    // Found among the edit's children by this name (the class has no meta
    // object of its own to find it by).
    static constexpr const char *Name = "pvFieldTextLimit";
    void setLimit(int limit)
    {
        m_limit = limit;
        enforce();
    }

private:
    void enforce()
    {
        if (m_busy)
            return;
        const int excess = m_edit->toPlainText().size() - m_limit;
        if (excess <= 0)
            return;
        m_busy = true;
        QTextCursor c = m_edit->textCursor();
        const int end = c.position();
        const int start = qMax(0, end - excess);
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        // still too long (the cursor stood near the start): cut the end
        const int left = m_edit->toPlainText().size() - m_limit;
        if (left > 0) {
            QTextCursor tail = m_edit->textCursor();
            tail.movePosition(QTextCursor::End);
            tail.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, left);
            tail.removeSelectedText();
        }
        m_busy = false;
    }

    QPlainTextEdit *m_edit;
    int m_limit;
    bool m_busy = false;
};

// A text control takes no more characters than its field holds.
void limitToField(QWidget *control, const FieldDef &fd, FieldFormat format)
{
    if (!fd.isText() || fd.capacity() <= 0 || format == FieldFormat::Check)
        return;
    const int limit = fd.capacity();
    QLineEdit *line = qobject_cast<QLineEdit *>(control);
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->isEditable())
        line = combo->lineEdit();
    if (line) {
        if (line->maxLength() > limit)
            line->setMaxLength(limit);
        return;
    }
    if (auto *pe = qobject_cast<QPlainTextEdit *>(control)) {
        if (QObject *existing = pe->findChild<QObject *>(QLatin1String(PlainTextLimit::Name), Qt::FindDirectChildrenOnly))
            static_cast<PlainTextLimit *>(existing)->setLimit(limit);
        else
            new PlainTextLimit(pe, limit);
    }
}
}

void FieldBinder::bind(QWidget *control, Record &record, int field, FieldFormat format, Check check)
{
    if (!control || field < 0 || field >= record.fieldCount())
        return;
    limitToField(control, record.def().fields[field], format);
    for (Binding &b : m_bindings)
        if (b.control == control) {
            b = Binding{control, &record, field, format, std::move(check)};
            return;
        }
    m_bindings.push_back(Binding{control, &record, field, format, std::move(check)});
}

const FieldBinder::Binding *FieldBinder::find(const QWidget *control) const
{
    // The focus may sit in a part of the bound control (a spin box's or a
    // combo box's line edit).
    for (const QWidget *w = control; w; w = w->parentWidget())
        for (const Binding &b : m_bindings)
            if (b.control == w)
                return &b;
    return nullptr;
}

bool FieldBinder::isBound(const QWidget *control) const
{
    for (const Binding &b : m_bindings)
        if (b.control == control)
            return true;
    return false;
}

QWidget *FieldBinder::boundControl(const QWidget *control) const
{
    const Binding *b = find(control);
    return b ? b->control.data() : nullptr;
}

const Record *FieldBinder::recordOf(const QWidget *control) const
{
    const Binding *b = find(control);
    return b ? b->record : nullptr;
}

std::vector<QWidget *> FieldBinder::controls() const
{
    std::vector<QWidget *> out;
    for (const Binding &b : m_bindings)
        if (b.control)
            out.push_back(b.control);
    return out;
}

FieldFormat FieldBinder::formatOf(const Binding &b) const
{
    if (b.format == FieldFormat::Auto && qobject_cast<QCheckBox *>(b.control.data()))
        return FieldFormat::Check;
    return FieldText::resolve(b.record->def().fields[b.field], b.format);
}

void FieldBinder::showBinding(const Binding &b) const
{
    QWidget *w = b.control;
    if (!w || !b.record)
        return;
    const Record &r = *b.record;
    const FieldFormat fmt = formatOf(b);
    const QSignalBlocker block(w);
    if (auto *cb = qobject_cast<QCheckBox *>(w)) {
        cb->setChecked(r.num(b.field) != 0);
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        le->setText(FieldText::display(r, b.field, fmt));
        le->setCursorPosition(0);
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(w)) {
        pe->setPlainText(FieldText::display(r, b.field, fmt));
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const QString text = FieldText::display(r, b.field, fmt);
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            int i = combo->findData(text);
            if (i < 0)
                i = combo->findText(text, Qt::MatchFixedString);
            combo->setCurrentIndex(i);
        }
    } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
        spin->setValue(int(r.num(b.field)));
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(FieldText::display(r, b.field, fmt));
    }
}

bool FieldBinder::readBinding(const Binding &b) const
{
    QWidget *w = b.control;
    if (!w || !b.record || qobject_cast<QLabel *>(w))
        return true;
    Record &r = *b.record;
    if (auto *cb = qobject_cast<QCheckBox *>(w))
        return r.setNum(b.field, cb->isChecked() ? 1 : 0);
    if (auto *spin = qobject_cast<QSpinBox *>(w))
        return r.setNum(b.field, spin->value());
    QString text;
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        text = le->text();
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(w)) {
        text = pe->toPlainText();
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // a drop list stores its entry's value where it has one
        const QVariant data = combo->isEditable() ? QVariant() : combo->currentData();
        text = data.isValid() ? data.toString() : combo->currentText();
    } else {
        return true;
    }
    return FieldText::parse(r, b.field, formatOf(b), text);
}

void FieldBinder::show(const QWidget *control) const
{
    if (const Binding *b = find(control))
        showBinding(*b);
}

void FieldBinder::showFormatted(const QWidget *control) const
{
    const Binding *b = find(control);
    if (!b || !b->record)
        return;
    const FieldFormat f = formatOf(*b);
    if (f != FieldFormat::Text && f != FieldFormat::Check)
        showBinding(*b);
}

QString FieldBinder::refusal(const QWidget *control) const
{
    const Binding *b = find(control);
    return b && b->record ? FieldText::refusal(formatOf(*b)) : QString();
}

void FieldBinder::showAll() const
{
    for (const Binding &b : m_bindings)
        showBinding(b);
}

bool FieldBinder::read(const QWidget *control) const
{
    const Binding *b = find(control);
    return !b || readBinding(*b);
}

QWidget *FieldBinder::readAll() const
{
    for (const Binding &b : m_bindings)
        if (!readBinding(b))
            return b.control;
    return nullptr;
}

void FieldBinder::readUnsignalled() const
{
    for (const Binding &b : m_bindings)
        if (auto *pe = qobject_cast<QPlainTextEdit *>(b.control.data()); pe && !pe->isReadOnly())
            if (!readBinding(b) && err() == TableError::InvalidCharacter)
                ThreadContext::current().clearError();   // said when the field is left or on OK
}

WindowLevel FieldBinder::check(const QWidget *control) const
{
    const Binding *b = find(control);
    return b && b->check ? b->check() : WindowLevel::Benign;
}

FieldBinder::Outcome FieldBinder::checkAll() const
{
    // A check may bind again: walk a copy of the order.
    std::vector<QPointer<QWidget>> order;
    for (const Binding &b : m_bindings)
        order.push_back(b.control);
    for (const QPointer<QWidget> &w : order) {
        if (!w || !w->isEnabled() || w->isHidden())
            continue;
        const Binding *b = find(w);
        if (!readBinding(*b))
            return Outcome{WindowLevel::Notify, w, true};
        const Check check = b->check;   // the check may bind again
        const WindowLevel rc = check ? check() : WindowLevel::Benign;
        if (rc != WindowLevel::Benign)
            return Outcome{rc == WindowLevel::Fatal ? rc : WindowLevel::Notify, w, false};
    }
    return Outcome{};
}

void FieldBinder::restore(const QWidget *control, const Record &other) const
{
    const Binding *b = find(control);
    if (!b || !b->record || &other.def() != &b->record->def())
        return;
    b->record->setValue(b->field, other.value(b->field));
    showBinding(*b);
}
