#pragma once
#include "../table/record.h"
#include "fieldtext.h"
#include "windowevent.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

// Binds a window's controls to record fields: shows a field in its control
// and writes what the control holds back into the field. The one place that
// knows the six control kinds: check box, line edit, plain-text edit, combo
// box (editable: its text; a drop list: its entry's value where it has one),
// spin box and label (shown only).
//
// A binding may carry a check: it runs after the control's value has been
// written back, when the user leaves the control and again for every field
// when the form's OK or save button checks them all (checkAll). A check
// that refuses selects its control itself and answers Notify.
class FieldBinder {
public:
    using Check = std::function<WindowLevel()>;

    void bind(QWidget *control, Record &record, int field, FieldFormat format = FieldFormat::Auto,
              Check check = {});
    bool isBound(const QWidget *control) const;
    // The bound control that control is, or lies in (the line edit of a spin
    // box or combo box); null when none.
    QWidget *boundControl(const QWidget *control) const;

    // Shows one bound field, or all of them, again.
    void show(const QWidget *control) const;
    void showAll() const;
    // Shows one bound number, amount or date field again in its format (an
    // amount typed "312" shows "312,00"); text fields stay as typed.
    void showFormatted(const QWidget *control) const;
    // Why the control's value cannot be stored, for the user (blank when
    // the control is not bound).
    QString refusal(const QWidget *control) const;
    // Writes one bound control back; false when its value cannot be stored.
    // A control that is not bound answers true.
    bool read(const QWidget *control) const;
    // Writes every bound control back, in binding order; the first control
    // whose value cannot be stored, or null when all could.
    QWidget *readAll() const;
    // Writes back the bound controls that report no change of their own
    // (plain-text edits), so a handler sees what was typed there.
    void readUnsignalled() const;
    // The check of one bound control (Benign when it has none).
    WindowLevel check(const QWidget *control) const;
    // Every enabled and visible bound control, in binding order: written back
    // and checked, up to the first that refuses.
    struct Outcome {
        WindowLevel level = WindowLevel::Benign;
        QWidget *refused = nullptr;   // the control that stopped it
        bool unreadable = false;      // its value could not be stored (its check did not run)
    };
    Outcome checkAll() const;

    // The field a control shows, back to the value it has in other (the
    // history key): shown again at once.
    void restore(const QWidget *control, const Record &other) const;
    // The record a control is bound to (null when none).
    const Record *recordOf(const QWidget *control) const;

    // Every bound control, in binding order.
    std::vector<QWidget *> controls() const;

private:
    struct Binding {
        QPointer<QWidget> control;
        Record *record = nullptr;
        int field = -1;
        FieldFormat format = FieldFormat::Auto;
        Check check;
    };
    const Binding *find(const QWidget *control) const;
    FieldFormat formatOf(const Binding &b) const;
    void showBinding(const Binding &b) const;
    bool readBinding(const Binding &b) const;

    std::vector<Binding> m_bindings;
};
